#include "ui/kit/AvailabilityGridPainter.h"
#include "ui/kit/AvailabilityGridView.h"

#include "support/TestSupport.h"

#include "GridPointerEvents.h"
#include <gtest/gtest.h>

namespace mirn {
namespace {

using Fill = AvailabilityCellFill;

// A field 700 wide: columns of 100, rows of 12. Column 1 is Monday in a Sunday-first grid.
constexpr double kFieldWidth = 700.0;

QPointF at(qint64 column, qint64 slot)
{
    return {static_cast<double>(column) * 100.0 + 50.0, static_cast<double>(slot) * 12.0 + 6.0};
}

// One letter per slot: '.' empty, 'o' open, 's' stretch, as the field shows it.
QString shownStrip(const AvailabilityGridPainter& painter, qint64 column, qint64 from, qint64 to)
{
    QString text;
    for (qint64 slot = from; slot <= to; ++slot) {
        const Fill fill = painter.shownFill(column, slot);
        text += QLatin1Char(fill == Fill::none ? '.' : (fill == Fill::open ? 'o' : 's'));
    }
    return text;
}

struct GridPainterFixture {
    GridPainterFixture()
        : painter(WeeklyAvailability::defaultWeek(), test::calendarIn("Europe/Berlin"),
                  [this](const WeeklyAvailability& week) { saved.push_back(week); })
    {
        painter.setFieldWidth(kFieldWidth);
    }
    std::vector<WeeklyAvailability> saved;
    AvailabilityGridPainter painter;
};

TEST(AvailabilityGridPainter, PointsMapToCellsClampedToTheGrid)
{
    struct Case {
        double width;
        QPointF point;
        AvailabilityCell cell;
    };
    const Case cases[] = {
        {700, {0, 0}, {0, 0}},
        {700, {99.9, 11.9}, {0, 0}},
        {700, {100, 12}, {1, 1}},
        {700, {650, 300}, {6, 25}},
        {700, {-40, -5}, {0, 0}},         // outside: the nearest edge cell
        {700, {900, 5000}, {6, 51}},      // 52 rows for a week ending before 26:00
        {0, {0.5, 24}, {3, 2}},           // before the first layout the field counts as 1 wide
        {0, {200, 24}, {6, 2}},
    };
    for (const Case& c : cases) {
        AvailabilityGridPainter painter(WeeklyAvailability::defaultWeek(), test::calendarIn("Europe/Berlin"), {});
        painter.setFieldWidth(c.width);
        EXPECT_EQ(painter.cellAt(c.point), c.cell) << c.width << " " << c.point.x() << "," << c.point.y();
    }
    EXPECT_EQ(AvailabilityGridPainter::minutesOf(49), (std::pair<qint64, qint64>(1470, 1500)));
}

TEST(AvailabilityGridPainter, AStrokeFollowsItsStartSquareAndTheBrush)
{
    // Default Monday: open 09:00–17:00 with lunch 12–13, stretch 17:00–19:00 (slots 16...41 shown).
    struct Case {
        const char* name;
        AvailabilityBrush brush;
        qint64 fromSlot;
        qint64 toSlot;
        qint64 toColumn;
        const char* preview;  // Monday during the drag
        const char* after;    // Monday after release
    };
    const Case cases[] = {
        {"open from empty paints the rectangle", AvailabilityBrush::open, 17, 16, 1,
         "oooooooo..oooooooossss....", "oooooooo..oooooooossss...."},
        {"from a painted square rubs out, whatever the brush", AvailabilityBrush::stretch, 20, 22, 1,
         "..oo...o..oooooooossss....", "..oo...o..oooooooossss...."},
        {"a stretch click past the day's end starts the tail there", AvailabilityBrush::stretch, 41, 41, 1,
         "..oooooo..oooooooossss...s", "..oooooo..oooooooooooo...s"},
        {"open squares reaching into the tail move it below them", AvailabilityBrush::open, 38, 35, 1,
         "..oooooo..oooooooosoooo...", "..oooooo..ooooooooooooo..."},
        {"a stretch click reaches down to the day's end", AvailabilityBrush::stretch, 25, 25, 1,
         "..oooooo.sssssssssssss....", "..oooooo.sssssssssssss...."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridPainterFixture f;
        f.painter.setBrush(c.brush);
        f.painter.updateSession(at(1, c.fromSlot), at(c.toColumn, c.toSlot));
        EXPECT_EQ(shownStrip(f.painter, 1, 16, 41), QString::fromLatin1(c.preview));
        EXPECT_TRUE(f.saved.empty());  // nothing is stored during the drag
        EXPECT_EQ(f.painter.week(), WeeklyAvailability::defaultWeek());

        f.painter.commitDrag(at(1, c.fromSlot), at(c.toColumn, c.toSlot));
        EXPECT_EQ(shownStrip(f.painter, 1, 16, 41), QString::fromLatin1(c.after));
        EXPECT_TRUE(f.painter.session().cells.empty());
        ASSERT_EQ(f.saved.size(), 1u);
        EXPECT_EQ(f.saved.front(), f.painter.week());
    }
}

TEST(AvailabilityGridPainter, TheWeekItWritesAfterAStroke)
{
    GridPainterFixture f;
    // Rub out Monday's morning 09:00–10:30, then paint an open evening hour 20:00–21:00 after the tail.
    f.painter.commitDrag(at(1, 18), at(1, 20));
    f.painter.commitDrag(at(1, 40), at(1, 41));
    ASSERT_EQ(f.saved.size(), 2u);
    const DayAvailability& monday = f.saved.back().days[1];
    EXPECT_EQ(monday.startMinute, 630);
    EXPECT_EQ(monday.endMinute, 1260);
    // Open hours past the tail's start push it below them: nothing is stretch any more.
    EXPECT_EQ(monday.edgeMinute, std::optional<qint64>(1260));
    // Lunch and the gap between the old end (19:00) and the new evening hour.
    ASSERT_EQ(monday.gaps.size(), 2u);
    EXPECT_EQ(monday.gaps[0].startMinute, 720);
    EXPECT_EQ(monday.gaps[1].startMinute, 1140);
    EXPECT_EQ(monday.gaps[1].endMinute, 1200);
    // The other days are untouched.
    for (std::size_t day : {0u, 2u, 3u, 4u, 5u, 6u})
        EXPECT_EQ(f.saved.back().days[day], WeeklyAvailability::defaultWeek().days[day]);
}

TEST(AvailabilityGridPainter, DayAndHourLinesTakeOrClearTheWholeLine)
{
    GridPainterFixture f;
    f.painter.toggleDay(0);  // Sunday is partly painted: one click closes it
    ASSERT_EQ(f.saved.size(), 1u);
    EXPECT_TRUE(f.saved.back().days[0].isClosed());
    f.painter.toggleDay(0);  // empty, with no waking hours known: the whole day opens, down to 26:00
    EXPECT_EQ(f.saved.back().days[0].startMinute, 0);
    EXPECT_EQ(f.saved.back().days[0].endMinute, 1560);
    EXPECT_EQ(shownStrip(f.painter, 0, 0, 51), QString(52, QLatin1Char('o')));
    f.painter.toggleDay(0);
    EXPECT_TRUE(f.saved.back().days[0].isClosed());

    // Awake from 7:15 until half past midnight: the whole half-hours in between open, no more.
    f.painter.setWakingMinutes([] { return std::pair<qint64, qint64>{7 * 60 + 15, 24 * 60 + 30}; });
    f.painter.toggleDay(0);
    EXPECT_EQ(f.saved.back().days[0].startMinute, 7 * 60 + 30);
    EXPECT_EQ(f.saved.back().days[0].endMinute, 24 * 60 + 30);
    EXPECT_EQ(shownStrip(f.painter, 0, 14, 50), QStringLiteral(".") + QString(34, QLatin1Char('o')) + QStringLiteral(".."));
    f.painter.toggleDay(0);
    EXPECT_TRUE(f.saved.back().days[0].isClosed());

    f.painter.toggleHour(6);  // 06:00–07:00 is empty everywhere: painted open in all seven days
    for (qint64 column = 0; column < 7; ++column)
        EXPECT_EQ(shownStrip(f.painter, column, 12, 13), QStringLiteral("oo")) << column;
    f.painter.toggleHour(6);  // fully painted: cleared
    for (qint64 column = 0; column < 7; ++column)
        EXPECT_EQ(shownStrip(f.painter, column, 12, 13), QStringLiteral("..")) << column;
    EXPECT_EQ(f.saved.size(), 7u);
}

TEST(AvailabilityGridPainter, LabelsAndColumnOrder)
{
    const std::pair<qint64, const char*> hours[] = {{0, "12 AM"}, {1, "1 AM"}, {11, "11 AM"}, {12, "12 PM"},
                                                    {23, "11 PM"}, {24, "12 AM"}, {25, "1 AM"}};
    for (const auto& [hour, text] : hours)
        EXPECT_EQ(AvailabilityGridPainter::hourLabel(hour), QString::fromLatin1(text));

    platform::Calendar monday = test::calendarIn("Europe/Berlin");
    monday.setFirstWeekday(2);
    AvailabilityGridPainter painter(WeeklyAvailability::defaultWeek(), monday, {});
    EXPECT_EQ(painter.dayLabel(0), QStringLiteral("Mon"));
    EXPECT_EQ(painter.dayLabel(6), QStringLiteral("Sun"));
    // A week whose latest day ends at 27:00 shows 54 rows.
    WeeklyAvailability late = WeeklyAvailability::defaultWeek();
    late.days[3].endMinute = 27 * 60;
    EXPECT_EQ(AvailabilityGridPainter(late, monday, {}).rowCount(), 54);
}

// The view forwards the pointer: a drag across the squares and a click on a day name save the week.
TEST(AvailabilityGridView, PointerStrokesReachThePainter)
{
    std::vector<WeeklyAvailability> saved;
    AvailabilityGridView view(WeeklyAvailability::defaultWeek(), test::calendarIn("Europe/Berlin"),
                              [&saved](const WeeklyAvailability& week) { saved.push_back(week); });
    view.resize(640, 900);
    view.show();
    AvailabilityGridField* field = view.field();
    test::click(view.brushButton(AvailabilityBrush::stretch));
    EXPECT_EQ(view.painter().brush(), AvailabilityBrush::stretch);
    test::click(view.brushButton(AvailabilityBrush::open));

    test::pressAt(field, field->cellCentre(1, 14).toPoint());
    test::moveTo(field, field->cellCentre(2, 15).toPoint());
    EXPECT_EQ(view.painter().session().cells.size(), 4u);
    EXPECT_TRUE(saved.empty());
    test::releaseAt(field, field->cellCentre(2, 15).toPoint());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.back().days[1].startMinute, 7 * 60);
    EXPECT_EQ(saved.back().days[2].startMinute, 7 * 60);

    test::clickAt(field, field->dayNameCentre(0).toPoint());
    EXPECT_TRUE(saved.back().days[0].isClosed());
    test::clickAt(field, field->hourLabelCentre(3).toPoint());
    EXPECT_EQ(view.painter().shownFill(4, 6), AvailabilityCellFill::open);
    EXPECT_EQ(saved.size(), 3u);
}

}  // namespace
}  // namespace mirn
