#pragma once

#include "reading/CognitiveClassifier.h"

namespace mirn {

// The sentence-embedding classifier. No sentence embedding ships on this platform, so it always runs
// in its fallback mode: a rest or exercise title gets the reset reading, every other title the
// fallback reading (load 0.5, confidence 0.1), which leaves the decision to a composition's veto;
// notes get no reading.
class SemanticEmbeddingEngine final : public CognitiveClassifier {
public:
    SemanticEmbeddingEngine();

    LoadClassification classify(const QString& title) const override;
    std::optional<NotesClassification> classifyNotes(const QString& notes) const override;
};

}  // namespace mirn
