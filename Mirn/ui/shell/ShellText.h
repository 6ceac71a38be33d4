#pragma once

#include "ui/kit/Tokens.h"

#include <QFont>
#include <QString>
#include <QWidget>

namespace mirn {

// Plain text in one of the palette's inks at an opacity, wrapping onto as many lines as its width
// needs (never cut), with extra space between lines when asked. Text is never read as markup. Its
// height follows its width, so layouts give it the full height it takes.
class ShellText final : public QWidget {
    Q_OBJECT
public:
    ShellText(const QString& text, Tone ink, const QFont& font, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    void setInkOpacity(double opacity);
    void setLineSpacing(double extra);
    // Tracking between letters, in logical pixels.
    void setLetterSpacing(double spacing);
    Tone ink() const { return ink_; }
    double inkOpacity() const { return opacity_; }

    // The height the text takes at a width, and the number of lines.
    double heightAt(double width) const;
    int lineCountAt(double width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    Tone ink_;
    double opacity_ = 1.0;
    double lineSpacing_ = 0.0;
};

}  // namespace mirn
