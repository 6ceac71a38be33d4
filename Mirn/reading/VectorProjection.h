#pragma once

#include "model/TaskVector.h"
#include "platform/DefaultsStore.h"
#include "reading/CognitiveClassifier.h"
#include "reading/TaskParseResult.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace mirn {

// One keyword's reading in the keyword database: four cognitive weights, a load, a typical duration in
// minutes and a confidence that is also its weight in every average.
struct VectorDefinition {
    double anWeight = 0.0;
    double crWeight = 0.0;
    double adWeight = 0.0;
    double exWeight = 0.0;
    double totalLoad = 0.0;
    std::optional<double> cognitiveLoad;  // takes the place of totalLoad when present
    int typicalDurationMin = 0;
    int typicalDurationMax = 0;
    double confidence = 0.0;

    double load() const { return cognitiveLoad.value_or(totalLoad); }

    bool operator==(const VectorDefinition&) const = default;

    // Every member required except "cognitive_load"; a wrong type throws platform::json::DecodingError.
    static VectorDefinition fromJson(const QJsonValue& value, const QString& codingPath = {});
};

// The keyword classifier's full reading of a title.
struct ResonanceResult {
    TaskVector vector;
    double totalLoad = 0.5;
    double confidence = 0.3;
    ClosedRange<int> estimatedDurationRange{15, 45};
    QStringList matchedKeywords;  // the matched phrases in title words, in title order
    bool isSystemReset = false;

    bool operator==(const ResonanceResult&) const = default;
};

// Reads a title against a table of keywords and phrases of one to three words and averages the
// entries it finds. Learned overrides (read once from "mirn.vectorOverrides") win over the table for
// exact phrases; the table is also reached through simple suffix stemming. Read-only after
// construction.
class VectorProjection final : public CognitiveClassifier {
public:
    static constexpr const char* kOverridesKey = "mirn.vectorOverrides";
    // Where the shared instance finds its keyword database among the program's resources.
    static constexpr const char* kDatabaseResource = ":/word_database.json";

    // `database`: the keyword database's JSON, or none when the resource is missing. `overrides`:
    // the store holding the learned overrides, or none.
    VectorProjection(const std::optional<QByteArray>& database, const platform::DefaultsStore* overrides);
    // The table's index points into this object's own table.
    VectorProjection(const VectorProjection&) = delete;
    VectorProjection& operator=(const VectorProjection&) = delete;

    static const VectorProjection& shared();
    static std::shared_ptr<const VectorProjection> sharedPointer();

    // The keyword reading of a title (the resonance result).
    ResonanceResult classifyResonance(const QString& title) const { return classifyResonance(TitleText(title)); }
    ResonanceResult classifyResonance(const TitleText& text) const;
    // The classifier conformance: the resonance result as a load classification.
    LoadClassification classify(const QString& title) const override { return loadClassification(classifyResonance(title)); }
    LoadClassification classifyTitle(const TitleText& text) const override { return loadClassification(classifyResonance(text)); }
    static LoadClassification loadClassification(const ResonanceResult& result);

    // The distinct keywords of a title, best first: longer phrases first, then higher score, then
    // text order.
    QStringList keywordMatches(const QString& title) const { return keywordMatches(TitleText(title)); }
    QStringList keywordMatches(const TitleText& text) const;
    std::optional<QString> topKeyword(const QString& title) const;
    // A table entry for the phrase, through suffix stemming.
    std::optional<VectorDefinition> definition(const QString& phrase) const;
    // The table key the phrase reaches through stemming, with its confidence.
    std::optional<std::pair<QString, double>> resolveKeyword(const QString& phrase) const;
    // An exact override (scored with its multiplier), else the stemmed table entry.
    std::optional<std::pair<QString, double>> scoredKeyword(const QString& phrase) const;
    static QStringList tokenize(const QString& title) { return titleWords(title); }

    // 1 + 0.5 × the correction count when one is stored, 1.5 when not; never above 3.
    double overrideMultiplier(const QString& keyword) const;

    // Throws platform::json::DecodingError when the text is not a JSON object of definitions.
    static std::map<QString, VectorDefinition> loadKeywordDatabase(const QByteArray& data);

    const std::map<QString, VectorDefinition>& keywordMap() const { return keywordMap_; }
    const std::map<QString, VectorDefinition>& overrideMap() const { return overrideMap_; }
    const std::map<QString, int>& correctionCounts() const { return correctionCounts_; }

private:
    using KeywordEntry = std::pair<const QString, VectorDefinition>;
    // FNV-1a: the keys are short words and phrases, looked up many times per title.
    struct ViewHash {
        static constexpr std::uint64_t kBasis = 14695981039346656037ull;
        static constexpr std::uint64_t step(std::uint64_t hash, char16_t unit)
        {
            return (hash ^ unit) * 1099511628211ull;
        }
        std::size_t operator()(QStringView view) const noexcept
        {
            std::uint64_t hash = kBasis;
            for (const QChar c : view)
                hash = step(hash, c.unicode());
            return static_cast<std::size_t>(hash);
        }
    };
    // One bit per hash of a table key (or a phrase's first word): most phrases of a title are no key,
    // and a clear bit says so without a table lookup.
    struct HashFilter {
        static constexpr std::size_t kWords = 1024;
        std::vector<std::uint64_t> bits = std::vector<std::uint64_t>(kWords, 0);
        void insert(std::uint64_t hash) { bits[(hash >> 6) % kWords] |= std::uint64_t(1) << (hash & 63); }
        bool mayContain(std::uint64_t hash) const { return (bits[(hash >> 6) % kWords] >> (hash & 63)) & 1; }
    };

    // A learned override with its weight: its confidence times its multiplier.
    struct LearnedEntry {
        const KeywordEntry* entry;
        double weight;
    };
    // A phrase of a title that reads as a keyword: the learned override of it, else the table entry it
    // reaches through stemming.
    struct PhraseMatch {
        qsizetype from;
        qsizetype size;
        QStringView phrase;
        const LearnedEntry* learned;
        const KeywordEntry* entry;
    };

    void restoreOverrides(const platform::DefaultsStore& store);
    const KeywordEntry* tableEntry(QStringView phrase) const;
    // The same when `hash` (the phrase's ViewHash) may be a key's.
    const KeywordEntry* tableEntry(QStringView phrase, std::uint64_t hash) const;
    const LearnedEntry* learnedEntry(QStringView phrase) const;
    // False when no table key or override of more than one word starts with the word.
    bool mayStartPhrase(QStringView word) const;
    // The table entry the phrase reaches through stemming.
    const KeywordEntry* stemmedEntry(QStringView phrase) const;
    // Walks the title's words from the first, taking at each the longest phrase of up to three words
    // that reads as a keyword (and then the words after it), else moving one word on.
    template <class Found>
    void forEachMatch(const TitleText& text, const Found& found) const;

    std::map<QString, VectorDefinition> keywordMap_;
    // The table's keys hashed: a title's many phrases are looked up without building the stems.
    std::unordered_map<QStringView, const KeywordEntry*, ViewHash> keywordIndex_;
    // The first words of the table's and the overrides' phrases of more than one word.
    std::unordered_set<QStringView, ViewHash> phraseFirstWords_;
    HashFilter keyFilter_;
    HashFilter firstWordFilter_;
    std::map<QString, VectorDefinition> overrideMap_;
    std::map<QString, int> correctionCounts_;
    // The overrides hashed, with their weights worked out once.
    std::unordered_map<QStringView, LearnedEntry, ViewHash> learnedIndex_;
};

}  // namespace mirn
