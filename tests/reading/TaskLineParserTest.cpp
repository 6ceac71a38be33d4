/*
 * Runs whole lines, with and without notes, through FastParser::parse and checks the composed
 * result: title, duration, load, urgency, stakes, date and recurrence. The fixture builds parsers
 * on a clock fixed at kParseNow, with either the shared embedding classifier or a scripted one.
 * Classifier and profile are handed over as shared pointers, so a test can change them after the
 * parser is built and see the effect in the next parse. The last test uses a default-constructed
 * parser instead.
 */
#include "model/LearnedDurationModel.h"
#include "model/PersonalSpeedProfile.h"
#include "reading/FastParser.h"
#include "reading/SemanticEmbeddingEngine.h"

#include "ReadingTestSupport.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

// Wednesday 11 June 2025, 10:00 in Berlin.
const Date kParseNow = berlin(2025, 6, 11, 10, 0);

// A classifier whose readings a test sets; it records the notes it was asked about.
class ScriptedClassifier final : public CognitiveClassifier {
public:
    // A confidence of 0.9 counts as sure, so the keyword classifier does not replace this reading
    // and a test sees its own numbers in the result.
    LoadClassification reading{0.5, TaskCategory::deepFocus, 0.9, false, {QStringLiteral("essay")}, ClosedRange<int>{20, 60}};
    std::optional<NotesClassification> notesReading;
    // Mutable because classifyNotes is const in the interface but has to record its calls.
    mutable std::vector<QString> askedNotes;

    LoadClassification classify(const QString&) const override { return reading; }
    std::optional<NotesClassification> classifyNotes(const QString& notes) const override
    {
        askedNotes.push_back(notes);
        return notesReading;
    }
};

class TaskLineParser : public ::testing::Test {
protected:
    // Without a classifier the parser falls back to the shared embedding one; without a profile no
    // speed ratio is applied.
    std::unique_ptr<FastParser> parser(std::shared_ptr<const CognitiveClassifier> classifier = nullptr,
                                       std::shared_ptr<const PersonalSpeedProfile> profile = nullptr)
    {
        // The extractor gets the same clock and calendar as the parser, so that "tomorrow" in a
        // line is counted from the same now.
        auto extractor = std::make_shared<DefaultMetadataExtractor>(clock, test::berlinCalendar(),
                                                                    QLocale(QLocale::English, QLocale::UnitedStates));
        return std::make_unique<FastParser>(std::move(classifier), std::move(profile), std::move(extractor), clock,
                                            test::berlinCalendar());
    }

    platform::ManualClock clock{kParseNow};
};

struct LineCase {
    const char* line;
    // Empty means no notes are passed at all, which differs from an empty note.
    std::optional<const char*> notes;
    const char* title;
    ClosedRange<int> range;
    DurationSource durationSource;
    double urgency;
    double stakes;
    bool novel;
};

// The shared sentence-embedding classifier has no embedding here, so its fallback reading is the
// primary and the keyword classifier decides when it is sure.
TEST_F(TaskLineParser, ReadsLinesAndNotesWithTheInertEmbedding)
{
    // When the cuts would leave no title, as in "tomorrow 30m", the whole line is kept as the
    // title while its 30 minutes still count; a blank line gets the placeholder title. Word scores
    // ignore case and repeats: "URGENT urgent" gives 0.5, the same as a single "urgent" in the
    // last test of this file.
    const LineCase cases[] = {
        {"write essay 45m", {}, "write essay", {45, 45}, DurationSource::explicit_, 0.0, 0.0, false},
        {"calculus", {}, "calculus", {45, 120}, DurationSource::keyword, 0.0, 0.0, false},
        {"", {}, "Untitled Task", {30, 30}, DurationSource::default_, 0.0, 0.0, false},
        {"   ", {}, "Untitled Task", {30, 30}, DurationSource::default_, 0.0, 0.0, false},
        {"tomorrow 30m", {}, "tomorrow 30m", {30, 30}, DurationSource::explicit_, 0.0, 0.0, false},
        // Urgency and stakes come from the notes only, never from the line.
        {"urgent exam asap", {}, "urgent exam asap", {30, 30}, DurationSource::default_, 0.0, 0.0, false},
        {"calculus", "urgent, asap, due today", "calculus", {45, 120}, DurationSource::keyword, 1.0, 0.0, false},
        {"calculus", "soonish", "calculus", {45, 120}, DurationSource::keyword, 0.15, 0.0, false},
        {"calculus", "client presentation review", "calculus", {45, 120}, DurationSource::keyword, 0.0, 1.0, false},
        {"calculus", "URGENT urgent: the final exam", "calculus", {45, 120}, DurationSource::keyword, 0.5, 0.8, false},
        {"calculus", "", "calculus", {45, 120}, DurationSource::keyword, 0.0, 0.0, false},
        // Novelty from the title or the notes.
        {"Prototype the widget", {}, "Prototype the widget", {30, 30}, DurationSource::default_, 0.0, 0.0, true},
        {"", "a first pass", "Untitled Task", {30, 30}, DurationSource::default_, 0.0, 0.0, true},
    };
    const auto fastParser = parser();
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<QString> notes = c.notes ? std::optional<QString>(QString::fromUtf8(*c.notes)) : std::nullopt;
        const TaskParseResult result =
            fastParser->parse(QString::fromUtf8(c.line), notes, QStringLiteral("list-1"), QStringLiteral("cal-9"));
        EXPECT_EQ(result.cleanTitle, QString::fromUtf8(c.title));
        EXPECT_EQ(result.estimatedDurationRange, c.range);
        EXPECT_EQ(result.durationSource, c.durationSource);
        EXPECT_DOUBLE_EQ(result.urgencyScore, c.urgency);
        EXPECT_DOUBLE_EQ(result.stakesLevel, c.stakes);
        EXPECT_EQ(result.noveltyFlag, c.novel);
        // Notes, list and calendar must come back as they were given, including the difference
        // between no notes and an empty note.
        EXPECT_EQ(result.notes, notes);
        EXPECT_EQ(result.listId, QStringLiteral("list-1"));
        EXPECT_EQ(result.destinationCalendarIdentifier, QStringLiteral("cal-9"));
        EXPECT_EQ(result.embeddingConfidence, 0.1);  // always the primary's confidence
        EXPECT_FALSE(result.personalSpeedRatio);
    }
}

TEST_F(TaskLineParser, TakesTheKeywordVetoWhole)
{
    const TaskParseResult result = parser()->parse(QStringLiteral("calculus"));
    EXPECT_TRUE(result.keywordVetoed);
    // Load, category, matched words and confidence all change together. The fallback reading would
    // have given a load of 0.5 and no category, as it does for "zxqv" below.
    EXPECT_DOUBLE_EQ(result.cognitiveLoad, 0.88);
    EXPECT_EQ(result.taskCategory, TaskCategory::deepFocus);
    EXPECT_EQ(result.matchedKeywords, QStringList{QStringLiteral("calculus")});
    EXPECT_DOUBLE_EQ(result.loadConfidence, 0.85);

    // A title the keywords do not know keeps the embedding's fallback reading.
    const TaskParseResult unknown = parser()->parse(QStringLiteral("zxqv"));
    EXPECT_FALSE(unknown.keywordVetoed);
    EXPECT_DOUBLE_EQ(unknown.cognitiveLoad, 0.5);
    EXPECT_FALSE(unknown.taskCategory);
    EXPECT_EQ(unknown.durationSource, DurationSource::default_);
}

TEST_F(TaskLineParser, CarriesTheRuleReading)
{
    // Day, time and recurrence are all cut from the line, which leaves only "dentist". Now is
    // Wednesday 11 June, so the typed Friday is the 13th, the next Monday is the 16th, and the
    // typed 3pm is kept on the moved date.
    const TaskParseResult result = parser()->parse(QStringLiteral("dentist on friday at 3pm every monday"));
    EXPECT_EQ(result.cleanTitle, QStringLiteral("dentist"));
    // The Friday is off the Monday rule: the series starts on the Monday after it.
    EXPECT_EQ(result.resolvedDueDate, berlin(2025, 6, 16, 15));
    EXPECT_EQ(result.dueDateSource, DateSource::regex);
    EXPECT_EQ(result.resolvedDuePhrasing, DuePhrasing::at);
    EXPECT_TRUE(result.dueDayPinned);
    EXPECT_EQ(result.recurrence, RecurrenceKind::weekday(2));

    const TaskParseResult none = parser()->parse(QStringLiteral("buy milk"));
    EXPECT_FALSE(none.resolvedDueDate);
    EXPECT_EQ(none.dueDateSource, DateSource::none);
}

TEST_F(TaskLineParser, ComposesAnInjectedClassifierWithItsNotesReading)
{
    auto classifier = std::make_shared<ScriptedClassifier>();
    // In order: urgency, stakes, a deadline and a load hint.
    classifier->notesReading = NotesClassification{0.3, 0.7, berlin(2025, 6, 20, 9), 1.0};
    const auto fastParser = parser(classifier);

    // The notes reading replaces the word lists and blends its load hint into the title's load.
    const TaskParseResult result = fastParser->parse(QStringLiteral("essay"), QStringLiteral("urgent asap"));
    EXPECT_DOUBLE_EQ(result.urgencyScore, 0.3);
    EXPECT_DOUBLE_EQ(result.stakesLevel, 0.7);
    // The hint weighs 0.3 against 0.7 for the title's own load: 0.7 × 0.5 + 0.3 × 1.0 = 0.65.
    EXPECT_DOUBLE_EQ(result.cognitiveLoad, 0.65);
    EXPECT_EQ(result.estimatedDurationRange, (ClosedRange<int>{20, 60}));
    EXPECT_EQ(result.durationSource, DurationSource::embedding);
    EXPECT_EQ(result.embeddingConfidence, 0.9);
    EXPECT_FALSE(result.keywordVetoed);
    // No typed date: the notes' deadline stands, from the embedding.
    EXPECT_EQ(result.resolvedDueDate, berlin(2025, 6, 20, 9));
    EXPECT_EQ(result.dueDateSource, DateSource::embedding);

    // A typed date always wins.
    const TaskParseResult typed = fastParser->parse(QStringLiteral("essay tomorrow"), QStringLiteral("x"));
    EXPECT_EQ(typed.resolvedDueDate, berlin(2025, 6, 12));
    EXPECT_EQ(typed.dueDateSource, DateSource::regex);

    // Notes are asked about only when given (an empty note counts).
    classifier->askedNotes.clear();
    fastParser->parse(QStringLiteral("essay"));
    // A null QString inside the optional is still a given note, unlike the call above, so exactly
    // one entry is recorded.
    fastParser->parse(QStringLiteral("essay"), QString());
    EXPECT_EQ(classifier->askedNotes, std::vector<QString>{QString()});
}

TEST_F(TaskLineParser, FallsBackToTheDefaultRangeWithoutAUsableOne)
{
    auto classifier = std::make_shared<ScriptedClassifier>();
    // A range that starts at zero minutes is as unusable as a missing one: the parser drops it for
    // the default of 30 to 30.
    classifier->reading.durationRange = ClosedRange<int>{0, 30};
    EXPECT_EQ(parser(classifier)->parse(QStringLiteral("essay")).durationSource, DurationSource::default_);
    classifier->reading.durationRange.reset();
    const TaskParseResult result = parser(classifier)->parse(QStringLiteral("essay"));
    EXPECT_EQ(result.durationSource, DurationSource::default_);
    EXPECT_EQ(result.estimatedDurationRange, (ClosedRange<int>{30, 30}));
}

TEST_F(TaskLineParser, AppliesTheSpeedProfileAfterRecordedCompletions)
{
    auto classifier = std::make_shared<ScriptedClassifier>();
    // A load of 0.75 lies in the high band, the one whose statistics are read and set below.
    classifier->reading.cognitiveLoad = 0.75;
    auto profile = std::make_shared<PersonalSpeedProfile>();
    // Built once, before any sample exists: the ratio has to be read from the profile at each
    // parse, not copied when the parser is made.
    const auto fastParser = parser(classifier, profile);

    // Six completions are not enough to trust the band.
    for (int i = 0; i < 6; ++i)
        profile->recordSample(0.75, 30, 45, kParseNow);
    EXPECT_FALSE(fastParser->parse(QStringLiteral("essay")).personalSpeedRatio);

    // From seven on the band's ratio is blended towards 1 by the sample count ...
    profile->recordSample(0.75, 30, 45, kParseNow);
    const double ratio = profile->bandStats(LoadBand::high).ratio;
    // The samples stand at 45 / 30 = 1.5, and seven of them must have carried the band's ratio
    // past 1.3. The exact value is left to the profile and only the blend is checked here.
    EXPECT_GT(ratio, 1.3);
    ASSERT_TRUE(fastParser->parse(QStringLiteral("essay")).personalSpeedRatio);
    // With seven samples the ratio weighs 7/15 and the neutral 1 weighs the remaining 8/15.
    EXPECT_NEAR(*fastParser->parse(QStringLiteral("essay")).personalSpeedRatio, ratio * 7.0 / 15.0 + 8.0 / 15.0, 1e-12);

    // ... and taken whole from fifteen.
    profile->setBandStats(LoadBand::high, 10, 1.3);
    // Ten samples: 1.3 × 10/15 + 1 × 5/15 = 1.2.
    EXPECT_NEAR(*fastParser->parse(QStringLiteral("essay")).personalSpeedRatio, 1.2, 1e-12);
    profile->setBandStats(LoadBand::high, 20, 1.3);
    EXPECT_DOUBLE_EQ(*fastParser->parse(QStringLiteral("essay")).personalSpeedRatio, 1.3);

    // The band follows the load after the notes' hint: 0.5 blended with 1.0 is 0.65, medium.
    classifier->reading.cognitiveLoad = 0.5;
    classifier->notesReading = NotesClassification{0.3, 0.0, std::nullopt, 1.0};
    // Fifteen is the smallest count at which the ratio is taken whole. The high band still holds
    // 1.3, so choosing the wrong band would show in the result.
    profile->setBandStats(LoadBand::medium, 15, 0.8);
    EXPECT_DOUBLE_EQ(*fastParser->parse(QStringLiteral("essay"), QStringLiteral("n")).personalSpeedRatio, 0.8);
}

TEST_F(TaskLineParser, BiasesUrgencyWithinZeroToOne)
{
    auto classifier = std::make_shared<ScriptedClassifier>();
    // An urgency of 0.3 is the starting point for the three checks below; only the correction
    // lists change between them.
    classifier->notesReading = NotesClassification{0.3, 0.0, std::nullopt, std::nullopt};
    auto profile = std::make_shared<PersonalSpeedProfile>();
    const auto fastParser = parser(classifier, profile);

    // Nine predictions give no bias.
    profile->setUrgencyCorrectionsPredicted(std::vector<double>(9, 0.5));
    profile->setUrgencyCorrectionsCorrected(std::vector<double>(9, 0.0));
    EXPECT_DOUBLE_EQ(fastParser->parse(QStringLiteral("essay"), QStringLiteral("n")).urgencyScore, 0.3);

    // Ten pairs are enough for a bias. The corrected values lie 0.5 below the predicted ones,
    // which is more than the 0.3 there is to take away, so the score stops at 0.
    profile->setUrgencyCorrectionsPredicted(std::vector<double>(10, 0.5));
    profile->setUrgencyCorrectionsCorrected(std::vector<double>(10, 0.0));
    EXPECT_DOUBLE_EQ(fastParser->parse(QStringLiteral("essay"), QStringLiteral("n")).urgencyScore, 0.0);

    // Only the corrected list is replaced; the predictions stay at 0.5. The corrections now lie
    // 1.0 above them, and 0.3 + 1.0 is held at 1.
    profile->setUrgencyCorrectionsCorrected(std::vector<double>(10, 1.5));
    EXPECT_DOUBLE_EQ(fastParser->parse(QStringLiteral("essay"), QStringLiteral("n")).urgencyScore, 1.0);
}

// The app's own wiring: the shared embedding classifier over the platform's (absent) embedding.
TEST(TaskLineParserWiring, ReadsALineInFullWithThePlatformsProviders)
{
    const LoadClassification fallback = SemanticEmbeddingEngine::shared().classify(QStringLiteral("business plan"));
    EXPECT_DOUBLE_EQ(fallback.confidence, 0.1);
    EXPECT_FALSE(SemanticEmbeddingEngine::shared().classifyNotes(QStringLiteral("due today")));

    // This parser does not use the fixture's fixed clock. The line and the notes name no date, so
    // the expectations do not depend on the day the test runs.
    const FastParser parser;
    const TaskParseResult result = parser.parse(QStringLiteral("business plan 2h"), QStringLiteral("client is waiting, urgent"));
    EXPECT_EQ(result.cleanTitle, QStringLiteral("business plan"));
    // A typed length beats the keyword range, yet the keyword reading still supplies the category:
    // the source is explicit while keywordVetoed is true.
    EXPECT_EQ(result.estimatedDurationRange, (ClosedRange<int>{120, 120}));
    EXPECT_EQ(result.durationSource, DurationSource::explicit_);
    EXPECT_TRUE(result.keywordVetoed);
    EXPECT_EQ(result.taskCategory, TaskCategory::deepFocus);
    // Both scores come from the notes by the word lists, because the shared classifier gives no
    // notes reading: "urgent" gives 0.5 and the client wording 0.4.
    EXPECT_DOUBLE_EQ(result.urgencyScore, 0.5);
    EXPECT_DOUBLE_EQ(result.stakesLevel, 0.4);
    EXPECT_FALSE(result.resolvedDueDate);
}

}  // namespace
}  // namespace mirn
