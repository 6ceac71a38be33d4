#include "reading/CognitiveClassifier.h"

#include "reading/SemanticEmbeddingEngine.h"
#include "reading/VectorProjection.h"

#include <cmath>

namespace mirn {

namespace {

bool isWordCharacter(char32_t c)
{
    const auto category = QChar::category(c);
    return QChar::isLetterOrNumber(c) || category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
        || category == QChar::Mark_Enclosing;
}

}  // namespace

QStringList titleWords(const QString& title)
{
    // Each word is a run of whole code points of the lowered title, so it is cut out of it as it stands;
    // a lone surrogate reads as U+FFFD, which is no word character.
    QStringList words;
    const QString lowered = title.toLower();
    const QChar* const text = lowered.constData();
    const qsizetype size = lowered.size();
    qsizetype start = -1;
    qsizetype i = 0;
    while (i < size) {
        const char16_t unit = text[i].unicode();
        qsizetype width = 1;
        bool word = false;
        if (unit < 0x80) {
            word = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9');
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            width = 2;
            word = isWordCharacter(QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
        } else if (!QChar::isSurrogate(unit)) {
            word = isWordCharacter(unit);
        }
        if (word) {
            if (start < 0)
                start = i;
        } else if (start >= 0) {
            words.append(lowered.mid(start, i - start));
            start = -1;
        }
        i += width;
    }
    if (start >= 0)
        words.append(lowered.mid(start));
    return words;
}

std::optional<QString> systemResetWord(const QStringList& words)
{
    static const QStringList resetWords = {QStringLiteral("gym"),  QStringLiteral("sleep"),      QStringLiteral("workout"),
                                           QStringLiteral("exercise"), QStringLiteral("nap"),    QStringLiteral("walk"),
                                           QStringLiteral("meditation"), QStringLiteral("meditate"), QStringLiteral("yoga"),
                                           QStringLiteral("run"),  QStringLiteral("jog")};
    for (const QString& word : words) {
        if (resetWords.contains(word))
            return word;
    }
    return std::nullopt;
}

ComposedCognitiveClassifier::ComposedCognitiveClassifier(std::shared_ptr<const CognitiveClassifier> primary,
                                                         std::shared_ptr<const CognitiveClassifier> veto)
    : primary_(std::move(primary)), veto_(std::move(veto))
{
}

ComposedCognitiveClassifier::Traced ComposedCognitiveClassifier::classifyTraced(const QString& title) const
{
    LoadClassification primary = primary_->classify(title);
    // A NaN confidence fails every comparison and keeps the primary's reading.
    if (primary.confidence < 0.6) {
        LoadClassification veto = veto_->classify(title);
        // Loads are decimal readings: a difference of 0.3 written in decimals (0.8 against 0.5) is 0.3,
        // not the binary 0.30000000000000004 that subtracting gives.
        if (veto.confidence > 0.8 && std::fabs(veto.cognitiveLoad - primary.cognitiveLoad) > 0.3 + 1e-12)
            return Traced{std::move(veto), primary.confidence, true};
    }
    const double confidence = primary.confidence;
    return Traced{std::move(primary), confidence, false};
}

std::optional<NotesClassification> ComposedCognitiveClassifier::classifyNotes(const QString& notes) const
{
    return primary_->classifyNotes(notes);
}

const ComposedCognitiveClassifier& ComposedCognitiveClassifier::sharedDefault()
{
    static const ComposedCognitiveClassifier classifier(SemanticEmbeddingEngine::sharedPointer(),
                                                        VectorProjection::sharedPointer());
    return classifier;
}

const ComposedCognitiveClassifier& defaultLoadClassifier()
{
    return ComposedCognitiveClassifier::sharedDefault();
}

}  // namespace mirn
