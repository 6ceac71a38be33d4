#pragma once

#include <QAbstractButton>

#include <functional>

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

    static constexpr double fold = 12;
    static constexpr double radius = 7;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<QString()> dateText_;
    double presence_ = 1.0;
};

}  // namespace mirn
