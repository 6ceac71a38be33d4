#pragma once

#include "platform/Calendar.h"
#include "platform/Date.h"

#include <QObject>
#include <QString>
#include <optional>

namespace mirn {

class MirnArch;

namespace platform {
class DefaultsStore;
}

// At most one sentence about how the recent weeks have run, from the finished-task history, the
// sealed days, the live plan and the task list. Silent during the first week after install. The
// screen that shows it owns the engine and refreshes it each time it is shown. Main thread only.
class ObservationEngine : public QObject {
    Q_OBJECT
public:
    // One past day of one weekday: its work blocks and how many of them were completed.
    struct DayRecord {
        platform::Date date;
        int scheduled = 0;
        int completed = 0;
    };

    explicit ObservationEngine(platform::Calendar calendar, QObject* parent = nullptr);

    const std::optional<QString>& todayObservation() const { return todayObservation_; }
    const platform::Calendar& calendar() const { return calendar_; }

    // Tries the rules in order and publishes the first sentence found; a refresh that finds none
    // keeps the sentence there was.
    virtual void refresh(const MirnArch& arch);

    virtual std::optional<QString> sundayMustDoObservation(const MirnArch& arch) const;
    virtual std::optional<QString> weekdayObservation(const MirnArch& arch) const;
    virtual std::optional<QString> afternoonOverrunObservation(const MirnArch& arch) const;
    virtual std::optional<QString> startedBlocksObservation(const MirnArch& arch) const;
    virtual std::optional<QString> hardThingsEarlyObservation(const MirnArch& arch) const;
    static std::optional<QString> harderWorkObservation(const MirnArch& arch);
    static std::optional<QString> longerWorkObservation(const MirnArch& arch);

    // Whole days from the date stored under "mirnInstallDate" to now; 0 without one.
    static int daysSinceInstall(const platform::DefaultsStore& defaults, platform::Date now, const platform::Calendar& calendar);

Q_SIGNALS:
    void todayObservationChanged();

protected:
    void setTodayObservation(const std::optional<QString>& value);

private:
    platform::Calendar calendar_;
    std::optional<QString> todayObservation_;
};

}  // namespace mirn
