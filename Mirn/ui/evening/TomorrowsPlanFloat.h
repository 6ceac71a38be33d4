#pragma once

#include <QAbstractButton>

#include <functional>

class QPainter;

namespace mirn {

// Tomorrow's slip: a small dog-eared paper reading "TOMORROW" and tomorrow's date; a click opens the
// evening ritual.
class TomorrowsPlanFloat final : public QAbstractButton {
    Q_OBJECT
public:
    TomorrowsPlanFloat(std::function<QString()> dateText, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // How much of the slip shows while it comes and goes (0 to 1).
    void setPresence(double presence);
    double presence() const { return presence_; }
    // Paints a slip of `size` reading `date` as the button paints itself.
    static void paintSlip(QPainter& painter, const QSizeF& size, const QString& date, bool dark, double presence);

    static constexpr double fold = 12;
    static constexpr double radius = 7;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<QString()> dateText_;
    double presence_ = 1.0;
};

}  // namespace mirn
