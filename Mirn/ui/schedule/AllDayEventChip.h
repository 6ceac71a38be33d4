#pragma once

#include "ui/kit/Tokens.h"

#include <QWidget>

namespace mirn {

// A small capsule in a day's header for an event that takes the whole day: a dot in the calendar's
// colour and the title, cut with an ellipsis when the cell is narrow. It only shows; it takes no time
// from the columns below.
class AllDayEventChip final : public QWidget {
    Q_OBJECT
public:
    AllDayEventChip(const QString& title, Tone calendarColor, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    QString shownTitle() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont titleFont() const;
    QRectF titleRect() const;

    QString title_;
    Tone calendarColor_;
};

}  // namespace mirn
