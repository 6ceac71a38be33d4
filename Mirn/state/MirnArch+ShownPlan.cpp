#include "state/MirnArch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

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
