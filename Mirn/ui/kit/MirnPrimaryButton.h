#pragma once

#include <QPushButton>

namespace mirn {

class MotionValue;

// The program's large filled button (onboarding, the access gate): gold fill and light label when
// enabled, the rule colour and muted label when not; it dims and shrinks a little while pressed, on a
// short critically damped spring (at once under reduce motion).
class MirnPrimaryButton final : public QPushButton {
    Q_OBJECT
public:
    explicit MirnPrimaryButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // How far the press has gone, 0 at rest and 1 held down.
    double pressDepth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void followPress();

    MotionValue* press_;
};

}  // namespace mirn
