#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace mirn::platform {

// A sentence embedding for one language: maps a text to a vector of one fixed length, or to nothing
// when it cannot vectorise the text.
class SentenceEmbedding {
public:
    virtual ~SentenceEmbedding() = default;
    virtual std::optional<std::vector<double>> vector(const QString& text) const = 0;
};

// Where sentence embeddings come from. Asked again whenever a classifier needs one, so an embedding
// that becomes available later is seen by the next request.
class SentenceEmbeddingProvider {
public:
    virtual ~SentenceEmbeddingProvider() = default;
    // The embedding for a language (a code such as "en"), or none when the platform has none for it.
    virtual std::shared_ptr<const SentenceEmbedding> sentenceEmbedding(const QString& language) const = 0;

    // The platform's provider. No sentence-embedding model ships for this platform, so it has none for
    // any language and the classifiers that ask take their fallback readings.
    static std::shared_ptr<const SentenceEmbeddingProvider> system();
};

// A vector fit to compare: not empty and every component finite. Embeddings come from outside the
// program, so callers drop any other answer.
bool isUsableEmbeddingVector(const std::vector<double>& vector);

}  // namespace mirn::platform
