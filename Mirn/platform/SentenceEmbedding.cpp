/*
 * Supplies the platform's embedding provider, one shared instance that answers null for every
 * language, and a check that a vector is usable.
 */
#include "platform/SentenceEmbedding.h"

#include <algorithm>
#include <cmath>

namespace mirn::platform {

namespace {

class NoSentenceEmbeddingProvider final : public SentenceEmbeddingProvider {
public:
    std::shared_ptr<const SentenceEmbedding> sentenceEmbedding(const QString&) const override { return nullptr; }
};

}  // namespace

std::shared_ptr<const SentenceEmbeddingProvider> SentenceEmbeddingProvider::system()
{
    static const std::shared_ptr<const SentenceEmbeddingProvider> provider =
        std::make_shared<const NoSentenceEmbeddingProvider>();
    return provider;
}

bool isUsableEmbeddingVector(const std::vector<double>& vector)
{
    // The empty check is needed on its own, as all_of is true for an empty range.
    return !vector.empty() && std::all_of(vector.begin(), vector.end(), [](double x) { return std::isfinite(x); });
}

}  // namespace mirn::platform
