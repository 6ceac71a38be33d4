/*
 * Shows two lines of text that follow the central state and keeps no figures of its own. The
 * constructor creates both lines empty, connects four change signals to refresh() and calls it
 * once to fill them. Whichever signal arrives, refresh() reads everything again.
 */
#include "ui/shell/TodaySummaryView.h"

#include "state/MirnArch.h"
#include "ui/kit/Tokens.h"
#include "ui/shell/ShellText.h"

#include <QVBoxLayout>

namespace mirn {

namespace {

// "1h 5m focused · 3 tasks done yesterday", from the focus time text and yesterday's count.
QString todayDetailText(const QString& focusTime, int yesterdayCount)
{
    // Zero and one need wording of their own: "25m" with 0 gives "25m focused · nothing completed
    // yesterday", and with 1 it ends in "1 task done yesterday".
    const QString yesterday = yesterdayCount == 0 ? QStringLiteral("nothing completed yesterday")
                              : yesterdayCount == 1 ? QStringLiteral("1 task done yesterday")
                                                    : QStringLiteral("%1 tasks done yesterday").arg(yesterdayCount);
    return focusTime + QStringLiteral(" focused · ") + yesterday;
}

}  // namespace

TodaySummaryView::TodaySummaryView(MirnArch& arch, QWidget* parent) : QWidget(parent), arch_(arch)
{
    setObjectName(QStringLiteral("todaySummary"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 14);
    column->setSpacing(4);
    auto* label = new ShellText(QStringLiteral("TODAY"), MirnPalette::inkSecondary, MirnFont::sans(11, QFont::Medium), this);
    label->setLetterSpacing(1.3);
    column->addWidget(label);
    column->addSpacing(4);
    summary_ = new ShellText(QString(), MirnPalette::ink, MirnFont::serif(17), this);
    summary_->setObjectName(QStringLiteral("todaySummaryLine"));
    column->addWidget(summary_);
    detail_ = new ShellText(QString(), MirnPalette::inkMuted, MirnFont::sans(12), this);
    detail_->setObjectName(QStringLiteral("todaySummaryDetail"));
    column->addWidget(detail_);

    // The day key is in the list because a new day changes what today and yesterday mean even when
    // no task changes. The loop compiles only while all the listed signals share one signature.
    for (auto signal : {&MirnArch::ghostBlocksChanged, &MirnArch::completedTodayBlocksChanged, &MirnArch::completedHistoryChanged,
                        &MirnArch::calendarDayKeyChanged})
        connect(&arch_, signal, this, &TodaySummaryView::refresh);
    refresh();
}

void TodaySummaryView::refresh()
{
    // ShellText ignores a text equal to the one it has, so a refresh that changes nothing causes
    // no new layout or repaint.
    summary_->setText(arch_.todaySummaryLine());
    detail_->setText(todayDetailText(arch_.todayFocusTimeText(), arch_.yesterdayCompletedCount()));
}

}  // namespace mirn
