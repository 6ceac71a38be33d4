#pragma once

#include "ui/kit/Tokens.h"

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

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
    // What a wrapped label's measures depend on besides the width.
    struct Measured {
        QString text;
        QFont font;
        QMargins margins;
        int margin = 0;
        int indent = 0;
        int maximumWidth = 0;
        bool operator==(const Measured&) const = default;
    };
    Measured measured() const;
    void forgetMeasuresUnlessCurrent() const;

    Tone ink_;
    bool applying_ = false;
    // A long title is measured once per text, font and width, not on every layout pass.
    mutable std::optional<Measured> measuredFor_;
    mutable std::optional<int> naturalWidth_;
    mutable std::vector<std::pair<int, int>> heights_;  // (width, height), the last few asked
};

}  // namespace mirn
