#include "platform/Calendar.h"
#include "ui/kit/DeadlineRisk.h"
#include "ui/schedule/DayColumn.h"
#include "ui/schedule/WeekDayCaches.h"
#include "ui/kit/Tokens.h"
#include "ui/schedule/WeekPainters.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTimeZone>

#include <algorithm>
#include <cstdlib>

namespace mirn {
namespace {

// A block whose task has a deadline shows the risk as dots at its lower right and leaves them room;
// while the planner weighs it, its thinking dots take the risk's colour instead.
TEST(TaskBlockPainter, DeadlineRiskDotsTakeTheirRoomAndColour)
{
    struct Case {
        DeadlineRiskLevel risk;
        bool considered;
        int dots;  // 0: no signal at all
    };
    const Case cases[] = {
        {DeadlineRiskLevel::none, false, 0},
        {DeadlineRiskLevel::onTrack, false, 1},
        {DeadlineRiskLevel::dueSoon, false, 2},
        {DeadlineRiskLevel::deadlineRisk, false, 3},
        {DeadlineRiskLevel::onTrack, true, 3},
    };
    const QRectF frame(10, 20, 160, 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.risk) * 10 + c.considered);
        TaskBlockPainter::Input input;
        input.title = QStringLiteral("A title long enough to reach the dots on a narrow card");
        input.timeText = QStringLiteral("9 - 10am");
        input.listColor = Qt::blue;
        input.risk = c.risk;
        input.isBeingConsidered = c.considered;
        const TaskBlockPainter::Layout layout = TaskBlockPainter::layout(input, frame);
        if (c.dots == 0) {
            EXPECT_FALSE(layout.signalDots.has_value());
            EXPECT_NEAR(layout.runs.back().rect.right(), frame.right() - 10, 0.01);
            continue;
        }
        ASSERT_TRUE(layout.signalDots.has_value());
        EXPECT_NEAR(layout.signalDots->width(), c.dots * 4.5 + (c.dots - 1) * 3, 0.01);
        EXPECT_NEAR(layout.signalDots->right(), frame.right() - 9, 0.01);
        EXPECT_NEAR(layout.signalDots->bottom(), frame.bottom() - 7, 0.01);
        // The text column keeps clear of the dots.
        for (const WeekTextRun& run : layout.runs)
            EXPECT_LE(run.rect.right(), frame.right() - 28 + 0.01) << run.text.toStdString();

        QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            TaskBlockPainter::paint(painter, input, layout, false);
        }
        // The last dot's middle carries the risk's hue, not the muted ink.
        const QColor dot = image.pixelColor(layout.signalDots->topRight().toPoint() + QPoint(-2, 2));
        const QColor risk = DeadlineRisk::color(c.risk);
        EXPECT_NEAR(dot.hueF(), risk.hueF(), 0.06);
        EXPECT_GT(dot.saturationF(), 0.1);
    }

    // The compact form shows the same dots, smaller, from 22 points up.
    TaskBlockPainter::Input compact;
    compact.title = QStringLiteral("Short");
    compact.isCompact = true;
    compact.risk = DeadlineRiskLevel::dueSoon;
    const auto small = TaskBlockPainter::layout(compact, QRectF(0, 0, 60, 22));
    ASSERT_TRUE(small.signalDots.has_value());
    EXPECT_NEAR(small.signalDots->width(), 2 * 4 + 2.5, 0.01);
    EXPECT_FALSE(TaskBlockPainter::layout(compact, QRectF(0, 0, 60, 21.9)).signalDots.has_value());
}

// A fixed time kept over a meeting names the meeting on the card, in the alert colour, with a stripe
// down its leading edge; a card over no meeting keeps its portion line and no stripe.
TEST(TaskBlockPainter, AFixedTimeOverAMeetingCarriesItsConflictMark)
{
    TaskBlockPainter::Input input;
    input.title = QStringLiteral("Dentist");
    input.timeText = QStringLiteral("10 - 10:30am");
    input.portionText = QStringLiteral("30m of 1h");
    input.listColor = Qt::blue;
    input.isLockedToTime = true;
    const QRectF frame(10, 20, 160, 60);
    EXPECT_FALSE(TaskBlockPainter::layout(input, frame).conflictMark);
    EXPECT_FALSE(TaskBlockPainter::layout(input, frame).conflictRun);

    input.conflictText = QStringLiteral("Over Retro");
    const TaskBlockPainter::Layout layout = TaskBlockPainter::layout(input, frame);
    ASSERT_TRUE(layout.conflictMark);
    ASSERT_TRUE(layout.conflictRun);
    EXPECT_EQ(layout.runs[*layout.conflictRun].text, QStringLiteral("Over Retro"));
    EXPECT_TRUE(std::none_of(layout.runs.begin(), layout.runs.end(),
                             [](const WeekTextRun& run) { return run.text == QStringLiteral("30m of 1h"); }));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            TaskBlockPainter::paint(painter, input, layout, dark);
        }
        const QColor stripe = image.pixelColor(layout.conflictMark->center().toPoint());
        const QColor alert = MirnPalette::rowAlert.resolve(dark);
        EXPECT_NEAR(stripe.hueF(), alert.hueF(), 0.06);
        EXPECT_GT(stripe.saturationF(), 0.2);
    }
    // Too short a card for a third line still shows the stripe, down to the shortest card (a quarter
    // hour is drawn 14 high).
    EXPECT_TRUE(TaskBlockPainter::layout(input, QRectF(10, 20, 160, 30)).conflictMark);
    EXPECT_FALSE(TaskBlockPainter::layout(input, QRectF(10, 20, 160, 30)).conflictRun);
    for (const bool compact : {false, true}) {
        SCOPED_TRACE(compact);
        input.isCompact = compact;
        const QRectF shortest(10, 20, compact ? 60 : 160, 14);
        const TaskBlockPainter::Layout quarter = TaskBlockPainter::layout(input, shortest);
        ASSERT_TRUE(quarter.conflictMark);
        QImage image(200, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            TaskBlockPainter::paint(painter, input, quarter, false);
        }
        const QColor stripe = image.pixelColor(QPoint(11, 27));
        EXPECT_NEAR(stripe.hueF(), MirnPalette::rowAlert.resolve(false).hueF(), 0.06);
        EXPECT_GT(stripe.saturationF(), 0.2);
    }
}

// The day column hands a fixed time's meeting to its card: the dentist kept over "Retro" is drawn with
// the meeting named on it, the plain card beside it with none.
TEST(DayColumn, ACardOfAFixedTimeOverAMeetingNamesTheMeeting)
{
    const platform::Calendar calendar(QTimeZone(QByteArray("Europe/Berlin")));
    const platform::Date day = calendar.startOfDay(platform::Date::fromTimeIntervalSince1970(1741219200));
    CalendarEventSnapshot retro;
    retro.title = QStringLiteral("Retro");
    retro.startDateValue = day + 10 * 3600.0;
    retro.endDateValue = day + 11 * 3600.0;
    DayColumn column(0, day);
    column.setEvents({retro});
    DayColumnInputs inputs;
    inputs.now = day + 8 * 3600.0;
    inputs.isToday = true;
    const ScheduledBlockRef dentist = ScheduledBlock::make(QStringLiteral("dentist"), day + 10 * 3600.0, SchedulingState::suggested, 3600.0, 1.0);
    dentist->isAppointment = true;
    dentist->conflictingEventName = QStringLiteral("Retro");
    inputs.source = {dentist, ScheduledBlock::make(QStringLiteral("email"), day + 13 * 3600.0, SchedulingState::suggested, 3600.0, 1.0)};
    DayLayoutCache cache;
    column.prepare(inputs, cache, calendar);
    ASSERT_EQ(column.cardInputs().size(), 2u);
    std::vector<QString> conflicts;
    for (const TaskBlockPainter::Input& input : column.cardInputs())
        conflicts.push_back(input.conflictText);
    std::sort(conflicts.begin(), conflicts.end());
    EXPECT_EQ(conflicts, (std::vector<QString>{QString(), QStringLiteral("Over Retro")}));
    for (std::size_t i = 0; i < column.cardInputs().size(); ++i)
        EXPECT_EQ(column.cardLayouts()[i].conflictMark.has_value(), !column.cardInputs()[i].conflictText.isEmpty());
}

// An event block is drawn in fewer fills than a card, a tint over it and a stroked border, and looks
// the same: the same pixels (to rounding) over a coloured paper, light and dark, off its outline.
TEST(EventBlockPainter, OneFillAndARingDrawWhatTheLayeredFillsAndTheStrokeDrew)
{
    CalendarEventSnapshot event;
    event.title = QStringLiteral("Design review");
    event.startDateValue = platform::Date::fromTimeIntervalSince1970(0);
    event.endDateValue = event.startDateValue + 45 * 60.0;
    event.calendarColor = CalendarEventSnapshot::ColorComponents{0.84, 0.33, 0.23, 1.0};
    const EventBlockPainter::Layout layout = EventBlockPainter::layout(event, QRectF(10.3, 12.6, 150.4, 57.2), false);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        auto canvas = [] {
            QImage image(180, 90, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(0x9C, 0xB8, 0x6A));
            return image;
        };
        QImage drawn = canvas();
        {
            QPainter painter(&drawn);
            EventBlockPainter::paint(painter, layout, dark);
        }
        QImage layered = canvas();
        {
            QPainter painter(&layered);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(layout.frame, layout.radius, layout.radius);
            painter.fillPath(shape, withOpacity(MirnPalette::card.resolve(dark), 0.7));
            painter.fillPath(shape, withOpacity(layout.eventColor, 0.028));
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(layout.eventColor, 0.38));
            painter.drawRoundedRect(layout.bar, layout.bar.width() / 2, layout.bar.width() / 2);
            for (size_t i = 0; i < layout.runs.size(); ++i) {
                painter.setPen(i < layout.titleRuns ? withOpacity(MirnPalette::ink.resolve(dark), 0.84)
                                                    : MirnPalette::inkMuted.resolve(dark));
                painter.setFont(layout.runs[i].font);
                painter.drawStaticText(layout.runs[i].rect.topLeft(), layout.runs[i].shaped);
            }
            QPen pen(withOpacity(MirnPalette::blockBorder.resolve(dark), 0.5), 0.6);
            pen.setCapStyle(Qt::FlatCap);
            pen.setJoinStyle(Qt::MiterJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            QPainterPath border;
            border.addRoundedRect(layout.frame.adjusted(0.3, 0.3, -0.3, -0.3), layout.radius - 0.3, layout.radius - 0.3);
            painter.drawPath(border);
        }
        // Pixels the outline passes through blend their partial cover once now instead of once a fill;
        // every other pixel, inside the block (text and bar included) or outside it, is compared.
        QPainterPath inside;
        inside.addRoundedRect(layout.frame.adjusted(1.5, 1.5, -1.5, -1.5), layout.radius - 1.5, layout.radius - 1.5);
        QPainterPath around;
        around.addRoundedRect(layout.frame.adjusted(-1.5, -1.5, 1.5, 1.5), layout.radius + 1.5, layout.radius + 1.5);
        int worst = 0;
        int compared = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QPointF centre(x + 0.5, y + 0.5);
                if (!inside.contains(centre) && around.contains(centre))
                    continue;
                ++compared;
                const QRgb a = drawn.pixel(x, y);
                const QRgb b = layered.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        }
        EXPECT_GT(compared, 180 * 90 - 2 * (150 + 58) * 3 - 100);
        EXPECT_LE(worst, 2);
    }
}

// Blocks drawn again and again lay their outlines from kept pictures: every pixel matches what the
// fills draw (to rounding) at any place within a pixel, at either scale, light and dark, and a picture
// made for one block is never laid for another of the same size.
TEST(WeekPainters, BlocksLaidFromKeptOutlinesLookAsTheFillsDrawThem)
{
    CalendarEventSnapshot event;
    event.title = QStringLiteral("Design review");
    event.startDateValue = platform::Date::fromTimeIntervalSince1970(0);
    event.endDateValue = event.startDateValue + 45 * 60.0;
    event.calendarColor = CalendarEventSnapshot::ColorComponents{0.84, 0.33, 0.23, 1.0};
    CalendarEventSnapshot plain = event;
    plain.calendarColor.reset();
    TaskBlockPainter::Input card;
    card.title = QStringLiteral("Write the report");
    card.timeText = QStringLiteral("9 - 10am");
    card.listColor = QColor(0x3A, 0x7B, 0xD5);
    TaskBlockPainter::Input lit = card;
    lit.isSliceHovered = true;
    TaskBlockPainter::Input compact = card;
    compact.isCompact = true;

    // Places within a pixel, a row each; the last row has the first one's place, whole pixels away.
    const QPointF places[] = {{10.3, 12.6}, {4, 7}, {7.75, 3.125}, {0.5, 0.5}, {10.3, 12.6}};
    const auto drawAll = [&](QPainter& painter, bool dark) {
        for (size_t row = 0; row < std::size(places); ++row) {
            const QPointF base = places[row] + QPointF(0, 95.0 * static_cast<double>(row));
            EventBlockPainter::paint(painter, EventBlockPainter::layout(event, QRectF(base, QSizeF(120.4, 57.2)), false), dark);
            EventBlockPainter::paint(painter, EventBlockPainter::layout(plain, QRectF(base + QPointF(130, 0), QSizeF(120.4, 57.2)), false), dark);
            EventBlockPainter::paint(painter, EventBlockPainter::layout(event, QRectF(base + QPointF(260, 0), QSizeF(40.2, 20)), true), dark);
            const QRectF frame(base + QPointF(0, 60), QSizeF(120.4, 26.5));
            TaskBlockPainter::paint(painter, card, TaskBlockPainter::layout(card, frame), dark);
            TaskBlockPainter::paint(painter, lit, TaskBlockPainter::layout(lit, frame.translated(130, 0)), dark);
            TaskBlockPainter::paint(painter, compact, TaskBlockPainter::layout(compact, frame.translated(260, 0)), dark);
        }
    };
    for (const double dpr : {1.0, 2.0}) {
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(dpr * 10 + dark);
            auto canvas = [dpr] {
                QImage image(QSize(320, 480) * dpr, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(dpr);
                image.fill(QColor(0x9C, 0xB8, 0x6A));
                return image;
            };
            // Drawn twice, so the second time every outline comes from a picture; through a viewport
            // moved as a widget's painter is when it is rendered into another picture.
            const auto moved = [dpr](QPainter& painter) {
                painter.setViewport(QRect(QPoint(3, 2), QSize(320, 480) * dpr));
                painter.setWindow(QRect(QPoint(0, 0), QSize(320, 480) * dpr));
            };
            QImage laid = canvas();
            for (int round = 0; round < 2; ++round) {
                laid = canvas();
                QPainter painter(&laid);
                moved(painter);
                drawAll(painter, dark);
            }
            // A painter scaled a hair off the device's scale draws every fill itself.
            QImage filled = canvas();
            {
                QPainter painter(&filled);
                moved(painter);
                painter.scale(1 + 1e-9, 1 + 1e-9);
                drawAll(painter, dark);
            }
            int worst = 0;
            for (int y = 0; y < laid.height(); ++y) {
                for (int x = 0; x < laid.width(); ++x) {
                    const QRgb a = laid.pixel(x, y);
                    const QRgb b = filled.pixel(x, y);
                    worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                      std::abs(qBlue(a) - qBlue(b))});
                }
            }
            // A partly covered edge pixel of a see-through fill is kept premultiplied in 8 bits in the
            // picture, so it rounds once more than a fill straight onto the page.
            EXPECT_LE(worst, 4);
        }
    }
}

// A crowd band and a fill running the whole day tall are drawn in pieces (a strip of rows copied
// between the band's rounded ends, fills in bands of rows): each looks as the shapes filled whole, at
// any place within a pixel and at either scale, and rows outside what is shown are left as they were.
TEST(WeekPainters, TallBandsDrawnInPiecesLookAsWholeFills)
{
    struct Case {
        double scale;
        QPointF origin;
        bool dark;
        QRectF shown;  // empty: all of it
    };
    const Case cases[] = {
        {1, {0, 0}, false, {}},
        {1, {0.3, 0.7}, false, {}},
        {2, {0.25, 0.6}, true, {}},
        {1.5, {0.5, 0.15}, false, {}},
        {1, {0.4, 0.35}, false, {0, 300.2, 200, 400.5}},
    };
    const QRectF band(4.6, 10.3, 150.2, 1400.4);
    const QRectF rule(2.25, 5.5, 0.75, 1410);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " origin " << c.origin.x() << "," << c.origin.y());
        const QColor paper = MirnPalette::paper.resolve(c.dark);
        const QColor ruleColour = withOpacity(MirnPalette::slipBorder.resolve(c.dark), 0.6);
        const QSize size(static_cast<int>(170 * c.scale), static_cast<int>(1430 * c.scale));
        QImage pieces(size, QImage::Format_RGB32);
        QImage whole(size, QImage::Format_RGB32);
        for (QImage* image : {&pieces, &whole}) {
            image->fill(paper);
            image->setDevicePixelRatio(c.scale);
        }
        {
            QPainter painter(&pieces);
            painter.translate(c.origin);
            // The grid clips its painter to the rows in view and tells the band which they are.
            if (!c.shown.isEmpty())
                painter.setClipRect(c.shown);
            EventBlockPainter::paintCrowd(painter, band, c.dark, c.shown);
            fillInRowBands(painter, rule, ruleColour);
        }
        {
            QPainter painter(&whole);
            painter.translate(c.origin);
            if (!c.shown.isEmpty())
                painter.setClipRect(c.shown);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(band, 7, 7);
            painter.fillPath(shape, withOpacity(MirnPalette::card.resolve(c.dark), 0.9));
            painter.fillPath(shape, withOpacity(MirnPalette::ink.resolve(c.dark), 0.05));
            QPainterPath ring = shape;
            ring.addRoundedRect(band.adjusted(0.6, 0.6, -0.6, -0.6), 6.4, 6.4);
            ring.setFillRule(Qt::OddEvenFill);
            painter.fillPath(ring, withOpacity(MirnPalette::blockBorder.resolve(c.dark), 0.5));
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.fillRect(rule, ruleColour);
        }
        int worst = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = pieces.pixel(x, y);
                const QRgb b = whole.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        }
        // The card and its ink are blended once instead of twice: a step of rounding.
        EXPECT_LE(worst, 2);
        // The band is drawn at all (its middle differs from the paper), and nothing outside what is shown.
        const QPoint middle = QPointF((c.origin + QPointF(80, c.shown.isEmpty() ? 700 : 500)) * c.scale).toPoint();
        EXPECT_NE(pieces.pixel(middle), paper.rgb());
        if (!c.shown.isEmpty()) {
            const int below = static_cast<int>((c.origin.y() + c.shown.bottom()) * c.scale) + 2;
            EXPECT_EQ(pieces.pixel(middle.x(), below), paper.rgb());
        }
    }
}

}  // namespace
}  // namespace mirn
