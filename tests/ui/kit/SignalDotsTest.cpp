#include "ui/kit/DeadlineRisk.h"
#include "ui/kit/ThinkingDots.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace mirn {
namespace {

// Dot i's step fires 0.14 + 0.06 i s into a reveal and the dot then waits as long again before it
// eases in over 0.12 s: 0.28, 0.40 and 0.52 s; under reduce motion it starts when its step fires.
TEST(SignalDotsTest, RiskDotsComeInOneAfterAnother)
{
    struct Case {
        int dot;
        double elapsed;
        bool reduced;
        double progress;
    };
    for (const Case& c : {Case{0, 0.279, false, 0.0}, Case{0, 0.40, false, 1.0}, Case{1, 0.399, false, 0.0},
                          Case{1, 0.52, false, 1.0}, Case{2, 0.519, false, 0.0}, Case{2, 0.64, false, 1.0},
                          Case{0, 0.139, true, 0.0}, Case{0, 0.26, true, 1.0}, Case{2, 0.381, true, 1.0}}) {
        SCOPED_TRACE(testing::Message() << "dot " << c.dot << " at " << c.elapsed << (c.reduced ? " reduced" : ""));
        EXPECT_NEAR(DeadlineRiskDots::revealProgress(c.dot, c.elapsed, c.reduced), c.progress, 1e-6);
    }
    const double halfway = DeadlineRiskDots::revealProgress(0, 0.34, false);
    EXPECT_GT(halfway, 0.5) << "eased out";
    EXPECT_LT(halfway, 1.0);
    EXPECT_NEAR(DeadlineRiskDots::revealLength(DeadlineRiskLevel::deadlineRisk, false), 0.64, 1e-9);
    EXPECT_NEAR(DeadlineRiskDots::revealLength(DeadlineRiskLevel::onTrack, true), 0.26, 1e-9);
}

// Painted rows: a dot not yet come in leaves no mark, and only the lit thinking dots are drawn.
TEST(SignalDotsTest, PaintedRowsDrawOnlyWhatIsShown)
{
    QImage image(40, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        DeadlineRiskDots::paintRow(painter, QRectF(0, 0, 40, 10), DeadlineRiskLevel::deadlineRisk, 6, 4, {1, 0, 1}, false);
    }
    EXPECT_NE(image.pixelColor(3, 5), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(13, 5), QColor(Qt::white));
    EXPECT_NE(image.pixelColor(23, 5), QColor(Qt::white));

    image.fill(Qt::white);
    {
        QPainter painter(&image);
        ThinkingDotsWave::paintRow(painter, QRectF(0, 0, 40, 10), 6, 4, Qt::black, ThinkingDotsWave::litDots(1.0));
    }
    EXPECT_EQ(image.pixelColor(3, 5), QColor(Qt::white)) << "at 1.0 s only the third dot is lit";
    EXPECT_EQ(image.pixelColor(13, 5), QColor(Qt::white));
    EXPECT_NE(image.pixelColor(23, 5), QColor(Qt::white));
}

}  // namespace
}  // namespace mirn
