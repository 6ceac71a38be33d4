#include "reading/SemanticEmbeddingEngine.h"

#include "platform/Logger.h"

namespace mirn {

namespace {

const platform::Logger& tasksLogger()
{
    static const platform::Logger logger(QStringLiteral("Tasks"));
    return logger;
}

}  // namespace

SemanticEmbeddingEngine::SemanticEmbeddingEngine()
{
    tasksLogger().notice("NLEmbedding unavailable - using fallback mode");
}

LoadClassification SemanticEmbeddingEngine::classify(const QString& title) const
{
    if (const auto reset = systemResetWord(titleWords(title))) {
        return LoadClassification{0.0, TaskCategory::recharge, 1.0, true, QStringList{*reset}, ClosedRange<int>{20, 60}};
    }
    return LoadClassification{0.5, std::nullopt, 0.1, false, {}, std::nullopt};
}

std::optional<NotesClassification> SemanticEmbeddingEngine::classifyNotes(const QString&) const
{
    return std::nullopt;
}

}  // namespace mirn
