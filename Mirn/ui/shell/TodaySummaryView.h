#pragma once

#include <QWidget>

namespace mirn {

class MirnArch;
class ShellText;

// Today at a glance, at the top of the history panel where the day is looked back on: the summary line
// ("Completed 2 of 5 tasks today."), then the timer time logged on today's done work and how many tasks
// were completed yesterday ("1h 5m focused · 3 tasks done yesterday"). It follows the plan, today's
// completed blocks and the completed history. Its two lines are named "todaySummaryLine" and
// "todaySummaryDetail".
class TodaySummaryView final : public QWidget {
    Q_OBJECT
public:
    explicit TodaySummaryView(MirnArch& arch, QWidget* parent = nullptr);

private:
    void refresh();

    MirnArch& arch_;
    ShellText* summary_ = nullptr;
    ShellText* detail_ = nullptr;
};

}  // namespace mirn
