#pragma once

#include "ui/kit/AppTab.h"

#include <QWidget>
#include <optional>

namespace mirn {

// The left rail: the logo at the top, one item for each of Now, Schedule, Tasks and Study, and the
// settings gear. The selected item sits on a soft pill; a wash marks the item under the pointer. The
// rail only reports clicks; its host owns the selection and decides what a click does.
class MirnTabBar final : public QWidget {
    Q_OBJECT
public:
    explicit MirnTabBar(QWidget* parent = nullptr);

    AppTab selectedTab() const { return selectedTab_; }
    void setSelectedTab(AppTab tab);
    const std::optional<AppTab>& hovered() const { return hovered_; }

    QSize sizeHint() const override;

    // Clicks as the rail turns them into requests (the logo asks for Now).
    void clickAt(const QPointF& point);

Q_SIGNALS:
    // A tab item (or the logo) other than the selected tab was clicked.
    void tabRequested(mirn::AppTab tab);
    // The gear was clicked, whatever is selected.
    void openSettings();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void setHovered(const std::optional<AppTab>& target);

    AppTab selectedTab_ = AppTab::now;
    std::optional<AppTab> hovered_;
};

}  // namespace mirn
