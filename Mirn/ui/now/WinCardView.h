#pragma once

#include "platform/Calendar.h"
#include "platform/Date.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <vector>

class QPainter;

namespace mirn {

// The day's keepsake: "Today, done.", the date and the finished must-do titles each with its list's
// colour, on warm paper in fixed colours so it looks the same in light and dark. It is never shown in
// the window; it is drawn into an image to save or copy.
struct WinCardView {
    platform::Date date;
    std::vector<QString> completedTitles;
    std::vector<QColor> listColors;  // paired with the titles by position; a title without one gets gold

    static constexpr int kWidth = 540;
    static constexpr int kHeight = 675;

    void paint(QPainter& painter, const platform::Calendar& calendar) const;
    // The card drawn at `scale` (2 gives 1080 by 1350 pixels).
    QImage render(const platform::Calendar& calendar, double scale = 2.0) const;
};

// Writes the image as PNG atomically; false when it could not be written.
bool saveWinCardImage(const QImage& image, const QString& path);

}  // namespace mirn
