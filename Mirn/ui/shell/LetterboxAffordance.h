#pragma once

#include "platform/Calendar.h"

#include "ui/kit/LetterArrival.h"

#include <QAbstractButton>
#include <QUuid>
#include <functional>
#include <optional>

namespace mirn {

class LetterboxStore;
class PanelPresenter;

// The way into the letters, in the Schedule page's masthead: the letterbox mark in a 28 by 28 square
// (the widget is larger, so that a letter's flight into the box is not cut off; only the square takes
// clicks). A click opens the letterbox drawer as a panel 340 wide beside the button (published as the panel
// anchor "letterbox"); the next click closes it. While on screen it counts each store change that
// brings a letter it had not seen as one arrival.
class LetterboxAffordance final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSide = 28;
    static constexpr int kDrawerWidth = 340;
    static constexpr const char* kAnchor = "letterbox";

    // `now` and `calendar` serve the drawer's time labels.
    LetterboxAffordance(LetterboxStore& store, PanelPresenter& panels, std::function<platform::Date()> now,
                        std::function<platform::Calendar()> calendar, QWidget* parent = nullptr);

    const std::optional<QUuid>& panelID() const { return panelID_; }
    int arrivals() const { return arrivals_; }
    bool isDrawerOpen() const { return panelID_.has_value(); }

    // Opens the drawer, or closes it when it is open.
    void toggleDrawer();

    // The 28 by 28 square, in the widget.
    QRect square() const;
    LetterArrivalMark* mark() const { return mark_; }
    QSize sizeHint() const override;

Q_SIGNALS:
    // The drawer opened or closed, however it closed.
    void drawerOpenChanged(bool open);
    void arrivalsChanged(int arrivals);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    void lettersChanged();

    LetterboxStore& store_;
    PanelPresenter& panels_;
    std::function<platform::Date()> now_;
    std::function<platform::Calendar()> calendar_;
    std::optional<QUuid> panelID_;
    LetterArrivalTrigger trigger_;
    LetterArrivalMark* mark_ = nullptr;
    QWidget* squareWidget_ = nullptr;
    std::vector<QUuid> lastOrder_;
    int arrivals_ = 0;
};

}  // namespace mirn
