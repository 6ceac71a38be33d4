#pragma once

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QRectF>
#include <QString>

#include <map>
#include <tuple>
#include <vector>

class QPainter;

namespace mirn {

// Write the text on, first glyph first, after a delay; or take it off, last glyph first, at once.
struct QuillTextMode {
    bool unwrite = false;
    double delay = 0;  // write only

    static QuillTextMode write(double delay) { return {false, delay}; }
    static QuillTextMode unwriting() { return {true, 0}; }
    bool operator==(const QuillTextMode&) const = default;
};

// A short text that writes itself on or off glyph by glyph, as if a quill were putting ink down or
// lifting it: each glyph rises (or sinks) a little while it sharpens (or blurs) and gains (or loses)
// opacity, each a fixed step after its neighbour. The text is laid out once; each glyph is drawn from
// an image rendered once, and its blurred looks are made once per blur step and kept.
class QuietQuillText {
public:
    struct Timing {
        double glyphDuration;  // E
        double stagger;        // S
        double drop;           // D, points
        double blur;           // R, points
    };
    static constexpr int kStaggerCap = 23;
    static Timing timing(const QuillTextMode& mode);
    // How long the whole animation runs for a text of `characters` characters (after the delay).
    static double animationDuration(const QuillTextMode& mode, int characters);

    struct SliceLook {
        double visibility = 0;  // opacity
        double drop = 0;        // downward offset, points
        double blur = 0;        // blur radius, points
    };
    // The look of slice `index` of `count` at `progress` (0…1) of the animation.
    static SliceLook sliceLook(const QuillTextMode& mode, int index, int count, double progress);

    QuietQuillText(const QString& text, const QFont& font, const QuillTextMode& mode, int lineLimit, double width);

    const QuillTextMode& mode() const { return mode_; }
    int sliceCount() const { return static_cast<int>(slices_.size()); }
    int characterCount() const { return characters_; }
    QSizeF size() const { return size_; }
    // Progress of the linear animation `elapsed` seconds after the view appeared.
    double progressAt(double elapsed) const;
    // When the animation is over, counted from appearance.
    double endsAt() const;

    void paint(QPainter& painter, const QPointF& topLeft, const QColor& color, double progress) const;
    // How many glyph images have been made so far (they are reused from frame to frame).
    int cachedImageCount() const { return static_cast<int>(images_.size()); }

private:
    struct Slice {
        QGlyphRun glyph;
        QRectF bounds;  // in layout coordinates
    };
    const QImage& imageFor(int slice, const QColor& color, int blurStep, double scale) const;

    QuillTextMode mode_;
    int characters_ = 0;
    QSizeF size_;
    std::vector<Slice> slices_;
    mutable std::map<std::tuple<int, QRgb, int, int>, QImage> images_;
};

}  // namespace mirn
