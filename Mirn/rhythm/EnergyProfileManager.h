#pragma once

#include "model/Chronotype.h"
#include "model/EnergyProfileSettings.h"
#include "platform/DefaultsStore.h"

#include <QObject>
#include <QString>

namespace mirn {

// The person's rhythm as the planner keeps it: chronotype, waking hours and end-of-work hour, each kept
// in the defaults store ("mirn.chronotype", "mirn.awakeStartHour", "mirn.awakeEndHour",
// "mirn.endOfWorkHour") and written whenever it is set.
class EnergyProfileManager final : public QObject, public EnergyProfileSettings {
    Q_OBJECT
public:
    // Loads the stored values; missing or unreadable ones take the chronotype's defaults.
    explicit EnergyProfileManager(platform::DefaultsStore& store, QObject* parent = nullptr);

    // The one profile of the process, over the process's defaults store.
    static EnergyProfileManager& shared();

    Chronotype chronotype() const { return chronotype_; }
    void setChronotype(Chronotype chronotype) override;
    int awakeStartHour() const { return awakeStartHour_; }
    void setAwakeStartHour(int hour) override;
    int awakeEndHour() const { return awakeEndHour_; }
    void setAwakeEndHour(int hour) override;
    double endOfWorkHour() const override { return endOfWorkHour_; }
    // A hour that is not finite is refused: it could not be turned into minutes.
    void setEndOfWorkHour(double hour);

    // "Early in the day", "Middle of the day", "Later in the day", "In two shorter stretches".
    static QString summary(Chronotype chronotype);

Q_SIGNALS:
    void chronotypeChanged();
    void awakeStartHourChanged();
    void awakeEndHourChanged();
    void endOfWorkHourChanged();

private:
    platform::DefaultsStore& store_;
    Chronotype chronotype_ = Chronotype::bear;
    int awakeStartHour_ = 8;
    int awakeEndHour_ = 22;
    double endOfWorkHour_ = 20.0;
};

}  // namespace mirn
