#pragma once

#include "ui/kit/Tokens.h"

#include <QLabel>

namespace mirn {

// Plain text in one of the palette's inks; it takes the ink's light or dark value from the scheme of
// the widget it sits in, again whenever that scheme changes. Text is never read as markup.
class InkLabel final : public QLabel {
    Q_OBJECT
public:
    InkLabel(const QString& text, Tone ink, const QFont& font, QWidget* parent = nullptr);

    // Wraps onto as many lines as it needs, centred, never wider than `maximumWidth`.
    InkLabel& wrapCentred(int maximumWidth);

    // A wrapping label asks for its text's own width up to its maximum, and the height that takes, so
    // that a layout centring it neither squeezes nor cuts it.
    QSize sizeHint() const override;
    // Layouts that centre a widget still ask its height for their whole width; the label is never
    // wider than its maximum, so that is the width its height is worked out for.
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyInk();

    Tone ink_;
    bool applying_ = false;
};

}  // namespace mirn
