#include "KitTestSupport.h"

#include "ui/kit/EmptyState.h"
#include "ui/kit/InkLabel.h"
#include "ui/kit/Masthead.h"
#include "ui/kit/MirnFaces.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/kit/SurfaceStyles.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace mirn {
namespace {

TEST(ChipLabelTest, CutsLongTitlesAtThirtyOneCharacters)
{
    const QString thirtyTwo(32, u'a');
    EXPECT_EQ(chipLabel(thirtyTwo), thirtyTwo);
    EXPECT_EQ(chipLabel(QString(33, u'a')), QString(31, u'a') + QChar(0x2026));
    const QString spaceAt31 = QString(30, u'b') + QStringLiteral(" cdef");
    EXPECT_EQ(chipLabel(spaceAt31), QString(30, u'b') + QChar(0x2026));
    EXPECT_EQ(chipLabel(QStringLiteral("  Reading \n")), QStringLiteral("Reading"));
    // Characters as read: an emoji is one character and is never split.
    const QString emoji = QString(30, u'c') + QStringLiteral("\U0001F333\U0001F333\U0001F333");
    EXPECT_EQ(chipLabel(emoji), QString(30, u'c') + QStringLiteral("\U0001F333") + QChar(0x2026));
}

TEST(FacesTest, TheInstalledFacesAreRegisteredAndUsed)
{
    // The setup script installs them; on a machine without them the kit falls back and says so.
    const QStringList missing = MirnFaces::registerInstalledFaces();
    ASSERT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(QFontInfo(MirnFont::sans(13)).family(), QStringLiteral("Inter"));
    EXPECT_EQ(QFontInfo(MirnFont::serif(15)).family(), QStringLiteral("EB Garamond"));
    EXPECT_EQ(QFontInfo(MirnFont::didone(40)).family(), QStringLiteral("GFS Didot"));
    EXPECT_EQ(MirnFont::button().pixelSize(), 19);
    EXPECT_EQ(MirnFont::emptyTitle().weight(), QFont::Medium);

    // Tabular figures: every digit takes the same room.
    const QFontMetricsF metrics(MirnFont::sans(20));
    EXPECT_DOUBLE_EQ(tabularTextWidth(metrics, QStringLiteral("11:11")), tabularTextWidth(metrics, QStringLiteral("48:08")));
}

QImage paintedOnPaper(const QSize& size, bool dark, const std::function<void(QPainter&)>& paint)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(MirnPalette::paper.resolve(dark));
    QPainter painter(&image);
    paint(painter);
    return image;
}

TEST(SurfaceStylesTest, CardsAndSheetsDrawTheirSurfaceBorderAndShadow)
{
    for (const bool dark : {false, true}) {
        const QImage card = paintedOnPaper({200, 120}, dark, [dark](QPainter& painter) {
            paintCardStyle(painter, QRectF(20, 20, 160, 80), MirnPalette::card.resolve(dark), Qt::transparent);
        });
        EXPECT_TRUE(test::near(card.pixelColor(100, 60), MirnPalette::card.resolve(dark)));
        // The shadow darkens the paper just under the card, even without a border (black at 6 % is
        // only visible on the light paper).
        if (!dark) {
            const QColor under = card.pixelColor(100, 103);
            EXPECT_LT(under.lightness(), MirnPalette::paper.resolve(dark).lightness());
        }

        for (const MirnPanelSurface surface : {MirnPanelSurface::app, MirnPanelSurface::forest}) {
            const QImage sheet = paintedOnPaper({300, 200}, dark, [dark, surface](QPainter& painter) {
                paintSheetChrome(painter, QRectF(50, 30, 200, 100), 10, surface, dark);
            });
            const Tone fill = surface == MirnPanelSurface::app ? MirnPalette::sheetSurface : MirnPalette::forestPaper;
            EXPECT_TRUE(test::near(sheet.pixelColor(150, 80), fill.resolve(dark)));
            // The far shadow reaches well below the sheet on both surfaces.
            EXPECT_LT(sheet.pixelColor(150, 150).lightness(), MirnPalette::paper.resolve(dark).lightness());
        }
    }
}

// A long rounded rectangle's shadow is blurred small and stretched; drawn, it must be the shadow the
// whole shape blurred would give, along its edges, at its corners and at fractional places.
TEST(SurfaceStylesTest, AStretchedRoundedShadowMatchesTheWholeShapeBlurred)
{
    struct Case {
        QRectF rect;
        qreal corner, ring, radius;
        QPointF offset;
    };
    const Case cases[] = {
        {QRectF(20, 20, 600, 140), 16, 0, 10, QPointF(0, 3)},  // a band's dropped shadow
        {QRectF(20, 20, 600, 140), 16, 6, 4, QPointF(0, 0)},   // its inner shade, a stroked outline
        {QRectF(30.5, 24.25, 333.5, 210.75), 12, 0, 8, QPointF(0, 2)},
        {QRectF(30, 30, 40, 300), 16, 0, 30, QPointF(0, 14)},  // too narrow to shorten across
        {QRectF(30, 30, 60, 50), 16, 0, 10, QPointF(0, 3)},    // too small to shorten at all
    };
    for (const Case& c : cases) {
        QPainterPath outline;
        outline.addRoundedRect(c.rect, c.corner, c.corner);
        QPainterPath whole = outline;
        if (c.ring > 0) {
            QPainterPathStroker stroker;
            stroker.setWidth(c.ring);
            whole = stroker.createStroke(outline);
        }
        const QSize size(700, 400);
        QImage expected(size, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        QImage drawn = expected;
        {
            QPainter painter(&expected);
            paintSoftShadow(painter, whole, QColor(0, 0, 0, 200), c.radius, c.offset);
        }
        {
            QPainter painter(&drawn);
            paintRoundedRectShadow(painter, c.rect, c.corner, c.ring, QColor(0, 0, 0, 200), c.radius, c.offset);
        }
        int worst = 0;
        QPoint at;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const int gap = std::abs(qAlpha(expected.pixel(x, y)) - qAlpha(drawn.pixel(x, y)));
                if (gap > worst) {
                    worst = gap;
                    at = QPoint(x, y);
                }
            }
        EXPECT_LE(worst, 2) << "rect " << c.rect.width() << "x" << c.rect.height() << " ring " << c.ring << " at " << at.x()
                            << "," << at.y();
    }
}

TEST(EmptyStateTest, ButtonOnlyWithTitleAndActionAndTheMessageWraps)
{
    const QIcon none;
    MirnEmptyState titleOnly(none, QStringLiteral("Nothing here"), QStringLiteral("m"), QStringLiteral("Add"));
    EXPECT_EQ(titleOnly.actionButton(), nullptr);
    MirnEmptyState actionOnly(none, QStringLiteral("Nothing here"), QStringLiteral("m"), std::nullopt, [] {});
    EXPECT_EQ(actionOnly.actionButton(), nullptr);

    int actions = 0;
    MirnEmptyState state(none, QStringLiteral("No tasks yet"),
                         QStringLiteral("Tasks you add to your task lists appear here, grouped by list, with the ones due "
                                        "soonest first. Add one to begin."),
                         QStringLiteral("Add a task"), [&actions] { ++actions; });
    ASSERT_NE(state.actionButton(), nullptr);
    state.actionButton()->click();
    EXPECT_EQ(actions, 1);
    state.resize(320, state.heightForWidth(320) > 0 ? state.heightForWidth(320) : state.sizeHint().height());
    state.show();
    QApplication::processEvents();
    // Several lines, every one of them shown whole.
    const InkLabel* message = state.messageLabel();
    const int lineHeight = message->fontMetrics().lineSpacing();
    EXPECT_GE(message->height(), 2 * lineHeight);
    EXPECT_GE(message->height(), message->heightForWidth(message->width()));
    for (const bool dark : {false, true}) {
        const QImage image = test::renderIn(state, dark);
        const QRectF card = state.cardRect();
        EXPECT_TRUE(test::near(image.pixelColor(static_cast<int>(card.left()) + 6, static_cast<int>(card.center().y())),
                               MirnPalette::card.resolve(dark)));
    }
    test::saveKitScreenshots(state, QStringLiteral("empty-state"));
}

TEST(MastheadTest, TitleWrapsSubtitleStaysOnOneLine)
{
    PageMasthead masthead(QStringLiteral("Tasks"),
                          QStringLiteral("Everything on your lists, the soonest first, and the quiet ones at the end of the page"));
    auto* history = new MastheadGlyphButton(QIcon(), QStringLiteral("History"));
    masthead.addTrailing(history);
    masthead.resize(420, masthead.sizeHint().height());
    masthead.show();
    QApplication::processEvents();
    auto* subtitle = static_cast<ElidedInkLabel*>(masthead.subtitle());
    EXPECT_TRUE(subtitle->shownText().endsWith(QChar(0x2026)));
    EXPECT_EQ(history->toolTip(), QStringLiteral("History"));
    EXPECT_EQ(MastheadGlyphButton(QIcon(), std::nullopt).toolTip(), QString());
    EXPECT_EQ(masthead.titleLabel()->font().pixelSize(), 30);
    for (const bool dark : {false, true}) {
        const QImage image = test::renderIn(masthead, dark);
        EXPECT_TRUE(test::near(image.pixelColor(5, 5), MirnPalette::paper.resolve(dark)));
        // The title's ink lies inside the title's own box: it is not clipped by the row.
        EXPECT_LE(masthead.titleLabel()->heightForWidth(masthead.titleLabel()->width()),
                  masthead.titleLabel()->height());
    }
    test::saveKitScreenshots(masthead, QStringLiteral("masthead"));
}

// A wrapping label keeps its measures between layout passes, and measures again whatever changes
// them: each step leaves it measuring as a label made fresh with the same settings.
TEST(InkLabelTest, KeptMeasuresFollowTheTextFontMarginsAndMaximumWidth)
{
    const QString longTitle = QString(QStringLiteral("Write the quarterly report for the board ")).repeated(8);
    QFont larger = MirnFont::sans(30);
    struct Step {
        const char* what;
        std::function<void(InkLabel&)> change;
    };
    const Step steps[] = {
        {"text", [&](InkLabel& label) { label.setText(longTitle); }},
        {"font", [&](InkLabel& label) { label.setFont(larger); }},
        {"margins", [](InkLabel& label) { label.setContentsMargins(12, 0, 12, 0); }},
        {"maximum width", [](InkLabel& label) { label.wrapCentred(260); }},
        {"short text", [](InkLabel& label) { label.setText(QStringLiteral("Plan")); }},
    };
    InkLabel kept(QStringLiteral("Today"), MirnPalette::ink, MirnFont::sans(16));
    kept.wrapCentred(420);
    std::vector<std::function<void(InkLabel&)>> applied;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        (void)kept.sizeHint();
        (void)kept.heightForWidth(300);
        step.change(kept);
        applied.push_back(step.change);
        InkLabel fresh(QStringLiteral("Today"), MirnPalette::ink, MirnFont::sans(16));
        fresh.wrapCentred(420);
        for (const auto& change : applied)
            change(fresh);
        EXPECT_EQ(kept.sizeHint(), fresh.sizeHint());
        for (const int width : {120, 300, 600})
            EXPECT_EQ(kept.heightForWidth(width), fresh.heightForWidth(width)) << width;
    }
}

TEST(MastheadTest, GlyphButtonWarmsToGoldOverAQuickFade)
{
    test::SteppedClock clock;
    QWidget window;
    auto* button = new MastheadGlyphButton(QIcon(), QStringLiteral("Lists"), &window);
    button->move(10, 10);
    window.resize(60, 60);
    window.show();
    QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
    QApplication::sendEvent(button, &enter);
    EXPECT_TRUE(button->isHovered());
    clock.advance(0.06);
    EXPECT_GT(button->warmth(), 0.3);
    EXPECT_LT(button->warmth(), 1);
    clock.advance(0.07);
    EXPECT_TRUE(test::near(button->glyphColour(), MirnPalette::gold.in(button)));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    clock.advance(0.13);
    EXPECT_TRUE(test::near(button->glyphColour(), MirnPalette::inkMuted.in(button)));
}

TEST(RoundedPolygonTest, CornersAreRoundedWithinTheirEdges)
{
    EXPECT_TRUE(roundedPolygonPath({{0, 0}, {10, 0}}, 2).isEmpty());
    const QPainterPath collinear = roundedPolygonPath({{0, 0}, {5, 0}, {10, 0}}, 2);
    EXPECT_FALSE(collinear.isEmpty());
    EXPECT_EQ(collinear.elementAt(0).x, collinear.elementAt(collinear.elementCount() - 1).x);  // closed

    // A radius larger than half the shorter edge is cut to that half: the square's curves meet at the
    // edge midpoints and the outline stays inside the square.
    const QPainterPath square = roundedPolygonPath({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 50);
    EXPECT_TRUE(QRectF(-0.001, -0.001, 10.002, 10.002).contains(square.boundingRect()));
    EXPECT_TRUE(square.contains(QPointF(5, 5)));
    EXPECT_FALSE(square.contains(QPointF(0.5, 0.5)));

    // A repeated point gives a sharp corner, not a division by zero.
    const QPainterPath repeated = roundedPolygonPath({{0, 0}, {10, 0}, {10, 0}, {0, 10}}, 2);
    for (int index = 0; index < repeated.elementCount(); ++index) {
        EXPECT_TRUE(std::isfinite(repeated.elementAt(index).x));
        EXPECT_TRUE(std::isfinite(repeated.elementAt(index).y));
    }
}

// Draws the rest glyph and the changed-day mark for review, and checks their ink.
class GlyphSheet final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), MirnPalette::paper.in(this));
        RestGlyph::paint(painter, QPointF(8, 8), isDark(this));
        ChangedDayMark{MirnPalette::ink.in(this)}.paint(painter, QRectF(80, 20, 20, 10));
    }
};

TEST(GlyphsTest, RestGlyphAndChangedDayMarkDrawInTheirInks)
{
    GlyphSheet sheet;
    sheet.resize(110, 60);
    for (const bool dark : {false, true}) {
        const QImage image = test::renderIn(sheet, dark);
        // The large stone's outline crosses x = 8 + 6 at y = 8 + 29 (its leftmost corner).
        bool stoneInk = false;
        for (int x = 12; x <= 17 && !stoneInk; ++x)
            stoneInk = image.pixelColor(x, 37).lightness() != MirnPalette::paper.resolve(dark).lightness();
        EXPECT_TRUE(stoneInk);
        // The mark: ink at 55 % over paper, in the middle of its frame.
        const QColor mark = image.pixelColor(90, 25);
        EXPECT_NE(mark, MirnPalette::paper.resolve(dark));
    }
    EXPECT_EQ(ChangedDayMark::accessibilityLabel(), QStringLiteral("These hours are just for this day"));
    test::saveKitScreenshots(sheet, QStringLiteral("rest-glyph"));
}

}  // namespace
}  // namespace mirn
