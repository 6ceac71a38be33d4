#pragma once

#include "platform/Clock.h"

#include <QUrl>
#include <QPointer>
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
    // slip (its size, empty when not shown) keeps the grid's shortfall mark beside it. The room for the
    // slip opens at once when the slip comes, and closes with the slip's ease-in-out of 0.25 s once the
    // slip has gone; under reduce motion, or with the page hidden, at once.
    void setRitualPresented(bool presented);
    void setTomorrowSlipSize(QSize size);
    // How much of the slip's room the grid keeps now, 0…1.
    double tomorrowSlipRoom() const;
    // The window's corner cards (the undo card and its kin): while they show, the page's bottom band
    // is tall enough for them too, so they cover none of the grid's rows.
    void keepClearOf(QWidget* cornerCards);
    // The height of the band under the grid where tomorrow's slip, the shortfall mark and the corner
    // cards sit (0 when none of them shows).
    int footerBand() const { return footerBand_; }
    static constexpr int kSlipGap = 12;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateFooter();

    WeekVisibleDayStore* visibleDayStore_ = nullptr;
    ScheduleSubtitleView* subtitle_ = nullptr;
    PageMasthead* masthead_ = nullptr;
    WeekGridView* grid_ = nullptr;
    PinnedMoveNotice* pinnedNotice_ = nullptr;
    MotionValue* slipRoom_ = nullptr;
    QSize slipSize_;  // the slip's last size, kept while its room closes
    QPointer<QWidget> cornerCards_;
    int footerBand_ = 0;
    void applySlipRoom();
};

}  // namespace mirn
