#pragma once

#include <QPushButton>

namespace mirn {

// The program's large filled button (onboarding, the access gate): gold fill and light label when
// enabled, the rule colour and muted label when not; it dims and shrinks a little while pressed.
class MirnPrimaryButton final : public QPushButton {
    Q_OBJECT
public:
    explicit MirnPrimaryButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace mirn
