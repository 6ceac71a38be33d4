#pragma once

#include "ui/kit/Tokens.h"

#include <QPushButton>

namespace mirn {

// A borderless button that is only its text, in one of the palette's inks, like a word in running
// text; optionally underlined. A disabled button takes the muted ink.
class InkTextButton final : public QPushButton {
    Q_OBJECT
public:
    InkTextButton(const QString& text, Tone ink, const QFont& font, QWidget* parent = nullptr);

    void setInk(Tone ink);
    Tone ink() const { return ink_; }
    // A line under the text in `tone`, 2 points below it.
    void setUnderline(std::optional<Tone> tone);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tone ink_;
    std::optional<Tone> underline_;
};

}  // namespace mirn
