/*
 * Pins down how EnergyProfileManager reads its settings from a DefaultsStore and writes them back.
 * The first test fills a store, builds a manager on it and compares the values it settles on; the
 * second drives the setters, looks at the raw store, the signal and the log, then builds another
 * manager on the same store to prove the values survive.
 */
#include "rhythm/EnergyProfileManager.h"
#include "platform/DefaultsStore.h"
#include "platform/Logger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace mirn;
using platform::DefaultsStore;

TEST(EnergyProfileManager, LoadsStoredValuesWithTheChronotypesDefaults)
{
    struct Case {
        const char* name;
        // Fills the store before the manager is built, since the values are checked as they stand
        // right after construction.
        std::function<void(DefaultsStore&)> arrange;
        Chronotype chronotype;
        int start, end;
        // The expected hour stays between one hour after the start and the end of the waking day:
        // with 8 to 22, a stored 23.5 becomes 22.0 and 7.0 becomes 9.0.
        double endOfWork;
    };
    const Case cases[] = {
        {"nothing stored", [](DefaultsStore&) {}, Chronotype::bear, 8, 22, 20.0},
        {"a wolf", [](DefaultsStore& s) { s.setString("mirn.chronotype", "wolf"); }, Chronotype::wolf, 10, 24, 22.0},
        {"an owl is no chronotype", [](DefaultsStore& s) { s.setString("mirn.chronotype", "owl"); }, Chronotype::bear, 8, 22, 20.0},
        {"a stored 0 counts as nothing", [](DefaultsStore& s) { s.setInteger("mirn.awakeStartHour", 0); }, Chronotype::bear, 8, 22, 20.0},
        {"end of work after bed", [](DefaultsStore& s) { s.setDouble("mirn.endOfWorkHour", 23.5); }, Chronotype::bear, 8, 22, 22.0},
        {"end of work before the first hour", [](DefaultsStore& s) { s.setDouble("mirn.endOfWorkHour", 7.0); }, Chronotype::bear, 8,
         22, 9.0},
        {"end of work that is no number", [](DefaultsStore& s) { s.setDouble("mirn.endOfWorkHour", std::nan("")); },
         Chronotype::bear, 8, 22, 9.0},
        {"a short waking day", [](DefaultsStore& s) {
             // With start and end both 20, the lower limit would be 21 and the upper 20; the upper
             // one wins, giving 20.0.
             s.setInteger("mirn.awakeStartHour", 20);
             s.setInteger("mirn.awakeEndHour", 20);
         },
         Chronotype::bear, 20, 20, 20.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultsStore store(QStringLiteral("t"));
        c.arrange(store);
        // Taken after arrange and before construction, so a default written back during loading
        // shows up as an extra key.
        const QStringList keysBefore = store.keys();
        const EnergyProfileManager profile(store);
        EXPECT_EQ(profile.chronotype(), c.chronotype);
        EXPECT_EQ(profile.awakeStartHour(), c.start);
        EXPECT_EQ(profile.awakeEndHour(), c.end);
        EXPECT_EQ(profile.endOfWorkHour(), c.endOfWork);
        EXPECT_EQ(store.keys(), keysBefore) << "nothing is written back at load";
    }
}

TEST(EnergyProfileManager, SettingAValueStoresIt)
{
    DefaultsStore store(QStringLiteral("t"));
    EnergyProfileManager profile(store);
    int changes = 0;
    QObject::connect(&profile, &EnergyProfileManager::chronotypeChanged, [&changes] { ++changes; });
    platform::LogCapture log;

    profile.setChronotype(Chronotype::lion);
    profile.setAwakeStartHour(6);
    // 25 lies past midnight; it is stored as given and comes back as 25 after a reload, not
    // wrapped to 1.
    profile.setAwakeEndHour(25);
    profile.setEndOfWorkHour(17.5);

    EXPECT_EQ(store.string("mirn.chronotype"), QString("lion"));
    // The integer is expected back as a 64-bit QVariant, although the setter was given an int.
    EXPECT_EQ(store.object("mirn.awakeStartHour"), QVariant(qlonglong(6)));
    EXPECT_EQ(store.object("mirn.awakeEndHour"), QVariant(qlonglong(25)));
    EXPECT_EQ(store.object("mirn.endOfWorkHour"), QVariant(17.5));
    // Four setters ran but only one signal is due, as the three hour setters must not emit
    // chronotypeChanged.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(log.messages("EnergyProfile"), std::vector<QString>{"chronotype set to Early in the day"});

    const EnergyProfileManager reloaded(store);
    EXPECT_EQ(reloaded.chronotype(), Chronotype::lion);
    EXPECT_EQ(reloaded.awakeEndHour(), 25);
    EXPECT_EQ(reloaded.endOfWorkHour(), 17.5);

    // A refused value must change neither the manager nor the store, so both are checked for the
    // earlier 17.5.
    profile.setEndOfWorkHour(std::numeric_limits<double>::infinity());
    EXPECT_EQ(profile.endOfWorkHour(), 17.5) << "an hour that is no clock hour is refused";
    EXPECT_EQ(store.object("mirn.endOfWorkHour"), QVariant(17.5));
}
