/*
 * Scores a task title for load, category and confidence, and a notes text for urgency, stakes,
 * load and a date, by comparing sentence vectors. The constructor averages anchor sentences into
 * centroids for the load tiers, the categories and the four poles. Each classify call then asks
 * the provider for the embedding again, turns its text into a vector and measures cosine
 * similarity against those centroids. For titles, fixed phrase rules adjust the interpolated load
 * before a duration range is picked from it.
 */
#include "reading/SemanticEmbeddingEngine.h"

#include "platform/DataDetector.h"
#include "platform/Logger.h"
#include "platform/SentenceEmbedding.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <tuple>

namespace mirn {

namespace {

const platform::Logger& embeddingLogger()
{
    static const platform::Logger logger(QStringLiteral("Tasks"));
    return logger;
}

// Case-sensitive substring test, so the text must already be lower-case like the phrases.
// "production api" is also found in "production apis".
bool containsAnyPhrase(const QString& lowered, std::initializer_list<QLatin1StringView> phrases)
{
    return std::any_of(phrases.begin(), phrases.end(),
                       [&lowered](QLatin1StringView phrase) { return lowered.contains(phrase); });
}

// The two highest similarities to the tiers, with their loads, best first.
struct BestTiers {
    double s1 = 0.0;
    double l1 = 0.0;
    double s2 = 0.0;
    double l2 = 0.0;
    std::size_t count = 0;
};

// Ranks the tiers by similarity to the vector and keeps the top two. With one tier the second pair
// stays 0, and with none all fields do, so callers must check the count before relying on s2 and
// l2.
BestTiers bestTiers(const std::vector<std::pair<double, SemanticEmbeddingEngine::Vector>>& tiers,
                    const SemanticEmbeddingEngine::Vector& vector)
{
    std::vector<std::pair<double, double>> scored;  // similarity, load
    scored.reserve(tiers.size());
    for (const auto& tier : tiers)
        scored.emplace_back(SemanticEmbeddingEngine::cosineSimilarity(vector, tier.second), tier.first);
    // Descending by similarity; the stable sort leaves equally similar tiers in table order, so
    // ties resolve predictably.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    BestTiers best;
    best.count = scored.size();
    if (!scored.empty())
        std::tie(best.s1, best.l1) = scored[0];
    if (scored.size() > 1)
        std::tie(best.s2, best.l2) = scored[1];
    return best;
}

}  // namespace

SemanticEmbeddingEngine::SemanticEmbeddingEngine(std::shared_ptr<const platform::SentenceEmbeddingProvider> provider,
                                                 const platform::Clock* clock, std::optional<platform::Calendar> calendar)
    : provider_(provider ? std::move(provider) : platform::SentenceEmbeddingProvider::system())
    , clock_(clock ? clock : &platform::Clock::system())
    , calendar_(std::move(calendar))
{
    // Needs provider_ to be set already. When no embedding is found the centroids stay empty for
    // the life of the object, and the classify methods have to cope with that.
    if (const auto embedding = englishEmbedding())
        precomputeCentroids(*embedding);
    else
        embeddingLogger().notice("NLEmbedding unavailable - using fallback mode");
}

const SemanticEmbeddingEngine& SemanticEmbeddingEngine::shared()
{
    return *sharedPointer();
}

std::shared_ptr<const SemanticEmbeddingEngine> SemanticEmbeddingEngine::sharedPointer()
{
    static const std::shared_ptr<const SemanticEmbeddingEngine> instance = std::make_shared<const SemanticEmbeddingEngine>();
    return instance;
}

std::shared_ptr<const platform::SentenceEmbedding> SemanticEmbeddingEngine::englishEmbedding() const
{
    return provider_->sentenceEmbedding(QStringLiteral("en"));
}

std::optional<SemanticEmbeddingEngine::Vector> SemanticEmbeddingEngine::embed(const platform::SentenceEmbedding& embedding,
                                                                              const QString& text) const
{
    auto vector = embedding.vector(text);
    // The embedding is outside the program: a vector that cannot be compared is no vector.
    if (!vector || !platform::isUsableEmbeddingVector(*vector))
        return std::nullopt;
    return vector;
}

// Component-wise mean of the sentences that could be embedded: {1, 0} and {0, 1} give {0.5, 0.5}.
// Sentences without a vector count in neither the sum nor the divisor, and nullopt means none was
// usable.
std::optional<SemanticEmbeddingEngine::Vector> SemanticEmbeddingEngine::centroid(const platform::SentenceEmbedding& embedding,
                                                                                 const QStringList& sentences) const
{
    Vector sum;
    std::size_t count = 0;
    for (const QString& sentence : sentences) {
        const auto vector = embed(embedding, sentence);
        if (!vector)
            continue;
        // The first usable vector sets the centroid's length; later ones add only the components
        // both have, which keeps the loop inside both arrays.
        if (count == 0)
            sum.assign(vector->size(), 0.0);
        const std::size_t n = std::min(sum.size(), vector->size());
        for (std::size_t i = 0; i < n; ++i)
            sum[i] += (*vector)[i];
        ++count;
    }
    if (count == 0)
        return std::nullopt;
    for (double& component : sum)
        component /= static_cast<double>(count);
    return sum;
}

// A group without a centroid is dropped, so the tiers and the category map hold only entries that
// can be compared. The poles stay optional instead, and classifyNotes reads a missing one as
// similarity 0.
void SemanticEmbeddingEngine::precomputeCentroids(const platform::SentenceEmbedding& embedding)
{
    for (const AnchorGroup& group : loadAnchorGroups()) {
        if (auto c = centroid(embedding, group.sentences))
            loadTiers_.emplace_back(group.load, std::move(*c));
    }
    for (const auto& [category, sentences] : categoryAnchors()) {
        if (auto c = centroid(embedding, sentences))
            categoryCentroids_.emplace(category, std::move(*c));
    }
    urgencyHighCentroid_ = centroid(embedding, urgencyHighAnchors());
    urgencyLowCentroid_ = centroid(embedding, urgencyLowAnchors());
    stakesHighCentroid_ = centroid(embedding, stakesHighAnchors());
    stakesLowCentroid_ = centroid(embedding, stakesLowAnchors());
    embeddingLogger().debug("precomputed %ld load tiers + %ld category centroids", loadTiers_.size(),
                            categoryCentroids_.size());
}

double SemanticEmbeddingEngine::cosineSimilarity(const Vector& a, const Vector& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    if (n == 0)
        return 0.0;
    double dot = 0.0;
    double normA = 0.0;
    double normB = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        dot += a[i] * b[i];
        normA += a[i] * a[i];
        normB += b[i] * b[i];
    }
    const double norms = std::sqrt(normA) * std::sqrt(normB);
    // Written as a negated comparison so that a NaN product also returns 0 instead of spreading
    // into the sort and the scores.
    if (!(norms > 1e-9))
        return 0.0;
    return dot / norms;
}

double SemanticEmbeddingEngine::interpolatedLoad(const Vector& vector) const
{
    if (loadTiers_.empty())
        return 0.5;
    const BestTiers best = bestTiers(loadTiers_, vector);
    if (best.count == 1)
        return best.l1;
    // Similarities 0.6 and 0.4 with loads 0.8 and 0.5 give (0.48 + 0.20) / 1.0 = 0.68. The 1e-9
    // keeps two zero similarities from dividing by zero.
    return (best.s1 * best.l1 + best.s2 * best.l2) / std::max(best.s1 + best.s2, 1e-9);
}

double SemanticEmbeddingEngine::tierConfidence(const Vector& vector) const
{
    if (loadTiers_.size() < 2)
        return 0.15;
    const BestTiers best = bestTiers(loadTiers_, vector);
    // A margin of 0.05 gives 0.2, one of 0.03 gives 0.12 and is raised to 0.15, and 0.25 or more
    // reaches 1.
    return std::min(std::max(4.0 * (best.s1 - best.s2), 0.15), 1.0);
}

std::optional<TaskCategory> SemanticEmbeddingEngine::nearestCategory(const Vector& vector) const
{
    std::optional<TaskCategory> best;
    double bestSimilarity = 0.0;
    for (const auto& [category, centroidVector] : categoryCentroids_) {
        const double similarity = cosineSimilarity(vector, centroidVector);
        // The first category is taken whatever its similarity, so negative values still yield a
        // winner. The strict comparison keeps the earlier map key on a tie.
        if (!best || similarity > bestSimilarity) {
            best = category;
            bestSimilarity = similarity;
        }
    }
    return best;
}

double SemanticEmbeddingEngine::applyPhraseCaps(const QString& title, double load)
{
    return applyLoweredPhraseCaps(title.toLower(), load);
}

// The first list that hits returns, so their order matters: "bug report: memory leak in
// production" stops at the second list with a floor of 0.4 and never reaches 0.72. The limits fit
// the duration cut-offs in classifyTitle: 0.25 stays below 0.4, 0.65 stays below 0.7, 0.4 just
// enters the middle range and 0.72 the long one.
double SemanticEmbeddingEngine::applyLoweredPhraseCaps(const QString& lowered, double load)
{
    if (containsAnyPhrase(lowered, {QLatin1StringView("schedule dentist appointment"),
                                    QLatin1StringView("make dentist appointment"),
                                    QLatin1StringView("add items to shopping list")}))
        return std::min(load, 0.25);
    if (containsAnyPhrase(lowered, {QLatin1StringView("blog post about cooking"), QLatin1StringView("project backlog"),
                                    QLatin1StringView("bug report"), QLatin1StringView("press release")}))
        return std::max(load, 0.4);
    if (containsAnyPhrase(lowered, {QLatin1StringView("journal article"), QLatin1StringView("work agenda"),
                                    QLatin1StringView("performance review"), QLatin1StringView("email template"),
                                    QLatin1StringView("case study draft")}))
        return std::min(load, 0.65);
    if (containsAnyPhrase(lowered, {QLatin1StringView("write code for a machine learning project"),
                                    QLatin1StringView("binary search tree from scratch"),
                                    QLatin1StringView("memory leak in production"),
                                    QLatin1StringView("distributed system fault tolerance"),
                                    QLatin1StringView("investment portfolio risk"), QLatin1StringView("gmat quantitative"),
                                    QLatin1StringView("rust concurrency deadlock"),
                                    QLatin1StringView("distributed caching system"),
                                    QLatin1StringView("advanced biochemistry"), QLatin1StringView("production api"),
                                    QLatin1StringView("production database corruption")}))
        return std::max(load, 0.72);
    return load;
}

LoadClassification SemanticEmbeddingEngine::classifyTitle(const TitleText& text) const
{
    const QString& title = text.title();
    if (const auto reset = systemResetWord(text))
        return LoadClassification{0.0, TaskCategory::recharge, 1.0, true, QStringList{*reset}, ClosedRange<int>{20, 60}};

    const auto embedding = englishEmbedding();
    const auto vector = embedding ? embed(*embedding, title) : std::nullopt;
    // The fallback confidence of 0.1 lies below the 0.15 floor of tierConfidence, so it ranks
    // under any reading made from a vector.
    if (!vector)
        return LoadClassification{0.5, std::nullopt, 0.1, false, {}, std::nullopt};

    // The range follows the adjusted load, while the confidence still comes from the unadjusted
    // tier margin. A title interpolated at 0.5 that contains "production api" is raised to 0.72
    // and gets 60 to 120 instead of 20 to 60.
    const double load = applyLoweredPhraseCaps(text.lowered(), interpolatedLoad(*vector));
    const ClosedRange<int> range = load >= 0.7 ? ClosedRange<int>{60, 120}
        : load >= 0.4                          ? ClosedRange<int>{20, 60}
                                               : ClosedRange<int>{10, 30};
    return LoadClassification{load, nearestCategory(*vector), tierConfidence(*vector), false, {}, range};
}

std::optional<NotesClassification> SemanticEmbeddingEngine::classifyNotes(const QString& notes) const
{
    const auto embedding = englishEmbedding();
    const auto vector = embedding ? embed(*embedding, notes) : std::nullopt;
    if (!vector)
        return std::nullopt;

    const auto similarity = [&vector](const std::optional<Vector>& pole) {
        return pole ? cosineSimilarity(*vector, *pole) : 0.0;
    };
    const double uh = similarity(urgencyHighCentroid_);
    const double ul = similarity(urgencyLowCentroid_);
    const double sh = similarity(stakesHighCentroid_);
    const double sl = similarity(stakesLowCentroid_);

    NotesClassification result;
    // The high pole's share of both similarities: 0.6 against 0.2 gives 0.75. With both poles
    // missing the score is 0, as 1e-9 replaces the zero divisor.
    result.urgencyScore = uh / std::max(uh + ul, 1e-9);
    result.stakesLevel = sh / std::max(sh + sl, 1e-9);
    result.loadHint = interpolatedLoad(*vector);
    const platform::DataDetector detector(platform::DataDetector::dateOrder(QLocale()));
    const platform::Calendar calendar = calendar_ ? *calendar_ : platform::Calendar::current();
    if (const auto found = detector.firstMatch(notes, clock_->now(), calendar))
        result.deadlineRefinement = found->date;
    return result;
}

}  // namespace mirn
