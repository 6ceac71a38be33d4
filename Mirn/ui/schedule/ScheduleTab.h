#pragma once

#include "platform/Clock.h"

#include <QUrl>
#include <QWidget>

#include <functional>

class QPushButton;

namespace mirn {

class CalendarManager;
class MirnArch;
class MirnPreferencesManager;
class MotionValue;
class PageMasthead;
class PinnedMoveNotice;
class WeekGridView;
class WeekVisibleDayStore;

// The line under the Schedule title: the month and week the grid shows, how today's plan ends, and,
// when calendar access is off, a notice with a button to the calendars folder.
class ScheduleSubtitleView final : public QWidget {
    Q_OBJECT
public:
    using FolderOpener = std::function<void(const QUrl& folder)>;

    ScheduleSubtitleView(WeekVisibleDayStore& store, MirnArch& arch, CalendarManager& calendarManager,
                         MirnPreferencesManager& preferences, platform::Clock& clock, QWidget* parent = nullptr,
                         FolderOpener openFolder = {});

    // The line as shown: month, " · ", week range, " · ", then the destination or the calendar notice.
    QString text() const;
    bool calendarIsOff() const;
    QPushButton* settingsButton() const { return button_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    WeekVisibleDayStore& store_;
    MirnArch& arch_;
    CalendarManager& calendarManager_;
    MirnPreferencesManager& preferences_;
    platform::Clock& clock_;
    FolderOpener openFolder_;
    QPushButton* button_ = nullptr;
};

// The Schedule tab: the masthead with its subtitle line, the access notice and the week grid.
class ScheduleTab final : public QWidget {
    Q_OBJECT
public:
    ScheduleTab(MirnArch& arch, CalendarManager& calendarManager, MirnPreferencesManager& preferences,
                platform::Clock& clock, QWidget* parent = nullptr);
    ~ScheduleTab() override;

    WeekGridView* grid() const { return grid_; }
    PinnedMoveNotice* pinnedNotice() const { return pinnedNotice_; }
    ScheduleSubtitleView* subtitle() const { return subtitle_; }
    WeekVisibleDayStore& visibleDayStore() const { return *visibleDayStore_; }
    // The masthead, whose trailing slot the main window fills (the letterbox button).
    PageMasthead* masthead() const { return masthead_; }
    // The evening ritual over the page: while its panel is up the grid plays no change, and tomorrow's
    // slip (its height, 0 when not shown) keeps the grid's shortfall mark above it. The room for the
    // slip opens and closes with the slip's own ease-in-out of 0.25 s; under reduce motion, or with
    // the page hidden, at once.
    void setRitualPresented(bool presented);
    void setTomorrowSlipHeight(int height);
    // How much of the slip's room the grid keeps now, 0…1.
    double tomorrowSlipRoom() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    WeekVisibleDayStore* visibleDayStore_ = nullptr;
    ScheduleSubtitleView* subtitle_ = nullptr;
    PageMasthead* masthead_ = nullptr;
    WeekGridView* grid_ = nullptr;
    PinnedMoveNotice* pinnedNotice_ = nullptr;
    MotionValue* slipRoom_ = nullptr;
    int slipHeight_ = 0;  // the slip's last height, kept while its room closes
    void applySlipRoom();
};

}  // namespace mirn
