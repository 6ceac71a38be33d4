#include "rhythm/EnergyProfileManager.h"

#include "model/MirnDefaults.h"
#include "platform/Logger.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirn {

namespace {

const platform::Logger& logger()
{
    static const platform::Logger instance(QStringLiteral("EnergyProfile"));
    return instance;
}

const QString kChronotypeKey = QStringLiteral("mirn.chronotype");
const QString kAwakeStartHourKey = QStringLiteral("mirn.awakeStartHour");
const QString kAwakeEndHourKey = QStringLiteral("mirn.awakeEndHour");
const QString kEndOfWorkHourKey = QStringLiteral("mirn.endOfWorkHour");

// A stored hour above 0 that fits an int; 0 stands for nothing stored.
std::optional<int> storedHour(const platform::DefaultsStore& store, const QString& key)
{
    const qint64 value = store.integer(key);
    if (value <= 0 || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

EnergyProfileManager::EnergyProfileManager(platform::DefaultsStore& store, QObject* parent) : QObject(parent), store_(store)
{
    if (const std::optional<QString> text = store_.string(kChronotypeKey))
        chronotype_ = fromRaw<Chronotype>(*text).value_or(Chronotype::bear);
    awakeStartHour_ = storedHour(store_, kAwakeStartHourKey).value_or(defaultWakeHour(chronotype_));
    awakeEndHour_ = storedHour(store_, kAwakeEndHourKey).value_or(defaultAwakeEndHour(chronotype_));

    double hour = store_.object(kEndOfWorkHourKey) ? store_.doubleValue(kEndOfWorkHourKey) : awakeEndHour_ - 2.0;
    // Written so that a stored NaN is raised like a low hour and the upper bound wins.
    if (!(hour > awakeStartHour_ + 1.0))
        hour = awakeStartHour_ + 1.0;
    if (hour > awakeEndHour_)
        hour = awakeEndHour_;
    endOfWorkHour_ = hour;
}

EnergyProfileManager& EnergyProfileManager::shared()
{
    static EnergyProfileManager* const instance = new EnergyProfileManager(MirnDefaults::store());
    return *instance;
}

void EnergyProfileManager::setChronotype(Chronotype chronotype)
{
    store_.setString(kChronotypeKey, toRaw(chronotype));
    logger().debug("chronotype set to %{public}s", summary(chronotype));
    if (chronotype == chronotype_)
        return;
    chronotype_ = chronotype;
    Q_EMIT chronotypeChanged();
}

void EnergyProfileManager::setAwakeStartHour(int hour)
{
    store_.setInteger(kAwakeStartHourKey, hour);
    if (hour == awakeStartHour_)
        return;
    awakeStartHour_ = hour;
    Q_EMIT awakeStartHourChanged();
}

void EnergyProfileManager::setAwakeEndHour(int hour)
{
    store_.setInteger(kAwakeEndHourKey, hour);
    if (hour == awakeEndHour_)
        return;
    awakeEndHour_ = hour;
    Q_EMIT awakeEndHourChanged();
}

void EnergyProfileManager::setEndOfWorkHour(double hour)
{
    if (!std::isfinite(hour)) {
        logger().error("setEndOfWorkHour: not a finite hour, kept %{public}.2f", endOfWorkHour_);
        return;
    }
    store_.setDouble(kEndOfWorkHourKey, hour);
    if (hour == endOfWorkHour_)
        return;
    endOfWorkHour_ = hour;
    Q_EMIT endOfWorkHourChanged();
}

QString EnergyProfileManager::summary(Chronotype chronotype)
{
    switch (chronotype) {
    case Chronotype::lion:
        return QStringLiteral("Early in the day");
    case Chronotype::bear:
        return QStringLiteral("Middle of the day");
    case Chronotype::wolf:
        return QStringLiteral("Later in the day");
    case Chronotype::dolphin:
        return QStringLiteral("In two shorter stretches");
    }
    return {};
}

}  // namespace mirn
