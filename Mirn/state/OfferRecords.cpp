/*
 * Compares drag previews and words the offers and alert names. Preview equality checks the plain
 * fields first, then the blocks pair by pair through a signature of task, start and length, so
 * separate block objects can still match. Each make function turns its date into text through the
 * calendar it is given and keeps the date beside that text.
 */
#include "state/OfferRecords.h"

#include "model/ClockText.h"

#include <cmath>

namespace mirn {

namespace {

// Numbers of a block signature: equal numbers are the same, different ones differ; two NaNs read
// alike, as their texts would.
bool sameSignatureNumber(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool sameBlockSignature(const ScheduledBlockRef& a, const ScheduledBlockRef& b)
{
    // Two missing blocks match, one missing and one present do not; neither case reaches the
    // dereferences below.
    if (!a || !b)
        return a == b;
    return a->taskID() == b->taskID()
        && sameSignatureNumber(a->scheduledTime().timeIntervalSinceReferenceDate(),
                               b->scheduledTime().timeIntervalSinceReferenceDate())
        && sameSignatureNumber(a->duration(), b->duration());
}

const char* const kWeekdayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

}  // namespace

bool DragSchedulePreview::operator==(const DragSchedulePreview& other) const
{
    if (taskID != other.taskID || day != other.day || scheduledTime != other.scheduledTime
        || !(duration == other.duration) || isFull != other.isFull || blocks.size() != other.blocks.size())
        return false;
    // The sizes are equal by now, so one index fits both lists; blocks are matched by position.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (!sameBlockSignature(blocks[i], other.blocks[i]))
            return false;
    }
    return true;
}

CompletionPullOffer CompletionPullOffer::make(const QString& taskID, const std::optional<QString>& title,
                                              platform::Date newStart, const platform::Calendar& calendar)
{
    // Only an absent title gets the fallback; an empty one is used as it is.
    const QString name = title ? *title : QStringLiteral("your next task");
    return CompletionPullOffer{
        taskID, newStart,
        QStringLiteral("A gap opened. Start %1 at %2?").arg(name, clockText(calendar.components(newStart)))};
}

DueTodayDragOffer DueTodayDragOffer::make(const QString& taskID, platform::Date targetDay,
                                          const platform::Calendar& calendar)
{
    const int weekday = calendar.weekday(targetDay);  // 1 = Sunday
    return DueTodayDragOffer{taskID, targetDay, QString::fromLatin1(kPrimaryCopy),
                             QStringLiteral("Move the deadline to ") + QLatin1String(kWeekdayNames[weekday - 1])};
}

QString TimerAlert::identity() const
{
    // Title and minutes stay out: firm alerts 3 and 4 minutes over share this identity, though ==
    // tells them apart.
    return std::holds_alternative<Gentle>(value) ? QStringLiteral("gentle") : QStringLiteral("firm");
}

}  // namespace mirn
