// The task line parser: the rule-based reading, the title's classification, the notes, novelty and
// the person's learned corrections, combined into one parse result.
#include "reading/FastParser.h"

#include "model/LearnedDurationModel.h"
#include "model/PersonalSpeedProfile.h"
#include "reading/CognitiveClassifier.h"
#include "reading/QuickAddParser.h"
#include "reading/SemanticEmbeddingEngine.h"
#include "reading/VectorProjection.h"

#include <QLocale>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <string_view>

namespace mirn {

namespace {

// How many of the phrases the lower-cased text contains; each phrase counts once.
int containedPhraseCount(const QString& lowered, std::initializer_list<QLatin1StringView> phrases)
{
    // Phrases are matched as substrings, so "grades" counts for "grade". They have to be written
    // in lower case, since the text has been lower-cased.
    int count = 0;
    for (const QLatin1StringView phrase : phrases) {
        if (lowered.contains(phrase))
            ++count;
    }
    return count;
}

// Counts the high and the medium phrases separately, weighs each count and caps the sum. With the
// stakes lists and their weights 0.4 and 0.2, "client meeting" gives 0.4 + 0.2 = 0.6.
double weightedPhraseScore(const std::optional<QString>& text, std::initializer_list<QLatin1StringView> high,
                           std::initializer_list<QLatin1StringView> medium, double highWeight, double mediumWeight)
{
    if (!text)
        return 0.0;
    const QString lowered = text->toLower();
    if (lowered.isEmpty())
        return 0.0;
    const double score = highWeight * containedPhraseCount(lowered, high) + mediumWeight * containedPhraseCount(lowered, medium);
    // Three high phrases at 0.5 would make 1.5; the cap keeps the score within 0 ... 1.
    return std::min(score, 1.0);
}

// Words that mark novel, first-time work, in the order of their first letters.
constexpr std::string_view kNovelPhrases[] = {
    "brainstorm", "design from scratch", "draft for the first time", "discover", "explore", "exploring",
    "experiment", "figure out", "figure-out", "first draft", "first pass", "investigate", "learn", "learning",
    "novel", "new approach", "prototype", "research", "study", "studying", "understand", "untangle",
    "wrap my head around",
};

// Only the first letters have to be in order, so "draft" may stand before "discover". The run
// table below needs the phrases of one letter to be neighbours; a phrase put among another
// letter's stops the build here.
static_assert(
    [] {
        for (std::size_t i = 1; i < std::size(kNovelPhrases); ++i) {
            if (kNovelPhrases[i - 1].front() > kNovelPhrases[i].front())
                return false;
        }
        return true;
    }(),
    "the novelty words are kept in the order of their first letters");

// For each letter, the run of phrases in kNovelPhrases that start with it.
struct PhraseRun {
    // Half-open: the run starts at `from` and ends just before `to`. Equal ends mean that no
    // phrase starts with the letter.
    std::size_t from = 0;
    std::size_t to = 0;
};
// Filled at compile time in one pass: the first phrase of a letter sets `from`, and each phrase
// moves `to` past itself. The phrases with 'd' stand at 1, 2 and 3, so their run has `from` 1 and
// `to` 4.
constexpr std::array<PhraseRun, 26> kNovelRuns = [] {
    std::array<PhraseRun, 26> runs{};
    for (std::size_t i = 0; i < std::size(kNovelPhrases); ++i) {
        // 'a' becomes entry 0 and 'z' entry 25, so each phrase must begin with a lower-case ASCII
        // letter.
        PhraseRun& run = runs[std::size_t(kNovelPhrases[i].front() - 'a')];
        if (run.to == run.from)
            run.from = i;
        run.to = i + 1;
    }
    return runs;
}();

// Writes the text lower-cased from `out` on and moves `out` past it; false when it is not all ASCII.
bool lowerAscii(QStringView text, char*& out)
{
    // The caller provides room for the whole text. On false, `out` stands where the copying
    // stopped and the bytes written so far are of no use.
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit >= 0x80)
            return false;
        *out++ = static_cast<char>(unit >= u'A' && unit <= u'Z' ? unit + 32 : unit);
    }
    return true;
}

// The band ratio once enough samples back it: none below 7, blended towards 1 up to 14, whole from 15.
std::optional<double> speedRatio(const PersonalSpeedProfile::BandStats& stats)
{
    if (stats.samples < 7)
        return std::nullopt;
    if (stats.samples < 15) {
        // With 9 samples and a ratio of 1.5 the weight is 9 / 15 = 0.6, which gives 1.5 * 0.6 +
        // 0.4 = 1.3. The weight grows by 1/15 per sample, so nothing jumps when the whole ratio
        // takes over at 15.
        const double weight = static_cast<double>(stats.samples) / 15.0;
        return stats.ratio * weight + (1.0 - weight);
    }
    return stats.ratio;
}

}  // namespace

// The clock is held by reference and must outlive the parser. A missing classifier stays null here
// and is replaced at each parse.
FastParser::FastParser(std::shared_ptr<const CognitiveClassifier> injectedClassifier,
                       std::shared_ptr<const PersonalSpeedProfile> speedProfile,
                       std::shared_ptr<const MetadataExtracting> metadataExtractor, const platform::Clock& clock,
                       platform::Calendar calendar)
    : injectedClassifier_(std::move(injectedClassifier))
    , speedProfile_(std::move(speedProfile))
    , metadataExtractor_(std::move(metadataExtractor))
    , clock_(clock)
    , calendar_(std::move(calendar))
{
    // Built from the members, because `calendar` has already been moved into `calendar_`.
    if (!metadataExtractor_)
        metadataExtractor_ = std::make_shared<DefaultMetadataExtractor>(clock_, calendar_, QLocale());
}

FastParser::~FastParser() = default;

// Reads the line, classifies the cleaned title, then lets the notes and the speed profile adjust
// the figures. The order matters: the classifier gets the title the rules have cleaned, and the
// speed band is looked up from the load after the notes have changed it.
TaskParseResult FastParser::parse(const QString& line, const std::optional<QString>& notes,
                                  const std::optional<QString>& listId,
                                  const std::optional<QString>& destinationCalendarIdentifier) const
{
    const QuickAddParser quickAdd(*metadataExtractor_, clock_, calendar_);
    const QuickAddParseResult q = quickAdd.parse(line);
    // When no title is left, the placeholder takes its place in the classification as well as in
    // the result.
    const QString title = q.cleanTitle.isEmpty() ? QString::fromLatin1(kUntitledTask) : q.cleanTitle;

    // Kept apart from the composition too, because the notes go to this classifier alone, without
    // the keyword veto.
    const std::shared_ptr<const CognitiveClassifier> primary =
        injectedClassifier_ ? injectedClassifier_ : SemanticEmbeddingEngine::sharedPointer();
    const ComposedCognitiveClassifier composed(primary, VectorProjection::sharedPointer());
    const ComposedCognitiveClassifier::Traced traced = composed.classifyTraced(title);
    const LoadClassification& c = traced.classification;

    TaskParseResult result;
    // A typed duration wins over the classifier's range, and 30 minutes stand when neither gives
    // one. A typed 45 becomes the range 45 ... 45; a range with a lower bound of 0 or less counts
    // as none.
    if (q.durationMinutes) {
        result.estimatedDurationRange = {*q.durationMinutes, *q.durationMinutes};
        result.durationSource = DurationSource::explicit_;
    } else if (c.durationRange && c.durationRange->lowerBound > 0) {
        result.estimatedDurationRange = *c.durationRange;
        result.durationSource = traced.vetoed ? DurationSource::keyword : DurationSource::embedding;
    } else {
        result.estimatedDurationRange = {30, 30};
        result.durationSource = DurationSource::default_;
    }

    // An empty note is still a note to read.
    const std::optional<NotesClassification> n = notes ? primary->classifyNotes(*notes) : std::nullopt;

    // The notes can shift the load but not take it over: a title load of 0.5 and a hint of 0.9
    // give 0.35 + 0.27 = 0.62.
    double load = c.cognitiveLoad;
    if (n && n->loadHint)
        load = 0.7 * load + 0.3 * *n->loadHint;

    // Set first, then confirmed, replaced or cleared below. A date the parser is not certain of
    // does not survive: a deadline from the notes replaces it, or the result has no due date.
    result.resolvedDueDate = q.dueDate;
    if (q.provenance.dueDateIsParserCertain) {
        result.dueDateSource = DateSource::regex;
    } else if (n && n->deadlineRefinement) {
        result.resolvedDueDate = n->deadlineRefinement;
        result.dueDateSource = DateSource::embedding;
    } else {
        result.resolvedDueDate.reset();
        result.dueDateSource = DateSource::none;
    }

    // The title itself is never scored for urgency or stakes.
    double urgency = n ? n->urgencyScore : urgencyScore(notes);
    const double stakes = n ? n->stakesLevel : stakesLevel(notes);

    if (speedProfile_) {
        if (const auto bias = speedProfile_->urgencyBias()) {
            urgency = std::min(urgency + *bias, 1.0);
            // Written as a negation so that NaN, which std::min passes on here, becomes 0 just as
            // a negative sum does.
            if (!(urgency >= 0.0))
                urgency = 0.0;
        }
        // Uses the load after blending, so the ratio belongs to the load stored in the result.
        result.personalSpeedRatio = speedRatio(speedProfile_->bandStats(loadBand(load)));
    }

    result.cleanTitle = title;
    result.notes = notes;
    result.cognitiveLoad = load;
    result.taskCategory = c.taskCategory;
    result.isSystemReset = c.isSystemReset;
    result.urgencyScore = urgency;
    result.stakesLevel = stakes;
    // Still the confidence of the title's classification, even when the notes have moved the load.
    result.loadConfidence = c.confidence;
    result.matchedKeywords = c.matchedKeywords;
    result.embeddingConfidence = traced.primaryConfidence;
    result.keywordVetoed = traced.vetoed;
    result.listId = listId;
    result.destinationCalendarIdentifier = destinationCalendarIdentifier;
    result.noveltyFlag = isNovel(title, notes);
    result.resolvedDuePhrasing = q.duePhrasing;
    result.dueDayPinned = q.dueDayPinned;
    result.recurrence = q.recurrence;
    return result;
}

// Two strong phrases are enough for the full score; "asap, next week" gives 0.5 + 0.15 = 0.65.
double FastParser::urgencyScore(const std::optional<QString>& text)
{
    return weightedPhraseScore(text,
                               {QLatin1StringView("due today"), QLatin1StringView("due tonight"), QLatin1StringView("asap"),
                                QLatin1StringView("urgent"), QLatin1StringView("due tomorrow"),
                                QLatin1StringView("last chance"), QLatin1StringView("overdue"),
                                QLatin1StringView("must finish"), QLatin1StringView("critical"),
                                QLatin1StringView("immediately")},
                               {QLatin1StringView("due this week"), QLatin1StringView("soon"), QLatin1StringView("upcoming"),
                                QLatin1StringView("next week"), QLatin1StringView("by friday"),
                                QLatin1StringView("end of week")},
                               0.5, 0.15);
}

// "final exam" gives 0.8, and "important final exam" reaches 1.
double FastParser::stakesLevel(const std::optional<QString>& text)
{
    return weightedPhraseScore(text,
                               {QLatin1StringView("grade"), QLatin1StringView("final"), QLatin1StringView("exam"),
                                QLatin1StringView("deadline"), QLatin1StringView("client"),
                                QLatin1StringView("presentation"), QLatin1StringView("interview"),
                                QLatin1StringView("application"), QLatin1StringView("submission"),
                                QLatin1StringView("promotion"), QLatin1StringView("performance review")},
                               {QLatin1StringView("important"), QLatin1StringView("meeting"), QLatin1StringView("review"),
                                QLatin1StringView("project"), QLatin1StringView("report"),
                                QLatin1StringView("professor"), QLatin1StringView("boss"), QLatin1StringView("manager")},
                               0.4, 0.2);
}

bool FastParser::isNovel(const QString& title, const std::optional<QString>& notes)
{
    // The phrases are ASCII, so an ASCII text is lowered byte by byte and searched as bytes.
    QVarLengthArray<char, 256> ascii(title.size() + 1 + (notes ? notes->size() : 0));
    // Title and notes are joined by a space, which keeps the title's last word apart from the
    // first word of the notes. The buffer has room for exactly that.
    char* out = ascii.data();
    if (lowerAscii(title, out)) {
        *out++ = ' ';
        if (!notes || lowerAscii(*notes, out)) {
            const std::string_view text(ascii.constData(), std::size_t(ascii.size()));
            // At each letter only the phrases that start with it are tried.
            for (std::size_t i = 0; i < text.size(); ++i) {
                const char c = text[i];
                if (c < 'a' || c > 'z')
                    continue;
                const PhraseRun run = kNovelRuns[std::size_t(c - 'a')];
                for (std::size_t p = run.from; p < run.to; ++p) {
                    const std::string_view phrase = kNovelPhrases[p];
                    // Comparing the second letter first spares many calls of starts_with. It
                    // relies on phrases of at least two letters.
                    if (i + 1 < text.size() && text[i + 1] == phrase[1] && text.substr(i).starts_with(phrase))
                        return true;
                }
            }
            return false;
        }
    }
    // Reached when the title or the notes hold a character outside ASCII; the joined text is built
    // afresh and lower-cased by Qt.
    QString text = title + QLatin1Char(' ');
    if (notes)
        text += *notes;
    text = text.toLower();
    return std::any_of(std::begin(kNovelPhrases), std::end(kNovelPhrases), [&text](std::string_view phrase) {
        return text.contains(QLatin1StringView(phrase.data(), qsizetype(phrase.size())));
    });
}

}  // namespace mirn
