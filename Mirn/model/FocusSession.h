/*
 * Gives typed access to one stored focus session. Getters and setters pass through the keys to the
 * PersistentModel base, and nothing is computed between the fields, so start, end and duration
 * agree only if the caller makes them agree.
 */
#pragma once

#include "platform/Date.h"
#include "platform/PersistentModel.h"

#include <QString>
#include <QUuid>
#include <memory>
#include <optional>
#include <vector>

namespace mirn {

// One stretch of focused work (entity "FocusSession"); schema only. `id` is unique.
class FocusSession final : public platform::PersistentModel {
public:
    static const platform::EntityDescription& entityDescription();

    // endTime stands last because a parameter with a default cannot come before ones without. The
    // count and the success flag convert into each other implicitly, as do the two doubles, so
    // swapped arguments can compile.
    FocusSession(const QUuid& id, const QString& taskTitle, platform::Date startTime, double durationSeconds,
                 double averageFocusSignal, qint64 interruptionsCount, bool completedSuccessfully,
                 std::optional<platform::Date> endTime = std::nullopt);
    // Hands ready values to the base without running the setters.
    explicit FocusSession(platform::Materialized materialized) : PersistentModel(std::move(materialized)) {}

    struct Keys {
        static constexpr platform::Key<FocusSession, QUuid> id{0};
        static constexpr platform::Key<FocusSession, QString> taskTitle{1};
        static constexpr platform::Key<FocusSession, platform::Date> startTime{2};
        // The one optional field. It is number 3 here, as in the attribute list, although it is
        // the last constructor parameter.
        static constexpr platform::Key<FocusSession, std::optional<platform::Date>> endTime{3};
        static constexpr platform::Key<FocusSession, double> durationSeconds{4};
        static constexpr platform::Key<FocusSession, double> averageFocusSignal{5};
        static constexpr platform::Key<FocusSession, qint64> interruptionsCount{6};
        static constexpr platform::Key<FocusSession, bool> completedSuccessfully{7};
    };

    QUuid id() const { return get(Keys::id); }
    void setId(const QUuid& value) { set(Keys::id, value); }
    QString taskTitle() const { return get(Keys::taskTitle); }
    void setTaskTitle(const QString& value) { set(Keys::taskTitle, value); }
    platform::Date startTime() const { return get(Keys::startTime); }
    void setStartTime(platform::Date value) { set(Keys::startTime, value); }
    std::optional<platform::Date> endTime() const { return get(Keys::endTime); }
    // Does not touch durationSeconds: ending a session that began 1800 seconds earlier leaves the
    // old duration until setDurationSeconds() is called.
    void setEndTime(const std::optional<platform::Date>& value) { set(Keys::endTime, value); }
    double durationSeconds() const { return get(Keys::durationSeconds); }
    void setDurationSeconds(double value) { set(Keys::durationSeconds, value); }
    double averageFocusSignal() const { return get(Keys::averageFocusSignal); }
    void setAverageFocusSignal(double value) { set(Keys::averageFocusSignal, value); }
    qint64 interruptionsCount() const { return get(Keys::interruptionsCount); }
    void setInterruptionsCount(qint64 value) { set(Keys::interruptionsCount, value); }
    bool completedSuccessfully() const { return get(Keys::completedSuccessfully); }
    // Independent of the end time; setting one does not imply the other.
    void setCompletedSuccessfully(bool value) { set(Keys::completedSuccessfully, value); }
};

}  // namespace mirn
