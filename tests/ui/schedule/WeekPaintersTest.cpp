#include "ui/kit/DeadlineRisk.h"
#include "ui/kit/Tokens.h"
#include "ui/schedule/WeekPainters.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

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

}  // namespace
}  // namespace mirn
