#pragma once

#include "ui/kit/Tokens.h"

#include <QString>
#include <QWidget>

class QPainter;

namespace mirn {

// The small drawn symbols of the Now screen, by the names the design gives them: "moon.stars",
// "sun.max", "leaf", "tray", "checkmark", "checkmark.circle.fill", "pause.fill", "play.fill",
// "arrow.counterclockwise", "arrow.right.circle". An unknown name draws nothing.
void paintNowGlyph(QPainter& painter, const QString& name, const QRectF& box, const QColor& color);

// One symbol at a fixed size in a palette ink, at an opacity.
class NowGlyph final : public QWidget {
    Q_OBJECT
public:
    NowGlyph(const QString& name, int size, Tone ink, QWidget* parent = nullptr);
    void setName(const QString& name);
    const QString& name() const { return name_; }
    void setGlyphOpacity(double opacity);
    double glyphOpacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    Tone ink_;
    double opacity_ = 1.0;
};

}  // namespace mirn
