/*
 * Feeds sleep, screen saver and idle readings straight into the session event object and checks
 * what it reports. The handlers are called directly, so no system service has to be present. The
 * lock state is remembered between calls, which is how repeated announcements are told from real
 * changes.
 */
#include "platform/SessionEvents.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace mirn::platform {
namespace {

TEST(SessionEventsTest, SleepAndScreenSaverSignalsBecomeSessionEventsOncePerChange)
{
    SessionEvents events;
    std::vector<QString> log;
    QObject::connect(&events, &SessionEvents::willSleep, &events, [&] { log.push_back(QStringLiteral("sleep")); });
    QObject::connect(&events, &SessionEvents::didWake, &events, [&] { log.push_back(QStringLiteral("wake")); });
    QObject::connect(&events, &SessionEvents::screenLocked, &events, [&] { log.push_back(QStringLiteral("lock")); });
    QObject::connect(&events, &SessionEvents::screenUnlocked, &events, [&] { log.push_back(QStringLiteral("unlock")); });

    events.handlePrepareForSleep(true);
    events.handlePrepareForSleep(false);
    // Two screen savers announcing the same lock and unlock; an unlock with no lock first is no change.
    events.handleScreenSaverActiveChanged(false);
    // Of the five screen saver calls only this one and the first false after it change the state,
    // so they alone add to the log.
    events.handleScreenSaverActiveChanged(true);
    events.handleScreenSaverActiveChanged(true);
    EXPECT_TRUE(events.isScreenLocked());
    events.handleScreenSaverActiveChanged(false);
    events.handleScreenSaverActiveChanged(false);

    const std::vector<QString> expected{QStringLiteral("sleep"), QStringLiteral("wake"), QStringLiteral("lock"),
                                        QStringLiteral("unlock")};
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(events.isScreenLocked());
}

TEST(SessionEventsTest, AnIdleReadingThatIsMissingOrNotFiniteIsNone)
{
    SessionEvents events;
    // With no reader set there is no reading at all.
    EXPECT_EQ(events.secondsSinceLastInput(), std::nullopt);

    struct Case {
        std::optional<TimeInterval> reading;
        std::optional<TimeInterval> expected;
    };
    const Case cases[] = {
        {12.5, 12.5},
        {std::nullopt, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const Case& c : cases) {
        // Each pass replaces the reader. It refers to the current case and is called before the
        // loop moves on.
        events.setIdleReader([&c] { return c.reading; });
        EXPECT_EQ(events.secondsSinceLastInput(), c.expected);
    }
}

}  // namespace
}  // namespace mirn::platform
