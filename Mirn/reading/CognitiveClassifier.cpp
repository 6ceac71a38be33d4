/*
 * Cuts a title into lowered words, looks among them for rest and exercise words, and combines two
 * load classifiers into one reading. `TitleText` does the cutting once and keeps spans into its
 * lowered text, so later steps can look at words without copying them. The composed classifier
 * asks its primary first and turns to the second only when the primary is unsure; the shared
 * default pairs the embedding engine as primary with the vector projection as veto.
 */
#include "reading/CognitiveClassifier.h"

#include "reading/SemanticEmbeddingEngine.h"
#include "reading/VectorProjection.h"

#include <array>
#include <cmath>

namespace mirn {

namespace {

// Combining marks count as part of a word, so a letter followed by a separate accent is not cut in
// two.
bool isWordCharacter(char32_t c)
{
    const auto category = QChar::category(c);
    return QChar::isLetterOrNumber(c) || category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
        || category == QChar::Mark_Enclosing;
}

// The words are compared exactly with lowered title words, so each entry must be lower case.
const QStringList& resetWords()
{
    static const QStringList words = {QStringLiteral("gym"),  QStringLiteral("sleep"),      QStringLiteral("workout"),
                                      QStringLiteral("exercise"), QStringLiteral("nap"),    QStringLiteral("walk"),
                                      QStringLiteral("meditation"), QStringLiteral("meditate"), QStringLiteral("yoga"),
                                      QStringLiteral("run"),  QStringLiteral("jog")};
    return words;
}

}  // namespace

// Passes on the plain title, for classifiers that have no use for the cut words.
LoadClassification CognitiveClassifier::classifyTitle(const TitleText& text) const
{
    return classify(text.title());
}

TitleText::TitleText(const QString& title) : title_(title)
{
    // An ASCII title is lowered and cut in one pass, as toLower would lower it, without its case tables.
    const QChar* const source = title.constData();
    const qsizetype size = title.size();
    bool upper = false;
    bool ascii = true;
    qsizetype start = -1;
    // The loop stops at the first non-ASCII unit. `start` is -1 while no word is open; "Gym at 7"
    // gives the spans (0,3), (4,2) and, closed after the loop, (7,1).
    for (qsizetype i = 0; i < size && ascii; ++i) {
        const char16_t unit = source[i].unicode();
        ascii = unit < 0x80;
        upper = upper || (unit >= u'A' && unit <= u'Z');
        const bool word = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9');
        if (word) {
            if (start < 0)
                start = i;
        } else if (start >= 0) {
            spans_.append(Span{start, i - start});
            start = -1;
        }
    }
    if (ascii) {
        if (start >= 0)
            spans_.append(Span{start, size - start});
        // Nothing to lower, so the title itself serves, and Qt shares its data instead of copying
        // it. The spans fit either text, as ASCII lowering keeps every position.
        if (!upper) {
            lowered_ = title;
            return;
        }
        // The buffer starts uninitialized, so the loop must write every unit, unchanged ones
        // included.
        lowered_ = QString(size, Qt::Uninitialized);
        QChar* const out = lowered_.data();
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t unit = source[i].unicode();
            out[i] = QChar(unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit);
        }
        return;
    }
    // The spans found so far are positions in the original title. Lowering can change the length
    // (U+0130 becomes two units), so the cutting starts again on the lowered text.
    spans_.clear();
    lowered_ = title.toLower();
    // Each word is a run of whole code points of the lowered title, so it is cut out of it as it stands;
    // a lone surrogate reads as U+FFFD, which is no word character.
    const QChar* const text = lowered_.constData();
    const qsizetype loweredSize = lowered_.size();
    start = -1;
    qsizetype i = 0;
    while (i < loweredSize) {
        const char16_t unit = text[i].unicode();
        qsizetype width = 1;
        bool word = false;
        if (unit < 0x80) {
            word = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9');
        } else if (QChar::isHighSurrogate(unit) && i + 1 < loweredSize && text[i + 1].isLowSurrogate()) {
            // Both halves of a surrogate pair are judged as one code point and stepped over
            // together, so a span never splits a pair.
            width = 2;
            word = isWordCharacter(QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
        } else if (!QChar::isSurrogate(unit)) {
            word = isWordCharacter(unit);
        }
        if (word) {
            if (start < 0)
                start = i;
        } else if (start >= 0) {
            spans_.append(Span{start, i - start});
            start = -1;
        }
        i += width;
    }
    // A word that runs to the end of the title meets no separator, so it is closed here.
    if (start >= 0)
        spans_.append(Span{start, loweredSize - start});
}

QStringList TitleText::words() const
{
    QStringList words;
    words.reserve(spans_.size());
    for (const Span& span : spans_)
        words.append(lowered_.mid(span.start, span.length));
    return words;
}

QStringList titleWords(const QString& title)
{
    return TitleText(title).words();
}

std::optional<QString> systemResetWord(const QStringList& words)
{
    // The title's order decides, not the list's: "walk then gym" gives "walk".
    for (const QString& word : words) {
        if (resetWords().contains(word))
            return word;
    }
    return std::nullopt;
}

std::optional<QString> systemResetWord(const TitleText& text)
{
    // The rest and exercise words by length: a word is compared only with those of its own length.
    static constexpr qsizetype kLongest = 10;
    // Built once, on the first call. `kLongest` must be at least the length of the longest reset
    // word ("meditation", 10), since the length is used as an index here without a check.
    static const std::array<QStringList, kLongest + 1> byLength = [] {
        std::array<QStringList, kLongest + 1> lists;
        for (const QString& word : resetWords())
            lists[std::size_t(word.size())].append(word);
        return lists;
    }();
    for (qsizetype w = 0; w < text.wordCount(); ++w) {
        const QStringView word = text.word(w);
        // Must come before the lookup, as a longer word would index past the end of the array.
        if (word.size() > kLongest)
            continue;
        for (const QString& reset : byLength[std::size_t(word.size())]) {
            if (word == reset)
                return reset;
        }
    }
    return std::nullopt;
}

ComposedCognitiveClassifier::ComposedCognitiveClassifier(std::shared_ptr<const CognitiveClassifier> primary,
                                                         std::shared_ptr<const CognitiveClassifier> veto)
    : primary_(std::move(primary)), veto_(std::move(veto))
{
}

// The veto wins only if the primary's confidence is under 0.6, its own is over 0.8 and the loads
// differ by more than 0.3. With a primary load of 0.5 at confidence 0.4 and a veto at 0.9, a veto
// load of 0.9 replaces the reading, while 0.8 leaves it. The trace carries the primary's
// confidence in both outcomes.
ComposedCognitiveClassifier::Traced ComposedCognitiveClassifier::classifyTraced(const TitleText& text) const
{
    LoadClassification primary = primary_->classifyTitle(text);
    // A NaN confidence fails every comparison and keeps the primary's reading.
    if (primary.confidence < 0.6) {
        LoadClassification veto = veto_->classifyTitle(text);
        // Loads are decimal readings: a difference of 0.3 written in decimals (0.8 against 0.5) is 0.3,
        // not the binary 0.30000000000000004 that subtracting gives.
        if (veto.confidence > 0.8 && std::fabs(veto.cognitiveLoad - primary.cognitiveLoad) > 0.3 + 1e-12)
            return Traced{std::move(veto), primary.confidence, true};
    }
    // Read before the move, because the braced list below is evaluated from left to right.
    const double confidence = primary.confidence;
    return Traced{std::move(primary), confidence, false};
}

std::optional<NotesClassification> ComposedCognitiveClassifier::classifyNotes(const QString& notes) const
{
    // Notes go to the primary alone; no veto is applied to them.
    return primary_->classifyNotes(notes);
}

const ComposedCognitiveClassifier& ComposedCognitiveClassifier::sharedDefault()
{
    // Built on the first call and shared from then on; C++ makes this initialization happen once
    // even when several threads arrive together.
    static const ComposedCognitiveClassifier classifier(SemanticEmbeddingEngine::sharedPointer(),
                                                        VectorProjection::sharedPointer());
    return classifier;
}

const ComposedCognitiveClassifier& defaultLoadClassifier()
{
    return ComposedCognitiveClassifier::sharedDefault();
}

}  // namespace mirn
