/*
 * Exercises the letterbox from the wording of a single row up to the button that opens the drawer.
 * The fixture shares one store, one panel presenter and one manual clock between the widgets of a
 * test. Letters put in the store reach the open drawer and the button's arrival count by
 * themselves. Clicks on the button go through the presenter, whose stack the panel host turns into
 * visible layers. Time and calendar are passed in as functions, so every label is worked out from
 * the fixed date and zone.
 */
#include "ShellHarness.h"

#include "letters/LetterboxStore.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PanelHost.h"
#include "ui/shell/LetterboxAffordance.h"
#include "ui/shell/LetterboxDrawer.h"
#include "ui/shell/ShellText.h"

#include <QScrollArea>

#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::calendarIn;
using test::dateIn;
using test::kShellZone;

// Each letter gets a new id, so two letters with the same text stay distinct. Without a key the
// letter has no producer.
Letter lettered(platform::Date date, const QString& line, std::optional<QString> key = std::nullopt)
{
    Letter result;
    result.id = QUuid::createUuid();
    result.date = date;
    result.line = line;
    result.producerKey = std::move(key);
    return result;
}

TEST(LetterEntryRowTest, TimeLabelsFollowTheDayAndItsHours)
{
    const platform::Calendar calendar = calendarIn(kShellZone);
    const platform::Date now = dateIn(kShellZone, 2025, 3, 5, 18);  // a Wednesday
    struct Case {
        platform::Date date;
        platform::Date now;
        QString expected;
    };
    // The cases sit on both sides of each limit: 11:59 is morning and 12:00 afternoon, 16:59
    // afternoon and 17:00 evening. A letter from 23:50 read at 00:10 is only twenty minutes old
    // but already belongs to yesterday, since calendar days count and not hours. February 27 is
    // six days back and still gets its weekday; February 26 is seven days back and gets its date,
    // as does a letter from tomorrow.
    const Case cases[] = {
        {dateIn(kShellZone, 2025, 3, 5, 11, 59), now, QStringLiteral("This morning")},
        {dateIn(kShellZone, 2025, 3, 5, 12, 0), now, QStringLiteral("This afternoon")},
        {dateIn(kShellZone, 2025, 3, 5, 16, 59), now, QStringLiteral("This afternoon")},
        {dateIn(kShellZone, 2025, 3, 5, 17, 0), now, QStringLiteral("This evening")},
        {dateIn(kShellZone, 2025, 3, 4, 23, 50), dateIn(kShellZone, 2025, 3, 5, 0, 10), QStringLiteral("Yesterday")},
        {dateIn(kShellZone, 2025, 2, 27, 9), now, QLocale().toString(QDate(2025, 2, 27), QStringLiteral("dddd"))},
        {dateIn(kShellZone, 2025, 2, 26, 9), now, QLocale().toString(QDate(2025, 2, 26), QStringLiteral("MMM d"))},
        {dateIn(kShellZone, 2025, 3, 6, 9), now, QLocale().toString(QDate(2025, 3, 6), QStringLiteral("MMM d"))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LetterEntryRow::timeLabel(c.date, c.now, calendar), c.expected) << c.expected.toStdString();
}

TEST(LetterboxDrawerEntriesTest, TheTourLetterMovesFirstAndTheRestKeepTheirOrder)
{
    const platform::Date now = dateIn(kShellZone, 2025, 3, 5, 9);
    // Two letters carry the same key on purpose, to show what happens to the second match.
    const std::vector<Letter> letters = {lettered(now, QStringLiteral("a")), lettered(now - 60, QStringLiteral("b")),
                                         lettered(now - 120, QStringLiteral("tour"), QStringLiteral("no-room:T9")),
                                         lettered(now - 180, QStringLiteral("d"), QStringLiteral("no-room:T9"))};
    auto lines = [](const std::vector<Letter>& ordered) {
        QStringList result;
        for (const Letter& l : ordered)
            result << l.line;
        return result.join(QLatin1Char(','));
    };
    EXPECT_EQ(lines(LetterboxDrawerEntries::orderedForTour(letters, std::nullopt)), QStringLiteral("a,b,tour,d"));
    // The first letter whose key ends in T9 moves to the front. The second one, d, stays behind a
    // and b.
    EXPECT_EQ(lines(LetterboxDrawerEntries::orderedForTour(letters, QStringLiteral("T9"))), QStringLiteral("tour,a,b,d"));
    // An id that no letter carries leaves the order as it was.
    EXPECT_EQ(lines(LetterboxDrawerEntries::orderedForTour(letters, QStringLiteral("other"))), QStringLiteral("a,b,tour,d"));

    // Only the tour letter's row publishes its frame for the tour.
    MirnPanelAnchorStore& anchors = MirnPanelAnchorStore::shared();
    // The anchor store is shared by the whole process, so a rectangle left behind would still be
    // visible to later tests.
    const MirnPanelAnchor tourAnchor{QString::fromLatin1(LetterboxDrawerEntries::kTourAnchor)};
    {
        // The block destroys the window and with it the entries, its child widget. The check after
        // the block shows that the rectangle is withdrawn along with the row.
        QWidget window;
        window.resize(340, 600);
        auto* entries = new LetterboxDrawerEntries(letters, QStringLiteral("T9"), now, calendarIn(kShellZone), &window);
        entries->setGeometry(0, 0, 340, 600);
        window.show();
        QCoreApplication::processEvents();
        ASSERT_TRUE(anchors.rect(tourAnchor).has_value());
        // The tour letter is the first row after reordering, so the published rectangle must start
        // where that row does.
        EXPECT_EQ(anchors.rect(tourAnchor)->top(), entries->rows().front()->geometry().top());
    }
    EXPECT_FALSE(anchors.rect(tourAnchor).has_value());
}

// Animations are switched for the whole process, so they are turned off before the widgets exist
// and on again once the test is over.
class LetterboxTest : public ::testing::Test {
protected:
    LetterboxTest() { MirnMotion::setAnimationsEnabled(false); }
    ~LetterboxTest() override { MirnMotion::setAnimationsEnabled(true); }

    std::function<platform::Date()> nowFn()
    {
        // The clock is read at each call, not once at creation. The function holds a pointer to
        // the fixture and must not outlive it.
        return [this] { return clock.now(); };
    }
    static std::function<platform::Calendar()> calendarFn()
    {
        return [] { return calendarIn(kShellZone); };
    }

    // The clock is declared before the store because the store is constructed with it, and members
    // are built in the order of their declaration.
    platform::ManualClock clock{dateIn(kShellZone, 2025, 3, 5, 9)};
    LetterboxStore store{std::nullopt, clock};
    PanelPresenter panels;
};

TEST_F(LetterboxTest, EmptyDrawerSaysSoAndAFullOneListsItsLettersBetweenTitleAndFooter)
{
    LetterboxDrawerContainer drawer(store, nowFn(), calendarFn());
    drawer.resize(340, drawer.heightForWidth(340));
    drawer.show();
    ASSERT_NE(drawer.view()->emptyText(), nullptr);
    EXPECT_EQ(static_cast<ShellText*>(drawer.view()->emptyText())->text(),
              QStringLiteral("Nothing yet. Notes about your schedule will land here."));
    // An empty drawer has neither a list nor a footer, so code that reaches for them must expect
    // null.
    EXPECT_EQ(drawer.view()->list(), nullptr);
    EXPECT_EQ(drawer.view()->footer(), nullptr);

    // The drawer follows the store while open.
    store.append(lettered(clock.now() - 3600, QStringLiteral("Your morning holds the essay.")));
    ASSERT_NE(drawer.view()->entries(), nullptr);
    ASSERT_EQ(drawer.view()->entries()->rows().size(), 1u);
    // One hour before the clock's 9:00 is 8:00 on the same day, hence the morning label.
    EXPECT_EQ(drawer.view()->entries()->rows()[0]->timeLabelText(), QStringLiteral("This morning"));
    EXPECT_EQ(static_cast<ShellText*>(drawer.view()->footer())->text(), QStringLiteral("Letters keep for thirty days."));

    // A long list is held to 360 and scrolls; the footer stays outside it.
    for (int i = 0; i < 20; ++i)
        store.append(lettered(clock.now() - 7200 - i, QStringLiteral("A note about the week that runs onto a second line here.")));
    // The drawer was sized for its empty state, so its height is asked for again now that it holds
    // 21 letters.
    drawer.resize(340, drawer.heightForWidth(340));
    QCoreApplication::processEvents();
    QScrollArea* list = drawer.view()->list();
    EXPECT_EQ(list->height(), LetterboxDrawerView::kListMaxHeight);
    // The widget inside the scroll area is taller than the limit, which is what makes the list
    // scroll.
    EXPECT_GT(list->widget()->height(), LetterboxDrawerView::kListMaxHeight);
    EXPECT_GE(drawer.view()->footer()->mapTo(&drawer, QPoint(0, 0)).y(), list->geometry().bottom());
}

TEST_F(LetterboxTest, ArrivalsCountNewLettersOnlyWhileOnScreenOncePerChange)
{
    for (int i = 0; i < 5; ++i)
        store.append(lettered(clock.now() - 60 * i, QStringLiteral("old")));
    QWidget window;
    auto* button = new LetterboxAffordance(store, panels, nowFn(), calendarFn(), &window);
    window.show();
    // The five letters were in the store before the button was made, so they are no arrivals.
    EXPECT_EQ(button->arrivals(), 0);

    store.append(lettered(clock.now(), QStringLiteral("new")));
    EXPECT_EQ(button->arrivals(), 1);
    // With animations off the mark may have reached its end already, so either state shows that it
    // was started.
    EXPECT_TRUE(button->mark()->isPlaying() || button->mark()->progress() == 1.0);
    // Two new letters in one merge are one change and raise the count by one, from 1 to 2.
    store.merge({lettered(clock.now(), QStringLiteral("x"), QStringLiteral("k1")), lettered(clock.now(), QStringLiteral("y"), QStringLiteral("k2"))}, {});
    EXPECT_EQ(button->arrivals(), 2);
    // A merge that brings no letter in does not count.
    store.merge({}, {QStringLiteral("k1")});
    EXPECT_EQ(button->arrivals(), 2);
    // This merge brings in k3 while its second list names k2; the new letter alone is enough to
    // count.
    store.merge({lettered(clock.now(), QStringLiteral("z"), QStringLiteral("k3"))}, {QStringLiteral("k2")});
    EXPECT_EQ(button->arrivals(), 3);

    // Letters that come while the button is away are absorbed when it returns.
    button->hide();
    store.append(lettered(clock.now(), QStringLiteral("while away")));
    button->show();
    EXPECT_EQ(button->arrivals(), 3);
}

TEST_F(LetterboxTest, ClicksOpenAndCloseTheDrawerAndEveryWayOfClosingIsHeard)
{
    QWidget window;
    window.resize(900, 600);
    auto* button = new LetterboxAffordance(store, panels, nowFn(), calendarFn(), &window);
    button->move(700, 20);
    auto* host = new MirnPanelHost(panels, MirnPanelAnchorStore::shared(), &window);
    window.show();
    int open = 0;
    // The handler ignores its argument, so the counter goes up on opening and on closing alike.
    QObject::connect(button, &LetterboxAffordance::drawerOpenChanged, [&open](bool) { ++open; });

    button->click();
    ASSERT_EQ(panels.stack().size(), 1u);
    // The id is kept to show further down that reopening makes a new panel and does not bring this
    // one back.
    const QUuid first = panels.stack()[0].id;
    EXPECT_EQ(panels.stack()[0].width, 340);
    EXPECT_EQ(panels.stack()[0].placement, MirnPanelPlacement::anchored(QStringLiteral("letterbox")));
    ASSERT_NE(host->layerFor(first), nullptr);
    EXPECT_NE(qobject_cast<LetterboxDrawerContainer*>(host->layerFor(first)->content()), nullptr);

    button->click();
    EXPECT_TRUE(panels.stack().empty());
    EXPECT_FALSE(button->isDrawerOpen());
    button->click();
    ASSERT_EQ(panels.stack().size(), 1u);
    EXPECT_NE(panels.stack()[0].id, first);

    // Escape closes it; the next click opens it again.
    EXPECT_TRUE(host->handleEscape());
    EXPECT_FALSE(button->isDrawerOpen());
    button->click();
    EXPECT_TRUE(button->isDrawerOpen());
    // Click open, click closed, click open, Escape closed, click open: five changes, each reported
    // once. Escape counts too, although it closes the panel without going through the button.
    EXPECT_EQ(open, 5);
    // The anchor is the clickable square, and only it takes clicks.
    const QRect square = button->square();
    // The anchor is published in window coordinates, so the square's corner is mapped from the
    // button to the window before comparing.
    EXPECT_EQ(MirnPanelAnchorStore::shared().rect({QStringLiteral("letterbox")}),
              QRectF(QPointF(button->mapTo(&window, square.topLeft())), QSizeF(28, 28)));
    EXPECT_EQ(square.size(), QSize(28, 28));
    EXPECT_TRUE(button->rect().contains(square));
}

}  // namespace
}  // namespace mirn
