#include "KitTestSupport.h"

#include "ui/kit/MirnFaces.h"
#include "ui/kit/Motion.h"
#include "ui/kit/RollingText.h"
#include "ui/kit/Tokens.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace mirn {
namespace {

using test::SteppedClock;

// The spring's closed form against a fine numerical integration of x'' = -ω²x - 2ζωx'.
TEST(SpringTest, ClosedFormFollowsTheSpringEquation)
{
    for (const SpringCurve spring : {SpringCurve{0.35, 0.85}, SpringCurve{0.21, 0.82}, SpringCurve{0.5, 1.0}, SpringCurve{0.4, 1.6}}) {
        const double omega = 2 * M_PI / spring.response;
        double x = 1;  // from 1 towards 0
        double v = 0;
        const double dt = 1e-5;
        for (int step = 1; step <= 30000; ++step) {
            const double a = -omega * omega * x - 2 * spring.dampingFraction * omega * v;
            v += a * dt;
            x += v * dt;
            if (step % 5000 == 0) {
                const SpringState exact = stepSpring(spring, 1, 0, 0, step * dt);
                EXPECT_NEAR(exact.position, x, 2e-3) << spring.response << " " << spring.dampingFraction << " t=" << step * dt;
                EXPECT_NEAR(exact.velocity, v, 2e-2);
            }
        }
    }
}

TEST(SpringTest, AValueSteppedFrameByFrameComesToRest)
{
    SteppedClock clock;
    MotionValue value(0);
    int finished = 0;
    QObject::connect(&value, &MotionValue::finished, [&finished] { ++finished; });
    value.animateTo(100, MirnMotion::spring());
    EXPECT_EQ(value.value(), 0);  // nothing moves until time does

    clock.advance(1.0 / 60);
    EXPECT_GT(value.value(), 0);
    EXPECT_LT(value.value(), 20);
    // Damping 0.85 overshoots a little before it settles.
    double highest = 0;
    for (int frame = 0; frame < 30; ++frame) {
        clock.advance(1.0 / 60);
        highest = std::max(highest, value.value());
    }
    EXPECT_GT(highest, 100);
    EXPECT_LT(highest, 102);
    clock.advance(2);
    EXPECT_FALSE(value.isAnimating());
    EXPECT_EQ(value.value(), 100);
    EXPECT_EQ(finished, 1);
}

TEST(SpringTest, RetargetingKeepsTheVelocity)
{
    SteppedClock clock;
    MotionValue value(0);
    value.animateTo(100, MirnMotion::spring());
    clock.advance(0.1);
    const double before = value.value();
    value.animateTo(200, MirnMotion::spring());
    clock.advance(1.0 / 60);
    // Still moving forwards at speed, not starting from rest.
    EXPECT_GT(value.value() - before, 3);
}

TEST(TimedCurveTest, EasesOverItsDurationAfterItsDelay)
{
    EXPECT_DOUBLE_EQ(easedProgress(TimedCurve::Ease::linear, 0.5), 0.5);
    EXPECT_GT(easedProgress(TimedCurve::Ease::easeOut, 0.5), 0.6);
    EXPECT_LT(easedProgress(TimedCurve::Ease::easeIn, 0.5), 0.4);
    EXPECT_NEAR(easedProgress(TimedCurve::Ease::easeInOut, 0.5), 0.5, 0.01);

    SteppedClock clock;
    MotionValue value(0);
    value.animateTo(1, MirnMotion::quick().delayed(0.1));
    clock.advance(0.1);
    EXPECT_EQ(value.value(), 0);
    clock.advance(0.06);
    EXPECT_GT(value.value(), 0.5);
    EXPECT_LT(value.value(), 1);
    clock.advance(0.07);
    EXPECT_EQ(value.value(), 1);
    EXPECT_FALSE(value.isAnimating());
}

TEST(MotionTokensTest, AsTheDesignGivesThem)
{
    EXPECT_EQ(MirnMotion::spring(), Animation::spring(0.35, 0.85));
    EXPECT_EQ(MirnMotion::rowSpring(), Animation::spring(0.28, 0.82));
    EXPECT_EQ(MirnMotion::quick(), Animation::timed(TimedCurve::Ease::easeOut, 0.12));
    EXPECT_EQ(MirnMotion::gentle(), Animation::timed(TimedCurve::Ease::easeInOut, 0.25));
    EXPECT_EQ(MirnMotion::standard(), MirnMotion::gentle());

    MirnMotion::setReduceMotionPreference(true);
    EXPECT_TRUE(MirnMotion::reduceMotion());
    MirnMotion::setReduceMotionPreference(false);
    EXPECT_FALSE(MirnMotion::reduceMotion());
    MirnMotion::setReduceMotionPreference(std::nullopt);
}

TEST(FadeTest, AFadeOutEndsHiddenOnlyOnceItsTimeHasPassed)
{
    SteppedClock clock;
    QWidget widget;
    widget.show();
    bool done = false;
    fadeOut(&widget, 200, [&done] { done = true; });
    clock.advance(0.1);
    EXPECT_TRUE(widget.isVisible());
    EXPECT_FALSE(done);
    // Fading in again meanwhile cancels the fade-out.
    fadeIn(&widget, 200);
    clock.advance(0.5);
    EXPECT_TRUE(widget.isVisible());
    EXPECT_FALSE(done);
    fadeOut(&widget, 200, [&done] { done = true; });
    clock.advance(0.25);
    EXPECT_FALSE(widget.isVisible());
    EXPECT_TRUE(done);
}

// A widget that fills itself with one colour and counts its paints.
class CountedSwatch : public QWidget
{
public:
    using QWidget::QWidget;
    QColor colour = Qt::black;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), colour);
    }
};

// A fade draws the widget once and then only its picture at the fading opacity, so a large screen
// fading in costs one drawing rather than one per frame; once the fade lands the live widget shows,
// with what changed meanwhile.
TEST(FadeTest, AFadeDrawsTheWidgetOnceAndTheLiveWidgetWhenItLands)
{
    SteppedClock clock;
    QWidget screen;
    screen.resize(40, 40);
    auto* swatch = new CountedSwatch(&screen);
    swatch->setGeometry(10, 10, 20, 20);
    swatch->hide();
    const auto frame = [&screen] {
        QImage image(screen.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        screen.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image.pixelColor(20, 20);
    };

    fadeIn(swatch, 200);
    clock.advance(0.08);
    const QColor early = frame();
    clock.advance(0.04);
    const QColor later = frame();
    EXPECT_EQ(swatch->paints, 1);
    EXPECT_LT(early.red(), 255);
    EXPECT_GT(early.red(), later.red());
    EXPECT_GT(later.red(), 0);

    swatch->colour = Qt::red;
    swatch->update();
    clock.advance(0.5);
    EXPECT_EQ(swatch->graphicsEffect(), nullptr);
    EXPECT_EQ(frame(), QColor(Qt::red));
}


// A page far longer than its window (a thousand list rows, say) fades with a picture of the part
// inside the window only: the rows below the window's edge are not drawn, and what shows is the
// page's own part at its place.
TEST(FadeTest, AFadeDrawsOnlyThePartOfAPageInsideItsWindow)
{
    SteppedClock clock;
    QWidget screen;
    screen.resize(40, 40);
    auto* page = new QWidget(&screen);
    page->setGeometry(0, -20, 40, 400);
    auto* top = new CountedSwatch(page);
    top->colour = Qt::red;
    top->setGeometry(0, 20, 40, 20);
    auto* below = new CountedSwatch(page);
    below->colour = Qt::blue;
    below->setGeometry(0, 300, 40, 20);
    page->hide();

    fadeIn(page, 200);
    clock.advance(0.1);
    QImage image(screen.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    screen.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(top->paints, 1);
    EXPECT_EQ(below->paints, 0);
    const QColor inTop = image.pixelColor(20, 10);
    EXPECT_LT(inTop.green(), 255);
    EXPECT_EQ(inTop.red(), 255);
    EXPECT_EQ(image.pixelColor(20, 30), QColor(Qt::white));
}

// A fade draws into the memory an earlier fade left, which is larger than the widget and still holds
// that fade's picture: only the widget's own picture shows, and two fades at once keep a picture each.
TEST(FadeTest, FadesAtOnceEachShowTheirOwnPictureInMemoryAnEarlierFadeLeft)
{
    SteppedClock clock;
    QWidget screen;
    screen.resize(60, 40);
    auto* earlier = new CountedSwatch(&screen);
    earlier->colour = Qt::green;
    earlier->setGeometry(0, 0, 60, 40);
    earlier->hide();
    fadeIn(earlier, 200);
    const auto frame = [&screen] {
        QImage image(screen.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        screen.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    clock.advance(0.1);
    (void)frame();
    clock.advance(0.5);
    ASSERT_EQ(earlier->graphicsEffect(), nullptr);
    delete earlier;

    auto* red = new CountedSwatch(&screen);
    red->colour = Qt::red;
    red->setGeometry(5, 10, 20, 20);
    red->hide();
    auto* blue = new CountedSwatch(&screen);
    blue->colour = Qt::blue;
    blue->setGeometry(35, 10, 20, 20);
    blue->hide();
    fadeIn(red, 200);
    fadeIn(blue, 200);
    clock.advance(0.1);
    for (int step = 0; step < 2; ++step) {
        const QImage image = frame();
        const QColor inRed = image.pixelColor(15, 20);
        const QColor inBlue = image.pixelColor(45, 20);
        EXPECT_GT(inRed.red(), inRed.blue()) << step;
        EXPECT_LT(inRed.green(), 255) << step;
        EXPECT_GT(inBlue.blue(), inBlue.red()) << step;
        // Around the widgets the screen stays as it was: nothing of the earlier green picture.
        EXPECT_EQ(image.pixelColor(30, 20), QColor(Qt::white)) << step;
        EXPECT_EQ(image.pixelColor(2, 35), QColor(Qt::white)) << step;
        clock.advance(0.04);
    }
    EXPECT_EQ(red->paints, 1);
    EXPECT_EQ(blue->paints, 1);
}

// The picture of a figure drawn by the roll at rest, left-aligned, in black on white.
QImage rollingFigure(const QString& text, bool tabular, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    RollingText::paintRoll(painter, QRectF(QPointF(0, 0), QSizeF(size)), Qt::AlignLeft | Qt::AlignVCenter, MirnFont::sans(16),
                           Qt::black, QString(), text, 1, false, false, tabular);
    return image;
}

// With tabular digits a counting figure keeps its width and the letters after its digits keep their
// places: the "m" of "1h 11m" stands where the "m" of "1h 48m" does. Without them the faces' own
// figures are of unequal width, which is what makes a counting figure jitter.
TEST(RollingTextTest, TabularDigitsKeepAFigureAndItsLettersInPlace)
{
    MirnFaces::registerInstalledFaces();
    const QFont font = MirnFont::sans(16);
    RollingText a(QStringLiteral("1h 11m"), MirnPalette::ink, font);
    RollingText b(QStringLiteral("1h 48m"), MirnPalette::ink, font);
    ASSERT_NE(a.sizeHint().width(), b.sizeHint().width()) << "the face's own figures are proportional";
    a.setTabularDigits(true);
    b.setTabularDigits(true);
    EXPECT_EQ(a.sizeHint().width(), b.sizeHint().width());

    const QSize size(b.sizeHint().width() + 4, b.sizeHint().height());
    const QImage ones = rollingFigure(QStringLiteral("1h 11m"), true, size);
    const QImage others = rollingFigure(QStringLiteral("1h 48m"), true, size);
    // The last letter: from the right edge of the digits' cells on, both pictures agree.
    const int letters = static_cast<int>(std::floor(tabularTextWidth(QFontMetricsF(font), QStringLiteral("1h 11"))));
    EXPECT_EQ(ones.copy(letters, 0, size.width() - letters, size.height()), others.copy(letters, 0, size.width() - letters, size.height()));
    EXPECT_NE(ones, others);

    // Tracking closes up the digits' cells as it does the letters: six characters 2 px closer each.
    QFont tracked = font;
    tracked.setLetterSpacing(QFont::AbsoluteSpacing, -2);
    RollingText close(QStringLiteral("1h 48m"), MirnPalette::ink, tracked);
    close.setTabularDigits(true);
    EXPECT_NEAR(b.sizeHint().width() - close.sizeHint().width(), 12, 1);
}

}  // namespace
}  // namespace mirn
