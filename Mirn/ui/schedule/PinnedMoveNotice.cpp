/*
 * Finds the blocks whose explanation says they were moved and shows a notice until the user
 * dismisses it. pinnedMoves() picks those blocks out, unacknowledgedPinnedMoves() drops the ones
 * whose key is already stored, and refresh() shows the widget when something is left.
 * acknowledge() stores the keys of the moves current at that moment. Both sides build keys with
 * pinnedDisplacementKey() and the arch's calendar, so what one stores the other finds again.
 */
#include "ui/schedule/PinnedMoveNotice.h"

#include "platform/DefaultsStore.h"
#include "state/MirnArch.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Tokens.h"
#include "ui/schedule/WeekPainters.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

// Matched against the start of the explanation text to tell a move, so it must stay identical to
// the wording the explanations are written with.
const QString& movedPrefix()
{
    static const QString prefix = QStringLiteral("Moved from ");
    return prefix;
}

}  // namespace

QString pinnedDisplacementKey(const QString& taskID, platform::Date date, const platform::Calendar& calendar)
{
    // Taking the start of the day makes the key ignore the hour: a task moved from 9:00 to 15:00
    // on the same day keeps its key, while another day gives a new one.
    const double midnight = calendar.startOfDay(date).timeIntervalSinceReferenceDate();
    return taskID + QLatin1Char('@') + QString::number(static_cast<qint64>(std::trunc(midnight)));
}

std::vector<QString> unacknowledgedPinnedMoves(const std::vector<PinnedMove>& moves, const std::set<QString>& acknowledged,
                                               const std::function<QString(const PinnedMove&)>& key)
{
    std::vector<QString> result;
    for (const PinnedMove& move : moves) {
        if (!move.explanationText || !move.explanationText->startsWith(movedPrefix()))
            continue;
        if (acknowledged.contains(key(move)))
            continue;
        // A task with several moved blocks is listed once; the linear search keeps the order of
        // first appearance, which a set would lose.
        if (std::find(result.begin(), result.end(), move.taskID) == result.end())
            result.push_back(move.taskID);
    }
    return result;
}

std::vector<PinnedMove> pinnedMoves(const std::vector<ScheduledBlockRef>& blocks)
{
    std::vector<PinnedMove> moves;
    for (const ScheduledBlockRef& block : blocks) {
        if (block->explanationText && block->explanationText->startsWith(movedPrefix()))
            moves.push_back({block->taskID(), block->explanationText, block->scheduledTime()});
    }
    return moves;
}

PinnedMoveNotice::PinnedMoveNotice(MirnArch& arch, QWidget* parent) : QWidget(parent), arch_(arch)
{
    setObjectName(QStringLiteral("pinnedMoveNotice"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 9, 16, 9);
    row->setSpacing(10);
    text_ = new QLabel(QStringLiteral("A pinned task moved to make room for something due. Tap it to see why."), this);
    text_->setWordWrap(true);
    text_->setFont(weekSerif(12, QFont::Light, true));
    gotIt_ = new QPushButton(QStringLiteral("Got it"), this);
    gotIt_->setFlat(true);
    gotIt_->setCursor(Qt::PointingHandCursor);
    gotIt_->setFont(weekSerif(11.5, QFont::Medium));
    row->addWidget(text_, 1, Qt::AlignTop);
    row->addWidget(gotIt_, 0, Qt::AlignTop);
    connect(gotIt_, &QPushButton::clicked, this, &PinnedMoveNotice::acknowledge);
    connect(&arch_, &MirnArch::ghostBlocksChanged, this, &PinnedMoveNotice::refresh);
    refresh();
}

std::set<QString> PinnedMoveNotice::acknowledged() const
{
    std::set<QString> keys;
    // With nothing stored the string is empty, and skipping empty parts then gives an empty set
    // rather than one holding an empty key.
    const QString raw = arch_.defaults().string(QString::fromLatin1(kAcknowledgedKey)).value_or(QString());
    for (const QString& key : raw.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        keys.insert(key);
    return keys;
}

void PinnedMoveNotice::acknowledge()
{
    // Starts from the stored keys because the write below replaces the whole value; without them,
    // earlier acknowledgements would be lost.
    std::set<QString> keys = acknowledged();
    const platform::Calendar calendar = arch_.calendar();
    for (const PinnedMove& move : pinnedMoves(arch_.ghostBlocks()))
        keys.insert(pinnedDisplacementKey(move.taskID, move.start, calendar));
    QStringList sorted(keys.begin(), keys.end());  // std::set keeps them in ascending order
    // One key per line, the form acknowledged() splits again.
    arch_.defaults().setString(QString::fromLatin1(kAcknowledgedKey), sorted.join(QLatin1Char('\n')));
    fadeOut(this, 250);
}

void PinnedMoveNotice::refresh()
{
    // The colours are resolved anew on each refresh, since a style sheet holds fixed values.
    const bool dark = isDark(this);
    text_->setStyleSheet(QStringLiteral("color: %1;").arg(MirnPalette::inkSecondary.resolve(dark).name(QColor::HexArgb)));
    gotIt_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }")
                              .arg(MirnPalette::goldInk.resolve(dark).name(QColor::HexArgb)));
    const platform::Calendar calendar = arch_.calendar();
    const bool shows = !unacknowledgedPinnedMoves(pinnedMoves(arch_.ghostBlocks()), acknowledged(), [&calendar](const PinnedMove& move) {
                            return pinnedDisplacementKey(move.taskID, move.start, calendar);
                        }).empty();
    setVisible(shows);
}

void PinnedMoveNotice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), withOpacity(MirnPalette::gridBackdrop.resolve(isDark(this)), 0.35));
}

}  // namespace mirn
