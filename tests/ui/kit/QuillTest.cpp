/*
 * Checks the quill animations as functions of time: a block that dries off, arrives or settles, an
 * outline that writes itself and fades, and text written or unwritten glyph by glyph. The schedule
 * checks pass in a moment and compare numbers, so they wait for no real time. The drawing checks
 * paint one such moment into an image and sample its pixels. Setting MIRN_SCREENSHOTS to a folder
 * also saves the light and dark images there.
 */
#include "KitTestSupport.h"
#include "ui/kit/MirnFaces.h"
#include "ui/kit/QuillEffects.h"
#include "ui/kit/QuietQuillText.h"
#include "ui/kit/Tokens.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QPainterPath>

namespace mirn {
namespace {

TEST(QuillBlockEffectTest, SchedulesOfTheThreeRoles)
{
    // Dry-off: fully visible for 0.3718 s past its delay, gone 0.65 s later.
    const QuillRole dry = QuillRole::dryingOff(0);
    // 0.37 is just inside the hold, and 1.0218 is 0.3718 + 0.65, the exact end, so the opacity
    // must be zero there and not merely close to it.
    EXPECT_EQ(QuillBlockEffect::frame(dry, 0.37).opacity, 1.0);
    EXPECT_LT(QuillBlockEffect::frame(dry, 0.6).opacity, 1.0);
    EXPECT_EQ(QuillBlockEffect::frame(dry, 1.0218).opacity, 0.0);
    EXPECT_EQ(QuillBlockEffect::frame(dry, 0.6).scale, 1.0);

    // Materializing: invisible and raised at first, opaque at 0.52 s, flat at 0.9 s.
    for (const bool hero : {false, true}) {
        const QuillRole arrive = QuillRole::materializing(0, hero);
        const QuillFrame first = QuillBlockEffect::frame(arrive, 0);
        EXPECT_EQ(first.opacity, 0.0);
        EXPECT_DOUBLE_EQ(first.scale, 1.02);
        EXPECT_DOUBLE_EQ(first.shadowBlur(), 6.0);
        EXPECT_DOUBLE_EQ(first.shadowOffset(), 3.0);
        EXPECT_NEAR(first.shadowOpacity(), 0.1, 1e-12);
        EXPECT_EQ(QuillBlockEffect::frame(arrive, 0.52).opacity, 1.0);
        // The way down overshoots: 0.765 is two thirds of the way from 0.495 to 0.9, and there the
        // scale has dipped to 0.995 while a lift of 1 remains. A plain ease from 1.02 to 1 would
        // fail here.
        const QuillFrame mid = QuillBlockEffect::frame(arrive, 0.765);
        EXPECT_NEAR(mid.scale, 0.995, 1e-9);
        EXPECT_NEAR(mid.lift, 1.0, 1e-9);
        const QuillFrame flat = QuillBlockEffect::frame(arrive, 0.9);
        EXPECT_NEAR(flat.scale, 1.0, 1e-12);
        EXPECT_NEAR(flat.lift, 0.0, 1e-12);
        EXPECT_EQ(QuillBlockEffect::duration(arrive), 0.9);
    }
    EXPECT_EQ(QuillBlockEffect::frame(QuillRole::materializing(0.3, true), 0.5),
              QuillBlockEffect::frame(QuillRole::materializing(0.3, false), 0.5));
    // Drag settle: raised until 0.495 s.
    EXPECT_DOUBLE_EQ(QuillBlockEffect::frame(QuillRole::dragSettle(), 0.49).scale, 1.02);
    EXPECT_NEAR(QuillBlockEffect::frame(QuillRole::dragSettle(), 0.9).lift, 0.0, 1e-12);
}

TEST(QuillBlockEffectTest, ANewDelayKeepsTheRunningEffectAndANewKindRestarts)
{
    QuillBlockEffect effect;
    EXPECT_EQ(effect.frameAt(5), QuillFrame{});
    effect.setRole(QuillRole::dryingOff(0.1), 10);
    // Same kind, so the effect keeps its start at 10 and its delay of 0.1, and ends at 10 + 0.1 +
    // 1.0218. Had the delay become 0.4, the fade would last until 1.4218 s after the start and the
    // block would still be visible at the moment checked.
    effect.setRole(QuillRole::dryingOff(0.4), 10.2);
    EXPECT_EQ(effect.role()->delay, 0.1);
    EXPECT_EQ(effect.frameAt(10 + 1.1218).opacity, 0.0);

    effect.setRole(QuillRole::materializing(0, false), 20);
    // Another kind starts afresh at 20.6, fully raised, although the arrival before it was 0.6 s
    // in and already coming down. With 0.9 s to run, it is still going at 21.0 and over at 21.6.
    effect.setRole(QuillRole::dragSettle(), 20.6);
    EXPECT_DOUBLE_EQ(effect.frameAt(20.6).scale, 1.02);
    EXPECT_DOUBLE_EQ(effect.frameAt(20.6).lift, 3.0);
    EXPECT_TRUE(effect.isRunning(21.0));
    EXPECT_FALSE(effect.isRunning(21.6));
    effect.setRole(std::nullopt, 22);
    EXPECT_EQ(effect.frameAt(22), QuillFrame{});
}

TEST(QuillBlockEffectTest, DrawsARaisedBlockWithItsShadow)
{
    for (const bool dark : {false, true}) {
        const QColor paper = MirnPalette::columnPaper.resolve(dark);
        QImage image(QSize(160, 80), QImage::Format_ARGB32_Premultiplied);
        image.fill(paper);
        QPainter painter(&image);
        const QRectF block(20, 14, 120, 44);
        QPainterPath shape;
        shape.addRoundedRect(block, 8, 8);
        // At 0.52 s the block is already opaque, while its descent, begun at 0.495 s, has hardly
        // lowered it, so both its own colour and its shadow can be sampled.
        const QuillFrame frame = QuillBlockEffect::frame(QuillRole::materializing(0, false), 0.52);
        QuillBlockEffect::paint(painter, block, shape, frame, [&](QPainter& p) {
            p.fillPath(shape, MirnPalette::blockPaper.resolve(dark));
            p.setPen(MirnPalette::blockBorder.resolve(dark));
            p.drawPath(shape);
        });
        painter.end();
        // Opaque and still raised: the block's paper inside, a shadow just below its bottom edge.
        EXPECT_TRUE(test::near(image.pixelColor(80, 36), MirnPalette::blockPaper.resolve(dark)));
        // The block ends at y = 14 + 44 = 58, so this pixel lies 4 below it, on paper that the
        // shadow darkens.
        const QColor below = image.pixelColor(80, 62);
        EXPECT_LT(below.red() + below.green() + below.blue(), paper.red() + paper.green() + paper.blue());
        const QString folder = qEnvironmentVariable("MIRN_SCREENSHOTS");
        if (!folder.isEmpty() && QDir().mkpath(folder))
            image.save(folder + QStringLiteral("/kit-QuillBlock-raised-%1.png").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
}

TEST(QuietQuillOutlineTest, WritesRestsAndFades)
{
    // Writing ends at 0.62 s, the outline then rests at an opacity of 0.55, and by 1.41 s it is
    // gone. The drawing below uses 0.7 s, when it is complete and at rest.
    EXPECT_EQ(QuietQuillOutline::progress(0), 0.0);
    EXPECT_EQ(QuietQuillOutline::progress(0.62), 1.0);
    EXPECT_NEAR(QuietQuillOutline::opacity(0.7), 0.55, 1e-12);
    EXPECT_NEAR(QuietQuillOutline::opacity(1.408), 0.0, 1e-6);
    EXPECT_EQ(QuietQuillOutline::opacity(1.41), 0.0);

    for (const bool dark : {false, true}) {
        QImage image(QSize(120, 60), QImage::Format_ARGB32_Premultiplied);
        image.fill(MirnPalette::paper.resolve(dark));
        QPainter painter(&image);
        const QColor ink = MirnPalette::quillInk.resolve(dark);
        QuietQuillOutline::paint(painter, QRectF(10, 10, 100, 40), 6, 0.7, ink);
        painter.end();
        // The left edge's middle is on the outline; the inside stays paper.
        EXPECT_FALSE(test::near(image.pixelColor(10, 30), MirnPalette::paper.resolve(dark), 8));
        EXPECT_TRUE(test::near(image.pixelColor(60, 30), MirnPalette::paper.resolve(dark)));
        const QString folder = qEnvironmentVariable("MIRN_SCREENSHOTS");
        if (!folder.isEmpty() && QDir().mkpath(folder))
            image.save(folder + QStringLiteral("/kit-QuietQuillOutline-%1.png").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
}

TEST(QuietQuillTextTest, TimingAndSliceLooks)
{
    const QuillTextMode write = QuillTextMode::write(0);
    const QuillTextMode unwrite = QuillTextMode::unwriting();
    // The duration is one glyph's time plus the wait before the last start. Writing takes 0.42 s a
    // glyph with starts 0.016 s apart, and the wait stops growing after 23 steps: 23 × 0.016 +
    // 0.42 = 0.788. Unwriting follows the same pattern: 23 × 0.014 + 0.34 = 0.662.
    EXPECT_DOUBLE_EQ(QuietQuillText::animationDuration(write, 0), 0.42);
    EXPECT_NEAR(QuietQuillText::animationDuration(write, 40), 0.788, 1e-12);
    EXPECT_NEAR(QuietQuillText::animationDuration(unwrite, 40), 0.662, 1e-12);

    // A 40-glyph text written: glyph 22 starts at 0.352 s, 23 to 39 all at 0.368 s; all drawn at the end.
    const double total = 0.788;
    // sliceLook takes progress through the whole run, from 0 to 1, so seconds are divided by the
    // total duration.
    EXPECT_EQ(QuietQuillText::sliceLook(write, 22, 40, 0.352 / total).visibility, 0.0);
    EXPECT_GT(QuietQuillText::sliceLook(write, 22, 40, 0.36 / total).visibility, 0.0);
    EXPECT_EQ(QuietQuillText::sliceLook(write, 39, 40, 0.368 / total).visibility, 0.0);
    EXPECT_EQ(QuietQuillText::sliceLook(write, 23, 40, 0.37 / total).visibility,
              QuietQuillText::sliceLook(write, 39, 40, 0.37 / total).visibility);
    for (int i : {0, 22, 39}) {
        const QuietQuillText::SliceLook done = QuietQuillText::sliceLook(write, i, 40, 1.0);
        EXPECT_EQ(done.visibility, 1.0);
        EXPECT_EQ(done.drop, 0.0);
        EXPECT_EQ(done.blur, 0.0);
    }
    // Unwritten: the last glyph fades at once, the 24th from the end and all before it start at 0.322 s.
    const double gone = 0.662;
    EXPECT_LT(QuietQuillText::sliceLook(unwrite, 39, 40, 0.05 / gone).visibility, 1.0);
    // Unwriting starts from the end: glyph 16 is 23 places before the last one, 39, and so waits
    // the full 0.322 s, as glyph 0 does.
    EXPECT_EQ(QuietQuillText::sliceLook(unwrite, 16, 40, 0.32 / gone).visibility, 1.0);
    EXPECT_EQ(QuietQuillText::sliceLook(unwrite, 0, 40, 0.32 / gone).visibility, 1.0);
    EXPECT_EQ(QuietQuillText::sliceLook(unwrite, 0, 40, 1.0).visibility, 0.0);
    // Drop and blur follow visibility: they shrink from 2.5 and 1.2 to 0 in step with the glyph's
    // appearance.
    const QuietQuillText::SliceLook half = QuietQuillText::sliceLook(write, 0, 1, 0.5);
    EXPECT_NEAR(half.drop, 2.5 * (1 - half.visibility), 1e-12);
    EXPECT_NEAR(half.blur, 1.2 * (1 - half.visibility), 1e-12);
}

TEST(QuietQuillTextTest, OneGlyphWrittenAfterADelayAndDrawnFromCachedImages)
{
    MirnFaces::registerInstalledFaces();
    const QFont font = MirnFont::sans(15);
    QuietQuillText one(QStringLiteral("A"), font, QuillTextMode::write(0.3), 1, 200);
    // A single glyph has no stagger, so its run goes from the delay, 0.3, to 0.3 + 0.42 = 0.72.
    EXPECT_EQ(one.progressAt(0.3), 0.0);
    EXPECT_EQ(one.progressAt(0.72), 1.0);
    EXPECT_EQ(QuietQuillText(QString(), font, QuillTextMode::write(0), 1, 200).sliceCount(), 0);

    // Two lines of text run through as one sequence, and past the line limit it is cut short.
    QuietQuillText wrapped(QStringLiteral("Write the quarterly letter to the garden club"), font, QuillTextMode::write(0), 2, 160);
    EXPECT_GT(wrapped.size().height(), QFontMetricsF(font).height() * 1.5);
    QuietQuillText limited(QStringLiteral("Write the quarterly letter to the garden club"), font, QuillTextMode::write(0), 1, 160);
    EXPECT_LT(limited.sliceCount(), wrapped.sliceCount());

    for (const bool dark : {false, true}) {
        QImage image(QSize(180, 50), QImage::Format_ARGB32_Premultiplied);
        image.fill(MirnPalette::paper.resolve(dark));
        QPainter painter(&image);
        const QColor ink = MirnPalette::ink.resolve(dark);
        wrapped.paint(painter, QPointF(10, 5), ink, 0.6);
        painter.end();
        // Some glyph ink is on the page, and the last glyphs are not yet.
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += test::near(image.pixelColor(x, y), MirnPalette::paper.resolve(dark), 30) ? 0 : 1;
        EXPECT_GT(inked, 20);
        const QString folder = qEnvironmentVariable("MIRN_SCREENSHOTS");
        if (!folder.isEmpty() && QDir().mkpath(folder))
            image.save(folder + QStringLiteral("/kit-QuietQuillText-%1.png").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
    // Frames reuse the glyph images: painting the same moment again makes none.
    const int made = wrapped.cachedImageCount();
    QImage again(QSize(180, 50), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&again);
    // Ink, progress and position are those of the loop's dark pass, so the images that pass needed
    // have already been made.
    wrapped.paint(painter, QPointF(10, 5), MirnPalette::ink.resolve(true), 0.6);
    EXPECT_EQ(wrapped.cachedImageCount(), made);
}

// A glyph all but written is drawn as crisp as a written one at its opacity, one halfway is blurred,
// and a written one is sharp: the blur follows the glyph's radius however small it gets.
TEST(QuietQuillTextTest, BlurFollowsTheGlyphDownToSharp)
{
    MirnFaces::registerInstalledFaces();
    const QFont font = MirnFont::sans(15);
    const QuillTextMode mode = QuillTextMode::write(0);
    QuietQuillText stem(QStringLiteral("l"), font, mode, 1, 200);
    // Returns the strongest alpha the stem reaches. Black on a transparent page leaves alpha as
    // the one thing to measure, and blur lowers the peak by spreading the ink.
    const auto peakAlpha = [&stem](double progress) {
        QImage image(QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        stem.paint(painter, QPointF(10, 10), Qt::black, progress);
        painter.end();
        int peak = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                peak = std::max(peak, qAlpha(image.pixel(x, y)));
        return peak;
    };
    // The progress at which the glyph's blur radius is first below a given size.
    const auto progressWithBlurBelow = [&](double radius) {
        // Scans in steps of 0.001 and relies on the blur shrinking as progress grows.
        for (double p = 0; p <= 1.0; p += 0.001) {
            if (QuietQuillText::sliceLook(mode, 0, 1, p).blur < radius)
                return p;
        }
        return 1.0;
    };
    const int written = peakAlpha(1.0);
    // This peak is the divisor below, so the test stops here if the stem is too faint to compare
    // against.
    ASSERT_GT(written, 200);
    struct Case {
        double blurBelow;  // points
        double minShare;   // of the written peak, at the glyph's own opacity
        double maxShare;
    };
    // With a blur of 1.2 × (1 − visibility), a blur below 0.1 means a visibility above about
    // 0.917, and one below 0.7 a visibility above about 0.417. The two small blurs must stay near
    // the sharp peak; the large one must visibly lower it.
    for (const Case c : {Case{0.1, 0.97, 1.01}, Case{0.2, 0.88, 1.01}, Case{0.7, 0.0, 0.92}}) {
        SCOPED_TRACE(c.blurBelow);
        const double p = progressWithBlurBelow(c.blurBelow);
        const double visibility = QuietQuillText::sliceLook(mode, 0, 1, p).visibility;
        // Dividing by the visibility takes out the fade and leaves the loss from blur. With a
        // written peak of 240 and a visibility of 0.9, a sharp glyph would reach 216, a share of
        // 1.
        const double share = peakAlpha(p) / (written * visibility);
        EXPECT_GE(share, c.minShare);
        EXPECT_LE(share, c.maxShare);
    }
}

}  // namespace
}  // namespace mirn
