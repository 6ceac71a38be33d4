/*
 * Opens the Settings lists pane over 150 lists and checks that the rows arrive complete and in
 * order, and that recolouring one list leaves the other rows and colours alone. The fixture adds
 * the lists and their tasks before it opens Settings, rebuilds the plan, then keeps the page it
 * finds in the pane. Rows may still be arriving at that point, so each test first settles until
 * the last list has its dot. Colours are then picked through the colour card's signal and read
 * back from the page and the preferences.
 */
#include "SettingsHarness.h"

#include "ui/kit/ListColourCard.h"
#include "ui/kit/Tokens.h"
#include "ui/tasks/ReminderListsPage.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace mirn;

namespace {

// Settings › Lists over more lists than the page makes rows for at once, their colours close together
// as folders synced from one account are.
class SettingsManyListsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 150; ++i) {
            // Zero padding makes title order match creation order: "Folder 002" sorts before
            // "Folder 010", which "Folder 2" would not. The first colour component cycles through
            // seven values, from 0.2 at i = 0 to about 0.71 at i = 6, so lists 0 and 7 start out
            // with the same colour.
            lists.push_back(h.addList(QStringLiteral("Folder %1").arg(i, 3, 10, QLatin1Char('0')),
                                      {0.2 + 0.6 * (i % 7) / 7.0, 0.4, 0.7, 1.0}));
            h.addTask(lists.back(), QStringLiteral("Task %1").arg(i));
        }
        ASSERT_TRUE(h.openSettings());
        h.regenerate();
        QWidget* pane = h.openPane(SettingsPane::lists);
        ASSERT_TRUE(pane);
        page = pane->findChild<ReminderListsPage*>();
        ASSERT_TRUE(page);
    }

    // The last list's dot stands for the whole page, which relies on rows being made in list
    // order.
    bool allRowsMade() const { return page->colorDot(lists.back().calendarIdentifier) != nullptr; }

    // Holds widget pointers, so comparing two of these maps tells whether the same dots survived;
    // a list without a row is entered as null.
    std::map<QString, QWidget*> dots() const
    {
        std::map<QString, QWidget*> made;
        for (const platform::StoreCalendar& list : lists)
            made[list.calendarIdentifier] = page->colorDot(list.calendarIdentifier);
        return made;
    }

    test::SettingsHarness h;
    std::vector<platform::StoreCalendar> lists;
    // Belongs to the pane's widget tree; null until SetUp has opened the pane.
    ReminderListsPage* page = nullptr;
};

TEST_F(SettingsManyListsTest, EveryRowComesInOrderAndTheLastCanBeRecoloured)
{
    ASSERT_TRUE(test::MainWindowHarness::settleUntil([this] { return allRowsMade(); }));
    // Rows follow the titles' order down the page.
    int lastTop = -1;
    for (const platform::StoreCalendar& list : lists) {
        QWidget* dot = page->colorDot(list.calendarIdentifier);
        ASSERT_TRUE(dot) << list.title.toStdString();
        // Measured in the page's coordinates, since positions relative to different parents could
        // not be compared. Starting lastTop at -1 lets a first dot at 0 pass.
        const int top = dot->mapTo(page, QPoint(0, 0)).y();
        EXPECT_GT(top, lastTop) << list.title.toStdString();
        lastTop = top;
    }
    page->openColorCard(lists.back().calendarIdentifier);
    test::MainWindowHarness::settle();
    ASSERT_TRUE(page->colorCard());
    emit page->colorCard()->picked(MirnListSwatch::sage);
    test::MainWindowHarness::settle();
    EXPECT_EQ(page->colorHint(lists.back().calendarIdentifier), QStringLiteral("Colored sage"));
}

TEST_F(SettingsManyListsTest, APickedColourRepaintsTheDotsAndKeepsEveryChosenColour)
{
    ASSERT_TRUE(test::MainWindowHarness::settleUntil([this] { return allRowsMade(); }));
    // Three lists whose colours the person chose, then a fourth: the three keep theirs.
    const std::pair<int, MirnListSwatch> chosen[] = {{3, MirnListSwatch::rose}, {40, MirnListSwatch::sage}, {77, MirnListSwatch::rose}};
    for (const auto& [index, swatch] : chosen)
        h.preferences->setListSwatch(swatch, lists[static_cast<std::size_t>(index)].calendarIdentifier);
    test::MainWindowHarness::settle();
    // Taken after settling, so that changes from the three swatches set above are not mistaken for
    // effects of the pick below.
    const std::map<QString, QWidget*> before = dots();

    page->openColorCard(lists[120].calendarIdentifier);
    test::MainWindowHarness::settle();
    ASSERT_TRUE(page->colorCard());
    // Sage is already the choice of list 40, so this also shows that two lists may share a swatch
    // without the earlier one losing it.
    emit page->colorCard()->picked(MirnListSwatch::sage);
    test::MainWindowHarness::settle();

    EXPECT_EQ(dots(), before) << "a colour picked for one list keeps every row";
    const auto& overrides = h.preferences->preferences().listColorOverrides;
    for (const auto& [index, swatch] : chosen)
        EXPECT_EQ(overrides.at(lists[static_cast<std::size_t>(index)].calendarIdentifier), toRaw(swatch));
    EXPECT_EQ(overrides.at(lists[120].calendarIdentifier), QStringLiteral("sage"));
    // The row that stayed shows its new colour.
    QWidget* dot = page->colorDot(lists[120].calendarIdentifier);
    const QImage drawn = dot->grab().toImage();
    // The middle is found from the image's own size, which can differ from the widget's on a
    // scaled display.
    const QColor centre = drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
    const QColor sage = MirnPalette::swatch(MirnListSwatch::sage).in(dot);
    // The three channel differences are added up: 2 + 2 + 2 still passes, while 7 in a single
    // channel fails.
    EXPECT_LE(std::abs(centre.red() - sage.red()) + std::abs(centre.green() - sage.green()) + std::abs(centre.blue() - sage.blue()), 6)
        << centre.name().toStdString() << " drawn, " << sage.name().toStdString() << " picked";
    // Checks the colours the page holds for its rows, beyond the one dot sampled above; lists
    // outside the four chosen are not compared.
    for (const TasksListVisibility::ListRow& row : page->rows()) {
        const bool chosenSage = row.id == lists[40].calendarIdentifier || row.id == lists[120].calendarIdentifier;
        const bool chosenRose = row.id == lists[3].calendarIdentifier || row.id == lists[77].calendarIdentifier;
        if (chosenSage) {
            EXPECT_EQ(row.color, MirnPalette::swatch(MirnListSwatch::sage)) << row.title.toStdString();
        }
        if (chosenRose) {
            EXPECT_EQ(row.color, MirnPalette::swatch(MirnListSwatch::rose)) << row.title.toStdString();
        }
    }
}

}  // namespace
