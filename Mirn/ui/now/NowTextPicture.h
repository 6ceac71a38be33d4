#pragma once

#include <QObject>
#include <QPixmap>
#include <QString>

class QLabel;

namespace mirn {

// Keeps a plain-text label's drawing as a picture and paints that until its text, size, font, ink or scale
// change. For the large display titles: at 72 points glyphs are too big for the painter's glyph
// cache and are filled as outlines on every paint, which costs a frame far more than the picture.
class NowTextPicture final : public QObject {
    Q_OBJECT
public:
    // Attaches to `label` (and lives as its child).
    static NowTextPicture* attach(QLabel* label);
    // How many times the label was drawn anew (not from the picture).
    int drawnAnew() const { return drawnAnew_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit NowTextPicture(QLabel* label);
    QString keyNow() const;

    QLabel* label_;
    QPixmap picture_;
    QString key_;
    int drawnAnew_ = 0;
};

}  // namespace mirn
