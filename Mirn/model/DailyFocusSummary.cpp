/*
 * Describes the stored daily focus record and fills a new one. All five fields are set by the
 * constructor, after the base has received the shared description that the setters depend on.
 */
#include "model/DailyFocusSummary.h"

namespace mirn {

const platform::EntityDescription& DailyFocusSummary::entityDescription()
{
    // Initialised on the first call only; the attribute order matches the key numbers 0 to 4.
    static const platform::EntityDescription entity =
        platform::EntityBuilder<DailyFocusSummary>(QStringLiteral("DailyFocusSummary"))
            .attribute(Keys::date, "date").unique()
            .attribute(Keys::averageFocusScore, "averageFocusScore")
            .attribute(Keys::minutesInDeepFocus, "minutesInDeepFocus")
            .attribute(Keys::minutesOffTask, "minutesOffTask")
            .attribute(Keys::totalReadings, "totalReadings")
            .build();
    return entity;
}

DailyFocusSummary::DailyFocusSummary(platform::Date date, double averageFocusScore, double minutesInDeepFocus,
                                     double minutesOffTask, qint64 totalReadings)
    : PersistentModel(entityDescription())
{
    setDate(date);
    setAverageFocusScore(averageFocusScore);
    setMinutesInDeepFocus(minutesInDeepFocus);
    setMinutesOffTask(minutesOffTask);
    setTotalReadings(totalReadings);
}

}  // namespace mirn
