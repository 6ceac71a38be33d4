#include "state/MirnArch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QSet>

#include <algorithm>
#include <cmath>
#include <set>

namespace mirn {

namespace {

using PreviousWork = WindowCompositionInput::PreviousWork;

QByteArray encodeShownWork(const std::vector<PreviousWork>& work)
{
    QJsonArray list;
    for (const PreviousWork& piece : work) {
        QJsonObject entry;
        entry.insert(QStringLiteral("task"), piece.taskID);
        entry.insert(QStringLiteral("start"), piece.span.start.timeIntervalSince1970());
        entry.insert(QStringLiteral("end"), piece.span.end.timeIntervalSince1970());
        if (piece.share)
            entry.insert(QStringLiteral("share"), true);
        if (piece.letGo)
            entry.insert(QStringLiteral("letGo"), true);
        list.append(entry);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

// What cannot be read is left out: the plan is then composed as if from fewer shown pieces.
std::vector<PreviousWork> decodeShownWork(const QByteArray& data)
{
    std::vector<PreviousWork> work;
    const QJsonDocument document = QJsonDocument::fromJson(data);
    for (const QJsonValue& value : document.array()) {
        const QJsonObject entry = value.toObject();
        const QString taskID = entry.value(QStringLiteral("task")).toString();
        const double start = entry.value(QStringLiteral("start")).toDouble(NAN);
        const double end = entry.value(QStringLiteral("end")).toDouble(NAN);
        if (taskID.isEmpty() || !std::isfinite(start) || !std::isfinite(end) || !(end > start))
            continue;
        work.push_back({taskID,
                        {platform::Date::fromTimeIntervalSince1970(start), platform::Date::fromTimeIntervalSince1970(end)},
                        entry.value(QStringLiteral("share")).toBool(),
                        entry.value(QStringLiteral("letGo")).toBool()});
    }
    return work;
}

}  // namespace

std::vector<WindowCompositionInput::PreviousWork> MirnArch::shownWork() const
{
    // Until this run publishes a plan, the plan on screen is the one the last run left.
    if (ghostBlocks_.empty())
        return shownWorkAtLaunch_;
    return WindowComposer::previousWorkOf(ghostBlocks_);
}

std::vector<WindowCompositionInput::PreviousWork> MirnArch::keptInDayOrder(std::vector<PreviousWork> shown) const
{
    const platform::Calendar current = calendar();
    const platform::Date now = clock().now();
    const platform::Date today = current.startOfDay(now);
    const platform::Date tomorrow = current.startOfDay(current.addingDays(1, today));
    const auto isToday = [&](const PreviousWork& piece) { return !(piece.span.end <= now) && piece.span.start < tomorrow; };
    if (std::none_of(shown.begin(), shown.end(), isToday))
        return shown;
    // Owed now: open work of the work lists due today or before. Later work: the rest of their open work
    // shown today (asked only of today's pieces, not of each of thousands of tasks).
    const std::set<QString> nonWork = nonWorkTaskIDs();
    QSet<QString> shownToday;
    for (const PreviousWork& piece : shown) {
        if (isToday(piece))
            shownToday.insert(piece.taskID);
    }
    QSet<QString> owed;
    QSet<QString> later;
    for (const UnifiedTask& task : unifiedTasks_) {
        if (task.isCompleted() || nonWork.contains(task.id()))
            continue;
        const std::optional<platform::Date> due = task.dueDate(current);
        if (due && !(current.startOfDay(*due) > today))
            owed.insert(task.id());
        else if (shownToday.contains(task.id()))
            later.insert(task.id());
    }
    if (owed.isEmpty())
        return shown;
    // Owed work still to be laid today: a piece the clock has reached that no timer runs, or none at all.
    const QString running = activeTimerBlock_ ? activeTimerBlock_->taskID() : QString();
    QSet<QString> laidAhead;
    bool owedToLay = false;
    platform::Date lastOwed = platform::Date::distantPast();
    for (const PreviousWork& piece : shown) {
        if (!owed.contains(piece.taskID))
            continue;
        if (!(piece.span.start < now))
            laidAhead.insert(piece.taskID);
        else if (isToday(piece) && piece.taskID != running)
            owedToLay = true;
        if (isToday(piece))
            lastOwed = std::max(lastOwed, piece.span.start);
    }
    // Later work shown ahead of owed work today: kept where it stands, the owed work would keep its late
    // times and the later work would be laid into the time before it again.
    const bool laterAhead = std::any_of(shown.begin(), shown.end(), [&](const PreviousWork& piece) {
        return isToday(piece) && !(piece.span.start < now) && later.contains(piece.taskID) && piece.span.start < lastOwed;
    });
    owedToLay = owedToLay || laidAhead.size() < owed.size() || laterAhead;
    // With owed work to lay, the rest of today is laid again from its first open time, and tomorrow's
    // other work gives way too, so that what today cannot hold goes first tomorrow.
    const platform::Date dayAfter = current.startOfDay(current.addingDays(1, tomorrow));
    std::erase_if(shown, [&](const PreviousWork& piece) {
        if (piece.span.start < now)
            return false;
        if (!isToday(piece))
            return owedToLay && piece.span.start < dayAfter && !owed.contains(piece.taskID);
        return owedToLay;
    });
    return shown;
}

void MirnArch::persistShownWork()
{
    const QByteArray encoded = encodeShownWork(WindowComposer::previousWorkOf(ghostBlocks_));
    const QString key = QString::fromLatin1(shownWorkKey);
    // Held: the plan is published often, and the suite is written once the publications pause (and at
    // the quit).
    if (defaults().data(key) != encoded)
        defaults().setHeld(key, QVariant(encoded));
}

void MirnArch::restoreShownWork()
{
    if (const auto data = defaults().data(QString::fromLatin1(shownWorkKey)))
        shownWorkAtLaunch_ = decodeShownWork(*data);
}

}  // namespace mirn
