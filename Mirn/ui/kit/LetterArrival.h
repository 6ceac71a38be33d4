#pragma once

#include "platform/RawEnum.h"

#include <QPointF>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <vector>

class QPainter;

namespace mirn {

class FrameSchedule;
struct Letter;

// The three choreographies of a letter arriving in the letterbox.
enum class LetterArrivalStyle { posted, dropped, laid };

template <>
struct RawValues<LetterArrivalStyle> {
    static constexpr std::pair<LetterArrivalStyle, std::string_view> table[] = {
        {LetterArrivalStyle::posted, "posted"}, {LetterArrivalStyle::dropped, "dropped"}, {LetterArrivalStyle::laid, "laid"}};
};

// Tells from one list of letters to the next whether one is new. The first observation only records.
struct LetterArrivalTrigger {
    std::optional<QSet<QUuid>> known;

    bool observe(const std::vector<Letter>& letters);
    bool observeIdentifiers(const QSet<QUuid>& identifiers);
    bool operator==(const LetterArrivalTrigger&) const = default;
};

// The envelope at one moment of an arrival, in the stage's 44 × 40 canvas (y downward).
struct LetterArrivalPose {
    QPointF centre;
    double tilt = 0;     // degrees
    double opacity = 0;  // 0…1
    double squash = 0;   // the box's squash, 0…0.082
    bool inSlot = false;
};

// The letterbox glyph with the envelope over it at any moment `t` (0…1) of an arrival. Without flight
// (reduce motion) the envelope only fades in and out over the slot.
struct LetterArrivalStage {
    static constexpr QSizeF kFrame{28, 28};
    static constexpr QSizeF kCanvas{44, 40};

    static double duration(LetterArrivalStyle style);
    static LetterArrivalPose pose(LetterArrivalStyle style, double t, bool flight);
    // Draws the box (squashed about its bottom centre) in a 28-point frame at `frameTopLeft`, and the
    // envelope over it on the canvas centred on that frame. `ink` is the secondary ink of the scheme.
    static void paint(QPainter& painter, const QPointF& frameTopLeft, LetterArrivalStyle style, double t, bool flight,
                      const QColor& ink);
    static void drawLetter(QPainter& painter, const LetterArrivalPose& pose, const QColor& ink);
};

// The letterbox glyph on its 24-point canvas: a box with a slot across its top at y 5.15.
struct LetterboxMark {
    static void paint(QPainter& painter, const QRectF& canvas, const QColor& ink);
};

// Plays one arrival each time `arrivals` changes, over the style's duration, linearly; before and after
// an arrival it shows only the letterbox. Drawn in a 28 × 28 frame; the envelope's canvas overhangs
// it, so the widget is the canvas's size with the frame at its centre.
class LetterArrivalMark final : public QWidget {
    Q_OBJECT
public:
    LetterArrivalMark(LetterArrivalStyle style, int arrivals, bool reduceMotion, QWidget* parent = nullptr);

    void setArrivals(int arrivals);
    void setReduceMotion(bool reduce) { reduceMotion_ = reduce; }
    // Progress of the arrival being played: 0 before the first, 1 once it is over.
    double progress() const;
    bool isPlaying() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    LetterArrivalStyle style_;
    int arrivals_;
    bool reduceMotion_;
    bool played_ = false;
    FrameSchedule* schedule_;
};

}  // namespace mirn
