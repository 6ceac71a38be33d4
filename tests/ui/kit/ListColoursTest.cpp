/*
 * Checks how lists get colours that can be told apart, and the widgets that show those colours or
 * change them. The assignment keeps a list's own colour unless it looks too much like one already
 * taken, and then gives it a swatch. A separate model decides which chips the card offers and how
 * the arrow keys move between them. The widgets are clicked at points taken from their own
 * geometry and then drawn in both schemes.
 */
#include "KitTestSupport.h"

#include "ui/kit/ListColourCard.h"
#include "ui/kit/MirnListColors.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using ListColour = MirnListColors::ListColour;

// The order of this list matters: candidates that score the same are settled in favour of the
// first, which is how rose wins in the tests below.
std::vector<MirnListSwatch> allSwatches()
{
    return allCases<MirnListSwatch>();
}

Tone plainTone(QRgb rgb)
{
    return Tone::plain(rgb);
}

TEST(DistinctListColoursTest, ListsThatLookAlikeMoveToTheFarthestSwatch)
{
    // No lists give no entries, even with swatches on offer.
    EXPECT_TRUE(MirnListColors::assignDistinctColors({}, {}, allSwatches(), false).empty());

    const Tone blue = plainTone(0x3366CC);
    auto single = MirnListColors::assignDistinctColors({{QStringLiteral("a"), blue}}, {}, allSwatches(), false);
    EXPECT_EQ(single.at(QStringLiteral("a")), blue);

    // Two nearly equal colours: the later id moves; far apart ones both stay.
    const Tone nearlyBlue = plainTone(0x3467CB);
    // The input has b before a, yet the lists are handled in id order: a keeps its blue and b has
    // to move. The two blues differ by 1 on each channel.
    auto clash = MirnListColors::assignDistinctColors({{QStringLiteral("b"), nearlyBlue}, {QStringLiteral("a"), blue}}, {},
                                                      allSwatches(), false);
    EXPECT_EQ(clash.at(QStringLiteral("a")), blue);
    EXPECT_NE(clash.at(QStringLiteral("b")), nearlyBlue);
    const Tone orange = plainTone(0xE08020);
    auto apart = MirnListColors::assignDistinctColors({{QStringLiteral("a"), blue}, {QStringLiteral("b"), orange}}, {},
                                                      allSwatches(), false);
    EXPECT_EQ(apart.at(QStringLiteral("b")), orange);

    // An overridden list is taken first and never moved, whatever its override says; the list
    // near it moves even though its id sorts first.
    auto overridden = MirnListColors::assignDistinctColors({{QStringLiteral("a"), blue}, {QStringLiteral("z"), nearlyBlue}},
                                                           {{QStringLiteral("z"), QStringLiteral("not a swatch")}},
                                                           allSwatches(), false);
    EXPECT_EQ(overridden.at(QStringLiteral("z")), nearlyBlue);
    EXPECT_NE(overridden.at(QStringLiteral("a")), blue);
}

TEST(DistinctListColoursTest, TenListsOfOneColourUseEverySwatchOnce)
{
    std::vector<ListColour> lists;
    // The ids list0 to list9 sort in the order of their numbers, so the index is also the order in
    // which the lists are handled. With a list10, which sorts before list2, that would no longer
    // hold.
    for (int index = 0; index < 10; ++index)
        lists.push_back({QStringLiteral("list%1").arg(index), plainTone(0x808080)});
    for (const bool dark : {false, true}) {
        const auto colours = MirnListColors::assignDistinctColors(lists, {}, allSwatches(), dark);
        ASSERT_EQ(colours.size(), 10u);
        // The first list meets no taken colour and keeps its grey; the nine after it share that
        // grey and must all move.
        EXPECT_EQ(colours.at(QStringLiteral("list0")), plainTone(0x808080));
        // A set drops repeats, so a swatch given twice among lists 1 to 8 would leave it with
        // fewer than 8 values.
        std::set<QRgb> given;
        for (int index = 1; index <= 8; ++index)
            given.insert(colours.at(QStringLiteral("list%1").arg(index)).light);
        EXPECT_EQ(given.size(), 8u);  // all eight swatches, once each
        // Every candidate then scores 0 and ties keep the first: rose a second time.
        EXPECT_EQ(colours.at(QStringLiteral("list9")), MirnPalette::swatchRose);
    }
}

TEST(DistinctListColoursTest, SwatchChoiceAndFilters)
{
    // With nothing to keep away from, no swatch is better than another and the first, rose, is
    // chosen. Without candidates the colour in the first argument comes back, or a tone of two
    // zeros when that is empty too.
    EXPECT_EQ(MirnListColors::distinctSwatch({}, allSwatches(), false), MirnPalette::swatchRose);
    EXPECT_EQ(MirnListColors::distinctSwatch({}, {}, false), (Tone{0, 0}));
    EXPECT_EQ(MirnListColors::distinctSwatch({MirnPalette::gold}, {}, false), MirnPalette::gold);

    for (const MirnListSwatch swatch : allSwatches()) {
        const QColor own = MirnPalette::swatch(swatch).resolve(false);
        // A swatch is near itself, so a list that already has its colour is not offered it again.
        // The rest of the offer is left open, as other swatches may be near as well.
        EXPECT_TRUE(MirnListColors::nearbySwatches(own, false).count(swatch));
        const auto available = MirnListColors::availableSwatches(own, false);
        EXPECT_EQ(std::count(available.begin(), available.end(), swatch), 0);
    }
    // A colour without sRGB components is near nothing.
    EXPECT_TRUE(MirnListColors::nearbySwatches(QColor(), false).empty());
    // Nothing near means nothing is filtered out, so all eight remain.
    EXPECT_EQ(MirnListColors::availableSwatches(QColor(), false).size(), 8u);
}

TEST(ListColourCardModelTest, ChipsWidthsAndFocusMoves)
{
    // A vivid blue is near no swatch: nine chips, 224 wide.
    const auto chips = ListColourCardModel::chips(QColor(0x1040FF), false);
    // One chip goes back to the colour from reminders and eight are swatches: 1 + 8 = 9.
    ASSERT_EQ(chips.size(), 9u);
    EXPECT_EQ(chips.front(), ListColourChip::reminders());
    // Going from 1 chip to 9 widens the card from 48 to 224, which is 176 more, or 22 for each
    // added chip.
    EXPECT_EQ(ListColourCardModel::cardWidth(chips.size()), 224);
    EXPECT_EQ(ListColourCardModel::cardWidth(1), 48);

    using Direction = ListColourCardModel::Direction;
    const ListColourChip first = chips.front();
    const ListColourChip last = chips.back();
    // Moves stop at both ends and do not wrap. Down steps to the next chip and up to the previous
    // one, just like right and left, and with no focus yet the first chip gets it.
    EXPECT_EQ(ListColourCardModel::moveFocus(chips, first, Direction::left), first);
    EXPECT_EQ(ListColourCardModel::moveFocus(chips, last, Direction::right), last);
    EXPECT_EQ(ListColourCardModel::moveFocus(chips, first, Direction::down), chips[1]);
    EXPECT_EQ(ListColourCardModel::moveFocus(chips, chips[2], Direction::up), chips[1]);
    EXPECT_EQ(ListColourCardModel::moveFocus(chips, std::nullopt, Direction::right), first);
    // A focus on a chip that is not shown (an active swatch hidden as near) goes to the first.
    const auto fewer = ListColourCardModel::chips(MirnPalette::swatchSage.resolve(false), false);
    EXPECT_EQ(ListColourCardModel::moveFocus(fewer, ListColourChip::of(MirnListSwatch::sage), Direction::right), first);
    // Only the active swatch is passed in, not the chips on show, so the result can name a chip
    // that the card hides. moveFocus copes with that case above.
    EXPECT_EQ(ListColourCardModel::initialFocus(MirnListSwatch::sage), ListColourChip::of(MirnListSwatch::sage));
    EXPECT_EQ(ListColourCardModel::initialFocus(std::nullopt), ListColourChip::reminders());
}

TEST(ListColourCardTest, PicksReportsAndDraws)
{
    test::SteppedClock clock;
    QWidget window;
    window.resize(300, 120);
    // The list's own colour is near no swatch, so all nine chips appear. Slate is the active
    // swatch and therefore starts with the focus, while rose is passed as taken and is drawn with
    // a dot.
    auto* card = new ListColourCard(QStringLiteral("Errands"), Tone::plain(0x1040FF), MirnListSwatch::slate,
                                    {MirnListSwatch::rose}, &window);
    card->move(10, 10);
    window.show();
    EXPECT_EQ(card->accessibleName(), QStringLiteral("Color for Errands"));
    EXPECT_EQ(card->focusedChip(), ListColourChip::of(MirnListSwatch::slate));

    std::vector<MirnListSwatch> picked;
    int cleared = 0;
    int closing = 0;
    QObject::connect(card, &ListColourCard::picked, [&picked](MirnListSwatch swatch) { picked.push_back(swatch); });
    QObject::connect(card, &ListColourCard::clearedToReminders, [&cleared] { ++cleared; });
    QObject::connect(card, &ListColourCard::closeRequested, [&closing] { ++closing; });
    // Chip 0 is the reminders chip and chip 1 is rose, so chip 2 is the second swatch, clay. Its
    // frame is in card coordinates and must be mapped to the window.
    test::clickInWindow(window, card->mapTo(&window, card->chipFrame(2).center().toPoint()));
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked.front(), MirnListSwatch::clay);
    // The reminders chip reports through a signal of its own, so picked must not grow.
    test::clickInWindow(window, card->mapTo(&window, card->chipFrame(0).center().toPoint()));
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(picked.size(), 1u);

    // Hover: leaving A after entering B keeps B.
    test::moveInWindow(window, card->mapTo(&window, card->chipFrame(3).center().toPoint()));
    test::moveInWindow(window, card->mapTo(&window, card->chipFrame(4).center().toPoint()));
    EXPECT_EQ(card->hoveredChip(), card->chips()[4]);

    // A key sent to the window goes to the widget with the focus, so the card needs it for Escape
    // to arrive.
    card->setFocus();
    test::pressKeyInWindow(window, Qt::Key_Escape);
    EXPECT_EQ(closing, 1);

    // Time stands still under the stepped clock, so a second is stepped to let hover and focus
    // animations run before pixels are read.
    clock.advance(1);
    for (const bool dark : {false, true}) {
        const QImage image = test::renderIn(*card, dark);
        // The rose chip's disc, with the taken dot in the card colour at its centre.
        const QPointF rose = card->chipFrame(1).center();
        // The disc is sampled 5 pixels right of the centre to miss the dot, and the dot at the
        // centre itself. The tolerance of 6 leaves some room for smoothed edges.
        EXPECT_TRUE(test::near(test::pixel(image, static_cast<int>(rose.x()) + 5, static_cast<int>(rose.y())),
                               MirnPalette::swatchRose.resolve(dark), 6));
        EXPECT_TRUE(test::near(test::pixel(image, static_cast<int>(rose.x()), static_cast<int>(rose.y())),
                               MirnPalette::card.resolve(dark), 6));
    }
    test::saveKitScreenshots(*card, QStringLiteral("list-colour-card"));
}

TEST(ReminderMarkerChipTest, TheRingIsTheButtonAndLongTitlesStayOnOneLine)
{
    QWidget window;
    window.resize(400, 60);
    auto* chip = new ReminderMarkerChip(QStringLiteral("Pick up the dry cleaning before the shop closes on Saturday"),
                                        MirnPalette::swatchSage, ReminderMarkerChip::Density::compact, &window);
    // 160 is far too narrow for this title, so it has to be cut and must end with the ellipsis
    // character, 0x2026.
    chip->setGeometry(10, 10, 160, chip->sizeHint().height());
    window.show();
    EXPECT_TRUE(chip->shownTitle().endsWith(QChar(0x2026)));
    int clicked = 0;
    QObject::connect(chip, &ReminderMarkerChip::ringClicked, [&clicked] { ++clicked; });
    // The title is clicked first, while the count is still 0, to show that it does not act as part
    // of the button.
    test::clickInWindow(window, chip->mapTo(&window, chip->titleRect().center().toPoint()));
    EXPECT_EQ(clicked, 0);
    test::clickInWindow(window, chip->mapTo(&window, chip->ringRect().center().toPoint()));
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(ReminderMarkerChip::Metrics::of(ReminderMarkerChip::Density::regular).ring, 12);
    for (const bool dark : {false, true}) {
        const QImage image = test::renderIn(*chip, dark);
        const QRectF ring = chip->ringRect();
        // The ring's left edge carries the list colour.
        const QColor edge = test::pixel(image, static_cast<int>(ring.left() + 0.5), static_cast<int>(ring.center().y()));
        // The sample sits on the ring's thin line, where smoothing can mix in the background.
        // Comparing green with red still recognises sage there, while an exact colour match could
        // fail.
        EXPECT_GT(edge.green(), edge.red()) << (dark ? "dark" : "light");
    }
    test::saveKitScreenshots(*chip, QStringLiteral("reminder-marker-chip"));
}

}  // namespace
}  // namespace mirn
