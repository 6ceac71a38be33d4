#pragma once

#include "ui/kit/Motion.h"
#include "ui/kit/Tokens.h"

#include <QAbstractButton>
#include <optional>

namespace mirn {

// A plain button that is only its text in a palette ink: the quiet actions of the Now screen.
class NowTextButton final : public QAbstractButton {
    Q_OBJECT
public:
    NowTextButton(const QString& text, Tone ink, const QFont& font, QWidget* parent = nullptr);
    void setInk(Tone ink);
    // Changes the ink over `animation`, from the colour shown now (at once on a screen no one sees).
    void blendInk(Tone ink, const Animation& animation);
    Tone ink() const { return ink_; }
    // How far a change of ink has got, 0…1 (1 at rest).
    double inkBlend() const;
    // Text wider than this is cut at its end.
    void setMaximumTextWidth(int width);
    // Drawn scaled about its centre (the ten-minute beat); the layout keeps its size.
    void setScale(double scale);
    double scale() const { return scale_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tone ink_;
    std::optional<Tone> fromInk_;
    MotionValue* inkBlend_ = nullptr;
    int maximumTextWidth_ = 0;
    double scale_ = 1.0;
};

// A capsule with its label: filled (the Start and "Call it a day" buttons), tinted (the quiet
// choices) or outlined on the card colour (the off-the-clock entries, gold-edged under the pointer).
class NowCapsuleButton final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Style { filled, tinted, outlined, plain };
    NowCapsuleButton(const QString& text, Style style, QWidget* parent = nullptr);
    void setPadding(int horizontal, int vertical);
    // A drawn symbol before the label ("tray", "leaf"), in an 18 wide frame.
    void setGlyph(const QString& glyph);
    // 1 fully there; towards 0 it fades and shrinks to `smallest` of its size about its centre,
    // keeping its place.
    void setPresence(double presence, double smallest = 0.85);
    double presence() const { return presence_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Style style_;
    int padH_ = 16;
    int padV_ = 8;
    QString glyph_;
    bool hovering_ = false;
    double presence_ = 1.0;
    double smallest_ = 0.85;
};

}  // namespace mirn
