/*
 * Tests the bundled word table at three levels: that it loads through VectorProjection without
 * errors, that each raw JSON entry has a usable key and values in range, and that everyday titles
 * come out with a sensible kind of effort, load and duration. The first and last tests go through
 * the projection, while the middle one parses the bytes itself, so it can name the exact key and
 * field at fault. All three start from the same resource bytes.
 */
#include "platform/Logger.h"
#include "reading/CognitiveClassifier.h"
#include "reading/VectorProjection.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cmath>
#include <set>

using namespace mirn;

namespace {

QByteArray bundledDatabase()
{
    // The path comes from VectorProjection's own constant, so the tests read the very resource it
    // names.
    QFile file(QString::fromLatin1(VectorProjection::kDatabaseResource));
    // A resource that cannot be opened gives empty bytes; the load and range tests assert against
    // that before they go on.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The values must equal the indices dominantDimension() returns, because the classification test
// casts that index straight to a Mode.
enum Mode { analytical = 0, creative = 1, administrative = 2, execution = 3 };

}  // namespace

// The resource must really be linked into the executable: a missing or broken file leaves every
// title on the default reading without anything failing loudly.
TEST(WordDatabase, LoadsFromTheBundledResourceWithoutErrors)
{
    const QByteArray data = bundledDatabase();
    ASSERT_FALSE(data.isEmpty()) << "resource " << VectorProjection::kDatabaseResource << " is not bundled";

    // The capture has to exist before the projection is built, or the messages logged during
    // loading would be missed.
    platform::LogCapture capture;
    const VectorProjection projection(data, nullptr);
    for (const platform::LogEntry& entry : capture.entries()) {
        if (entry.category == QLatin1String("VectorProjection")) {
            // Entries below error level, such as warnings, are let through.
            EXPECT_LT(entry.level, platform::LogLevel::error) << entry.message.toStdString();
        }
    }
    // A floor rather than an exact count, so words can be added without touching the test, while a
    // table that loads only in part is still noticed.
    EXPECT_GE(projection.keywordMap().size(), 600u);
    EXPECT_TRUE(capture.contains(QStringLiteral("Loaded %1 words from database").arg(projection.keywordMap().size())));

    // The process-wide instance reads the same resource.
    EXPECT_EQ(VectorProjection::shared().keywordMap(), projection.keywordMap());
}

TEST(WordDatabase, EveryKeyIsATitlePhraseAndEveryEntryIsInRange)
{
    // Malformed JSON parses to a null document, whose object is empty, so the next assertion also
    // catches syntax errors.
    const QJsonObject root = QJsonDocument::fromJson(bundledDatabase()).object();
    ASSERT_FALSE(root.isEmpty());

    // A key that is not one to three title words, or that holds a reset word, can never match.
    static const QRegularExpression shape(QStringLiteral("^[a-z0-9]+( [a-z0-9]+){0,2}$"));
    // Compared with whole tokens: "run" in a key fails, "running" does not.
    static const std::set<QString> resetWords{"gym", "sleep", "workout", "exercise", "nap", "walk",
                                              "meditation", "meditate", "yoga", "run", "jog"};

    struct Field {
        const char* name;
        double low;
        double high;
        // True for fields that must hold whole numbers, here the durations in minutes.
        bool whole;
    };
    const Field fields[] = {
        {"an_weight", 0.0, 1.0, false},
        {"cr_weight", 0.0, 1.0, false},
        {"ad_weight", 0.0, 1.0, false},
        {"ex_weight", 0.0, 1.0, false},
        {"total_load", 0.0, 1.0, false},
        {"typical_duration_min", 1.0, 480.0, true},
        {"typical_duration_max", 1.0, 480.0, true},
        {"confidence", 0.5, 0.95, false},
    };

    for (auto it = root.begin(); it != root.end(); ++it) {
        const QString key = it.key();
        SCOPED_TRACE(key.toStdString());
        EXPECT_TRUE(shape.match(key).hasMatch());
        // The key must survive the title tokenizer unchanged. If tokenizing dropped or altered one
        // of its words, the joined text would differ and the key could not equal a phrase cut from
        // a title.
        EXPECT_EQ(VectorProjection::tokenize(key).join(QLatin1Char(' ')), key);
        for (const QString& word : VectorProjection::tokenize(key))
            EXPECT_EQ(resetWords.count(word), 0u) << "reset word " << word.toStdString();

        ASSERT_TRUE(it.value().isObject());
        const QJsonObject entry = it.value().toObject();
        double weightSum = 0.0;
        for (const Field& field : fields) {
            const QJsonValue value = entry.value(QLatin1String(field.name));
            ASSERT_TRUE(value.isDouble()) << field.name;
            const double number = value.toDouble();
            EXPECT_GE(number, field.low) << field.name;
            EXPECT_LE(number, field.high) << field.name;
            if (field.whole) {
                // JSON has a single number type, so 12.5 minutes would parse without complaint;
                // comparing with the floor rejects it.
                EXPECT_EQ(number, std::floor(number)) << field.name;
            }
        }
        for (const char* weight : {"an_weight", "cr_weight", "ad_weight", "ex_weight"})
            weightSum += entry.value(QLatin1String(weight)).toDouble();
        // Each weight may be 0 on its own, but four zeros would pass the range checks and leave
        // the entry with no kind of effort at all.
        EXPECT_GT(weightSum, 0.0);
        EXPECT_LE(entry.value(QLatin1String("typical_duration_min")).toInt(),
                  entry.value(QLatin1String("typical_duration_max")).toInt());
    }
}

// Everyday titles land on the kind of effort and the load a person would expect; a table whose
// weights drift would send deep work into quick-admin slots or chores into focus blocks.
TEST(WordDatabase, ClassifiesEverydayTitlesSensibly)
{
    const VectorProjection projection(bundledDatabase(), nullptr);
    struct Case {
        const char* title;
        // The accepted kinds; a title that can fairly be read two ways, such as "Call mom", lists
        // both.
        std::set<Mode> modes;
        double minLoad;
        double maxLoad;
    };
    const Case cases[] = {
        {"Write thesis chapter", {analytical, creative}, 0.6, 1.0},
        {"Debug the login crash", {analytical}, 0.6, 1.0},
        {"Study for the calculus exam", {analytical}, 0.6, 1.0},
        {"Problem set 4", {analytical}, 0.6, 1.0},
        {"Prepare slides for Monday", {analytical, creative}, 0.5, 1.0},
        {"Edit video for the channel", {creative}, 0.6, 1.0},
        {"Brainstorm names for the band", {creative}, 0.5, 1.0},
        {"Pay electricity bill", {administrative}, 0.0, 0.4},
        {"Reply to emails", {administrative}, 0.0, 0.4},
        {"Fill out forms", {administrative}, 0.0, 0.4},
        {"Expense report", {administrative}, 0.0, 0.45},
        {"File taxes", {administrative}, 0.4, 0.8},
        {"Do laundry", {execution}, 0.0, 0.3},
        {"Pick up groceries", {execution}, 0.0, 0.3},
        {"Clean the bathroom", {execution}, 0.0, 0.35},
        {"Dentist appointment", {execution}, 0.0, 0.4},
        {"Call mom", {execution, administrative}, 0.0, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const ResonanceResult result = projection.classifyResonance(QString::fromUtf8(c.title));
        // Without a matched keyword the result would be the default reading, and the checks below
        // would say nothing about the table.
        EXPECT_FALSE(result.matchedKeywords.isEmpty());
        EXPECT_FALSE(result.isSystemReset);
        // count() is 1 when the dominant kind is among the accepted ones and 0 otherwise.
        EXPECT_EQ(c.modes.count(static_cast<Mode>(result.vector.dominantDimension())), 1u)
            << "dominant dimension " << result.vector.dominantDimension();
        EXPECT_GE(result.totalLoad, c.minLoad);
        EXPECT_LE(result.totalLoad, c.maxLoad);
        EXPECT_LE(result.estimatedDurationRange.lowerBound, result.estimatedDurationRange.upperBound);
    }

    // Deep work is read as longer than a quick chore.
    EXPECT_GT(projection.classifyResonance(QStringLiteral("Write thesis chapter")).estimatedDurationRange.upperBound,
              projection.classifyResonance(QStringLiteral("Pay electricity bill")).estimatedDurationRange.upperBound);
}
