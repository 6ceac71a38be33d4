/*
 * Describes the stored focus session record and fills a new one. The base gets the shared
 * description first, then the setters write the eight fields in key order, which differs from the
 * parameter order because the end time comes last among the parameters.
 */
#include "model/FocusSession.h"

namespace mirn {

const platform::EntityDescription& FocusSession::entityDescription()
{
    // Initialised on the first call and shared by every later one.
    static const platform::EntityDescription entity =
        platform::EntityBuilder<FocusSession>(QStringLiteral("FocusSession"))
            .attribute(Keys::id, "id").unique()
            .attribute(Keys::taskTitle, "taskTitle")
            .attribute(Keys::startTime, "startTime")
            .attribute(Keys::endTime, "endTime")
            .attribute(Keys::durationSeconds, "durationSeconds")
            .attribute(Keys::averageFocusSignal, "averageFocusSignal")
            .attribute(Keys::interruptionsCount, "interruptionsCount")
            .attribute(Keys::completedSuccessfully, "completedSuccessfully")
            .build();
    return entity;
}

FocusSession::FocusSession(const QUuid& id, const QString& taskTitle, platform::Date startTime, double durationSeconds,
                           double averageFocusSignal, qint64 interruptionsCount, bool completedSuccessfully,
                           std::optional<platform::Date> endTime)
    : PersistentModel(entityDescription())
{
    setId(id);
    setTaskTitle(taskTitle);
    setStartTime(startTime);
    // May be std::nullopt, which records a session without an end time; the duration is still
    // stored as given.
    setEndTime(endTime);
    setDurationSeconds(durationSeconds);
    setAverageFocusSignal(averageFocusSignal);
    setInterruptionsCount(interruptionsCount);
    setCompletedSuccessfully(completedSuccessfully);
}

}  // namespace mirn
