#include "model/PersonalSpeedProfile.h"

namespace mirn {

const platform::EntityDescription& PersonalSpeedProfile::entityDescription()
{
    static const platform::EntityDescription entity =
        platform::EntityBuilder<PersonalSpeedProfile>(QStringLiteral("PersonalSpeedProfile"))
            .attribute(Keys::highLoadRatio, "highLoadRatio").defaultValue(1.0)
            .attribute(Keys::highLoadSamples, "highLoadSamples").defaultValue(qint64{0})
            .attribute(Keys::medLoadRatio, "medLoadRatio").defaultValue(1.0)
            .attribute(Keys::medLoadSamples, "medLoadSamples").defaultValue(qint64{0})
            .attribute(Keys::lowLoadRatio, "lowLoadRatio").defaultValue(1.0)
            .attribute(Keys::lowLoadSamples, "lowLoadSamples").defaultValue(qint64{0})
            .attribute(Keys::lastUpdated, "lastUpdated").defaultValueMadeBy([] { return platform::ModelValueTraits<platform::Date>::store(platform::Date::now()); })
            .attribute(Keys::urgencyCorrectionsPredicted, "urgencyCorrectionsPredicted").defaultValue(std::vector<double>())
            .attribute(Keys::urgencyCorrectionsCorrected, "urgencyCorrectionsCorrected").defaultValue(std::vector<double>())
            .attribute(Keys::recurringKeys, "recurringKeys").defaultValue(QStringList())
            .attribute(Keys::recurringRatios, "recurringRatios").defaultValue(std::vector<double>())
            .attribute(Keys::recurringSamples, "recurringSamples").defaultValue(std::vector<qint64>())
            .attribute(Keys::recurringLastUpdated, "recurringLastUpdated").defaultValue(std::vector<platform::Date>())
            .attribute(Keys::conceptKeys, "conceptKeys").defaultValue(QStringList())
            .attribute(Keys::conceptRatios, "conceptRatios").defaultValue(std::vector<double>())
            .attribute(Keys::conceptSamples, "conceptSamples").defaultValue(std::vector<qint64>())
            .attribute(Keys::conceptLastUpdated, "conceptLastUpdated").defaultValue(std::vector<platform::Date>())
            .attribute(Keys::learnedLoadJSON, "learnedLoadJSON").defaultValue("")
            .build();
    return entity;
}

PersonalSpeedProfile::PersonalSpeedProfile() : PersistentModel(entityDescription()) {}

}  // namespace mirn
