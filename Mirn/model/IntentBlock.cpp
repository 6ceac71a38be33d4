/*
 * Builds the schema of an intent block and creates blocks whose values come from the defaults
 * declared there. The constructor then only has to bring the two dates into line.
 */
#include "model/IntentBlock.h"

namespace mirn {

const platform::EntityDescription& IntentBlock::entityDescription()
{
    // Id and dates use a function instead of a fixed value; since this description is built once,
    // a fixed value would be the same for every block.
    static const platform::EntityDescription entity =
        platform::EntityBuilder<IntentBlock>(QStringLiteral("IntentBlock"))
            .attribute(Keys::id, "id").defaultValueMadeBy([] { return platform::ModelValue(platform::detail::uuidText(QUuid::createUuid())); })
            .attribute(Keys::title, "title").defaultValue("")
            .attribute(Keys::specificSubject, "specificSubject")
            .attribute(Keys::durationMinutes, "durationMinutes").defaultValue(qint64{30})
            .attribute(Keys::day, "day").defaultValueMadeBy([] { return platform::ModelValueTraits<platform::Date>::store(platform::Date::now()); })
            .attribute(Keys::practiceID, "practiceID")
            .attribute(Keys::isKept, "isKept").defaultValue(true)
            .attribute(Keys::cognitiveLoad, "cognitiveLoad").defaultValue(0.0)
            .attribute(Keys::createdAt, "createdAt").defaultValueMadeBy([] { return platform::ModelValueTraits<platform::Date>::store(platform::Date::now()); })
            .build();
    return entity;
}

IntentBlock::IntentBlock() : PersistentModel(entityDescription())
{
    // The two defaults each ask for the current time on their own and could differ slightly, so
    // one is copied over the other.
    setCreatedAt(day());
}

}  // namespace mirn
