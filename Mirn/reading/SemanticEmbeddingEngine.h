#pragma once

#include "model/Enumerations.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "reading/CognitiveClassifier.h"

#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace mirn {

namespace platform {
class SentenceEmbedding;
class SentenceEmbeddingProvider;
}  // namespace platform

// A load and the short task descriptions of that weight.
struct AnchorGroup {
    double load = 0.0;
    QStringList sentences;
};

// The sentence-embedding classifier: a title's load is read from its similarity to centroids of anchor
// sentences of known weight (the two nearest tiers interpolated, then fixed phrase caps), its category
// from the nearest category centroid, and its confidence from the margin between the two best tiers.
// Notes are read against urgency and stakes poles. The centroids are computed once, at construction,
// and only when the English sentence embedding exists then; without one a title gets the reset reading
// or the fallback reading and notes get none. The platform's embedding is asked for on every call.
// Read-only after construction, so any thread may classify.
class SemanticEmbeddingEngine final : public CognitiveClassifier {
public:
    using Vector = std::vector<double>;

    // `provider` none: the platform's. `clock` none: the system clock. `calendar` none: the current
    // calendar at each call. Clock and calendar place the dates found in notes.
    explicit SemanticEmbeddingEngine(std::shared_ptr<const platform::SentenceEmbeddingProvider> provider = nullptr,
                                     const platform::Clock* clock = nullptr,
                                     std::optional<platform::Calendar> calendar = std::nullopt);

    // The process-wide instance over the platform's embedding, made on first use.
    static const SemanticEmbeddingEngine& shared();
    static std::shared_ptr<const SemanticEmbeddingEngine> sharedPointer();

    LoadClassification classify(const QString& title) const override { return classifyTitle(TitleText(title)); }
    LoadClassification classifyTitle(const TitleText& text) const override;
    std::optional<NotesClassification> classifyNotes(const QString& notes) const override;

    // The fixed anchor tables.
    static const std::vector<AnchorGroup>& loadAnchorGroups();
    static const std::map<TaskCategory, QStringList>& categoryAnchors();
    static const QStringList& urgencyHighAnchors();
    static const QStringList& urgencyLowAnchors();
    static const QStringList& stakesHighAnchors();
    static const QStringList& stakesLowAnchors();

    // The computed centroids.
    const std::vector<std::pair<double, Vector>>& loadTiers() const { return loadTiers_; }
    const std::map<TaskCategory, Vector>& categoryCentroids() const { return categoryCentroids_; }

    // Over the first min(|a|, |b|) components; 0 when that is none or the norms' product is not above 1e-9.
    static double cosineSimilarity(const Vector& a, const Vector& b);
    // The two most similar tiers' loads weighted by similarity; 0.5 without tiers.
    double interpolatedLoad(const Vector& vector) const;
    // 4 × the margin between the two best tiers, within 0.15 ... 1; 0.15 with fewer than two tiers.
    double tierConfidence(const Vector& vector) const;
    std::optional<TaskCategory> nearestCategory(const Vector& vector) const;
    // The first phrase list that the lower-cased title contains caps or floors the load.
    static double applyPhraseCaps(const QString& title, double load);

private:
    // The phrase caps over the title already lower-cased.
    static double applyLoweredPhraseCaps(const QString& lowered, double load);
    std::shared_ptr<const platform::SentenceEmbedding> englishEmbedding() const;
    std::optional<Vector> embed(const platform::SentenceEmbedding& embedding, const QString& text) const;
    std::optional<Vector> centroid(const platform::SentenceEmbedding& embedding, const QStringList& sentences) const;
    void precomputeCentroids(const platform::SentenceEmbedding& embedding);

    std::shared_ptr<const platform::SentenceEmbeddingProvider> provider_;
    const platform::Clock* clock_;
    std::optional<platform::Calendar> calendar_;

    std::vector<std::pair<double, Vector>> loadTiers_;
    std::map<TaskCategory, Vector> categoryCentroids_;
    std::optional<Vector> urgencyHighCentroid_;
    std::optional<Vector> urgencyLowCentroid_;
    std::optional<Vector> stakesHighCentroid_;
    std::optional<Vector> stakesLowCentroid_;
};

}  // namespace mirn
