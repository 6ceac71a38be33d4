#pragma once

#include <QColor>
#include <QRectF>
#include <functional>
#include <optional>

class QPainter;
class QPainterPath;

namespace mirn {

// What the week grid asks of a block when its layout changes: it dries off like ink and leaves, it
// fills in and settles onto the paper, or it settles from a slight lift after a drag.
struct QuillRole {
    enum class Kind { dryingOff, materializing, dragSettle };
    Kind kind = Kind::dragSettle;
    double delay = 0;     // seconds; not used by dragSettle
    bool isHero = false;  // materializing only; drawn the same as any arrival

    static QuillRole dryingOff(double delay) { return {Kind::dryingOff, delay, false}; }
    static QuillRole materializing(double delay, bool isHero) { return {Kind::materializing, delay, isHero}; }
    static QuillRole dragSettle() { return {Kind::dragSettle, 0, false}; }
    bool operator==(const QuillRole&) const = default;
};

// How a block is drawn at one moment of its effect: its opacity, its scale about the point (0.5, 0.6)
// of its frame, and how high it seems to float, shown only through its shadow.
struct QuillFrame {
    double opacity = 1;
    double scale = 1;
    double lift = 0;

    double shadowOpacity() const { return lift / 3 * 0.1; }
    double shadowBlur() const { return 2 * lift; }
    double shadowOffset() const { return lift; }
    bool operator==(const QuillFrame&) const = default;
};

// The effect of one block over time: each effect is a fixed schedule measured from the moment it
// starts. A change to a different kind of role starts a fresh effect; a new delay within the same kind
// changes nothing. The effects read no reduce-motion setting.
class QuillBlockEffect {
public:
    // The frame `elapsed` seconds after `role` started.
    static QuillFrame frame(const QuillRole& role, double elapsed);
    // When the role's effect has reached its resting state.
    static double duration(const QuillRole& role);

    void setRole(const std::optional<QuillRole>& role, double now);
    const std::optional<QuillRole>& role() const { return role_; }
    QuillFrame frameAt(double now) const;
    bool isRunning(double now) const;

    // Draws `content` (painting the block into `block`) with the frame applied: its shadow of
    // `shape` first, then the content scaled and faded.
    static void paint(QPainter& painter, const QRectF& block, const QPainterPath& shape, const QuillFrame& frame,
                      const std::function<void(QPainter&)>& content);

private:
    std::optional<QuillRole> role_;
    double startedAt_ = 0;
};

// A rounded outline that writes itself around an arriving block in 0.62 s, rests, and has faded by
// 1.408 s. Drawn over the block; it never takes clicks (it is painted, not a widget).
struct QuietQuillOutline {
    static constexpr double kWriteDuration = 0.62;
    static constexpr double kFadeStart = 0.808;
    static constexpr double kFadeDuration = 0.6;
    static constexpr double kWidth = 1.1;

    static double progress(double elapsed);
    static double opacity(double elapsed);
    static double duration() { return kFadeStart + kFadeDuration; }
    // `ink` is the quill ink of the scheme.
    static void paint(QPainter& painter, const QRectF& frame, double cornerRadius, double elapsed, const QColor& ink);
};

}  // namespace mirn
