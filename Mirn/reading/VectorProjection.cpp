/*
 * Turns a title into a weighted average of keyword entries, and lists its keywords best first. The
 * constructor fills the table, its index, the overrides, their index and the phrase starts in that
 * order; afterwards the const methods only read, through pointers and views into the two maps.
 * classifyResonance and keywordMatches both run on forEachMatch, which prefers the longest phrase
 * and, at equal length, an override over a stemmed table entry. loadClassification reshapes the
 * averaged result for the classifier interface. Data that does not decode leaves the map concerned
 * empty.
 */
#include "reading/VectorProjection.h"

#include "model/MirnDefaults.h"
#include "platform/Json.h"
#include "platform/Logger.h"

#include <QFile>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <span>
#include <string_view>

namespace mirn {

namespace {

const platform::Logger& projectionLogger()
{
    static const platform::Logger logger(QStringLiteral("VectorProjection"));
    return logger;
}

// The reading for a title with no words, no keywords, or keywords whose weights add up to zero.
// Its empty keyword list makes loadClassification work out the load from the vector instead of
// taking the 0.5.
const ResonanceResult kDefaultReading{TaskVector(0.0, 0.0, 1.0, 0.0), 0.5, 0.3, ClosedRange<int>{15, 45}, {}, false};

int toMinutes(const QJsonValue& value, const QString& path)
{
    const qint64 minutes = platform::json::toInt(value, path);
    // The bounds are checked on the 64-bit value, because the cast alone would turn 4294967301
    // into 5 minutes without an error.
    if (minutes < std::numeric_limits<int>::min() || minutes > std::numeric_limits<int>::max())
        throw platform::json::DecodingError(path, QStringLiteral("minutes out of range"));
    return static_cast<int>(minutes);
}

using PhraseBuffer = QVarLengthArray<QChar, 128>;

// Words `from` to `from + size` joined by single spaces; a single word as it stands.
QStringView phraseOf(const TitleText& text, qsizetype from, qsizetype size, PhraseBuffer& buffer)
{
    // A single word is a view of the title's own text; a joined phrase is a view of the buffer and
    // holds only until the buffer is next filled.
    if (size == 1)
        return text.word(from);
    buffer.clear();
    for (qsizetype w = from; w < from + size; ++w) {
        if (w > from)
            buffer.append(QLatin1Char(' '));
        const QStringView word = text.word(w);
        buffer.append(word.data(), word.size());
    }
    return QStringView(buffer.constData(), buffer.size());
}

// A NaN score sorts after every number, so the keyword order stays a strict weak ordering.
double orderableScore(double score)
{
    return std::isnan(score) ? -std::numeric_limits<double>::infinity() : score;
}

}  // namespace

VectorDefinition VectorDefinition::fromJson(const QJsonValue& value, const QString& codingPath)
{
    const auto reader = platform::json::ObjectReader::of(value, codingPath);
    VectorDefinition definition;
    definition.anWeight = reader.decodeDouble(QStringLiteral("an_weight"));
    definition.crWeight = reader.decodeDouble(QStringLiteral("cr_weight"));
    definition.adWeight = reader.decodeDouble(QStringLiteral("ad_weight"));
    definition.exWeight = reader.decodeDouble(QStringLiteral("ex_weight"));
    definition.totalLoad = reader.decodeDouble(QStringLiteral("total_load"));
    definition.cognitiveLoad = reader.decodeDoubleIfPresent(QStringLiteral("cognitive_load"));
    definition.typicalDurationMin = toMinutes(reader.required(QStringLiteral("typical_duration_min")),
                                              reader.pathOf(QStringLiteral("typical_duration_min")));
    definition.typicalDurationMax = toMinutes(reader.required(QStringLiteral("typical_duration_max")),
                                              reader.pathOf(QStringLiteral("typical_duration_max")));
    definition.confidence = reader.decodeDouble(QStringLiteral("confidence"));
    return definition;
}

VectorProjection::VectorProjection(const std::optional<QByteArray>& database, const platform::DefaultsStore* overrides)
{
    if (!database) {
        projectionLogger().error("%{public}s", QStringLiteral("word_database.json not found in bundle"));
    } else {
        try {
            // The map is assigned only after the whole database has decoded, so one bad entry
            // leaves the table empty, not partly filled.
            keywordMap_ = loadKeywordDatabase(*database);
            projectionLogger().info("Loaded %ld words from database", static_cast<qint64>(keywordMap_.size()));
        } catch (const platform::json::DecodingError& error) {
            projectionLogger().error("%{public}s", QStringLiteral("Failed to load word_database.json: ") + error.description());
        }
    }
    // The index holds views of the keys and pointers to the entries. Map nodes do not move, so
    // these stay valid as long as keywordMap_ is not changed after this point.
    keywordIndex_.reserve(keywordMap_.size());
    for (const KeywordEntry& entry : keywordMap_) {
        keywordIndex_.emplace(QStringView(entry.first), &entry);
        keyFilter_.insert(ViewHash()(entry.first));
    }
    // Overrides must be restored before learnedIndex_ is built: the index points into overrideMap_
    // and the weights need correctionCounts_.
    if (overrides)
        restoreOverrides(*overrides);
    learnedIndex_.reserve(overrideMap_.size());
    for (const KeywordEntry& entry : overrideMap_)
        learnedIndex_.emplace(QStringView(entry.first),
                              LearnedEntry{&entry, entry.second.confidence * overrideMultiplier(entry.first)});
    // Both maps feed the same set, because forEachMatch rules out longer phrases by their first
    // word before it looks in either index. An override phrase left out here could be skipped.
    for (const auto* map : {&keywordMap_, &overrideMap_}) {
        for (const KeywordEntry& entry : *map) {
            if (const qsizetype space = entry.first.indexOf(QLatin1Char(' ')); space >= 0) {
                phraseFirstWords_.insert(QStringView(entry.first).left(space));
                firstWordFilter_.insert(ViewHash()(QStringView(entry.first).left(space)));
            }
        }
    }
}

const VectorProjection& VectorProjection::shared()
{
    return *sharedPointer();
}

std::shared_ptr<const VectorProjection> VectorProjection::sharedPointer()
{
    // Built on first use, and only once even when several threads arrive together. The stored
    // overrides are read at that moment, so ones saved later do not reach this instance.
    static const std::shared_ptr<const VectorProjection> instance = [] {
        std::optional<QByteArray> database;
        QFile file(QString::fromLatin1(kDatabaseResource));
        if (file.open(QIODevice::ReadOnly))
            database = file.readAll();
        return std::make_shared<const VectorProjection>(database, &MirnDefaults::store());
    }();
    return instance;
}

std::map<QString, VectorDefinition> VectorProjection::loadKeywordDatabase(const QByteArray& data)
{
    const QJsonValue root = platform::json::parse(data);
    const QJsonObject object = platform::json::toObject(root, {});
    std::map<QString, VectorDefinition> map;
    for (auto it = object.begin(); it != object.end(); ++it)
        map.emplace(it.key(), VectorDefinition::fromJson(it.value(), it.key()));
    return map;
}

void VectorProjection::restoreOverrides(const platform::DefaultsStore& store)
{
    const auto data = store.data(QString::fromLatin1(kOverridesKey));
    if (!data)
        return;
    // Both maps are filled as locals and moved in together at the end, so data that fails halfway
    // does not leave definitions without their counts.
    std::map<QString, VectorDefinition> definitions;
    std::map<QString, int> counts;
    try {
        const QJsonObject object = platform::json::toObject(platform::json::parse(*data), {});
        for (auto it = object.begin(); it != object.end(); ++it) {
            const auto entry = platform::json::ObjectReader::of(it.value(), it.key());
            definitions.emplace(it.key(), VectorDefinition::fromJson(entry.required(QStringLiteral("definition")),
                                                                     entry.pathOf(QStringLiteral("definition"))));
            const qint64 count = entry.decodeInt(QStringLiteral("count"));
            counts.emplace(it.key(), static_cast<int>(std::clamp<qint64>(count, std::numeric_limits<int>::min(),
                                                                        std::numeric_limits<int>::max())));
        }
    } catch (const platform::json::DecodingError&) {
        return;  // stored overrides that do not decode are ignored
    }
    overrideMap_ = std::move(definitions);
    correctionCounts_ = std::move(counts);
    projectionLogger().info("Restored %{public}ld learned overrides", static_cast<qint64>(overrideMap_.size()));
}

double VectorProjection::overrideMultiplier(const QString& keyword) const
{
    const auto count = correctionCounts_.find(keyword);
    // No stored count weighs the same as one correction, 1.5. Two give 2.0 and four give 3.0; five
    // would give 3.5 but are held at 3.0.
    const double multiplier = count == correctionCounts_.end() ? 1.5 : 1.0 + 0.5 * count->second;
    return std::min(multiplier, 3.0);
}

const VectorProjection::KeywordEntry* VectorProjection::tableEntry(QStringView phrase) const
{
    const auto found = keywordIndex_.find(phrase);
    return found == keywordIndex_.end() ? nullptr : found->second;
}

// Overrides match the phrase exactly, with no stemming: one for "plan" does not catch "plans".
const VectorProjection::LearnedEntry* VectorProjection::learnedEntry(QStringView phrase) const
{
    if (learnedIndex_.empty())
        return nullptr;
    const auto found = learnedIndex_.find(phrase);
    return found == learnedIndex_.end() ? nullptr : &found->second;
}

bool VectorProjection::mayStartPhrase(QStringView word) const
{
    return firstWordFilter_.mayContain(ViewHash()(word)) && phraseFirstWords_.contains(word);
}

// Tries three words, then two, then one at each position and jumps past a hit, so no word belongs
// to two matches. Length comes before source: a three-word table phrase beats a two-word override
// that starts at the same word. The phrase handed to found may point into the local buffer, so a
// callback that keeps the text must copy it.
template <class Found>
void VectorProjection::forEachMatch(const TitleText& text, const Found& found) const
{
    PhraseBuffer buffer;
    const qsizetype count = text.wordCount();
    qsizetype i = 0;
    while (i < count) {
        bool matched = false;
        // Stemming takes at most five characters off the end. When the words after the first are
        // longer than that, every form the phrase is looked up in keeps its first space, so only a key
        // that starts with the same first word can match. Whether one does is asked once per word.
        std::optional<bool> mayStart;
        for (qsizetype size = std::min<qsizetype>(3, count - i); size >= 1 && !matched; --size) {
            if (size > 1) {
                // Counts the characters after the first word, spaces included. "go to bed" gives 2
                // + 2 + 3 = 7, so the first-word test applies; "go up" gives 1 + 2 = 3 and is
                // looked up without it. The limit of five is the four letters of "tion" plus one
                // dropped from a doubled letter.
                qsizetype rest = size - 1;
                for (qsizetype w = i + 1; w < i + size; ++w)
                    rest += text.word(w).size();
                if (rest > 5) {
                    if (!mayStart)
                        mayStart = mayStartPhrase(text.word(i));
                    if (!*mayStart)
                        continue;
                }
            }
            const QStringView phrase = phraseOf(text, i, size, buffer);
            const LearnedEntry* learned = learnedEntry(phrase);
            const KeywordEntry* entry = learned ? nullptr : stemmedEntry(phrase);
            if (!learned && !entry)
                continue;
            found(PhraseMatch{i, size, phrase, learned, entry});
            matched = true;
            i += size;
        }
        if (!matched)
            ++i;
    }
}

// A clear bit proves the phrase is no key. A set bit may belong to another key, so the index still
// decides.
const VectorProjection::KeywordEntry* VectorProjection::tableEntry(QStringView phrase, std::uint64_t hash) const
{
    return keyFilter_.mayContain(hash) ? tableEntry(phrase) : nullptr;
}

// Tries the phrase as it stands, then without each suffix that fits. A stem is looked up bare,
// then with an e added, then with a doubled last letter cut to one: "planning" goes through
// "plann" and "planne" to "plan", and "writing" through "writ" to "write". The first hit wins, so
// the order of the tries decides between several matching keys.
const VectorProjection::KeywordEntry* VectorProjection::stemmedEntry(QStringView phrase) const
{
    // The hash runs from the first character on, so every stem's hash is one of the phrase's prefixes'.
    const qsizetype size = phrase.size();
    // Element n is the hash of the first n characters and must equal what ViewHash gives for that
    // prefix. If the two differed, the filter would turn away real keys.
    QVarLengthArray<std::uint64_t, 64> prefixHash(size + 1);
    prefixHash[0] = ViewHash::kBasis;
    for (qsizetype i = 0; i < size; ++i)
        prefixHash[i + 1] = ViewHash::step(prefixHash[i], phrase.at(i).unicode());
    if (const KeywordEntry* entry = tableEntry(phrase, prefixHash[size]))
        return entry;
    // A suffix can only be one that ends in the phrase's last letter; most words end in none. Each
    // letter's suffixes keep their order in the full list: s, es, ing, ed, er, ly, ion, tion, ize.
    if (size < 4)
        return nullptr;
    // Both are needed: "boxes" first gives "boxe", and only the second suffix leads to "box".
    static constexpr std::u16string_view sEndings[] = {u"s", u"es"};
    static constexpr std::u16string_view gEndings[] = {u"ing"};
    static constexpr std::u16string_view dEndings[] = {u"ed"};
    static constexpr std::u16string_view rEndings[] = {u"er"};
    static constexpr std::u16string_view yEndings[] = {u"ly"};
    static constexpr std::u16string_view nEndings[] = {u"ion", u"tion"};
    static constexpr std::u16string_view eEndings[] = {u"ize"};
    std::span<const std::u16string_view> endings;
    switch (phrase.at(size - 1).unicode()) {
    case u's': endings = sEndings; break;
    case u'g': endings = gEndings; break;
    case u'd': endings = dEndings; break;
    case u'r': endings = rEndings; break;
    case u'y': endings = yEndings; break;
    case u'n': endings = nEndings; break;
    case u'e': endings = eEndings; break;
    default: return nullptr;
    }
    const std::u16string_view text(phrase.utf16(), std::size_t(size));
    for (const std::u16string_view ending : endings) {
        // At least three characters must remain: "need" would leave "ne" and is skipped, while
        // "added" leaves "add".
        if (size <= qsizetype(ending.size()) + 2 || !text.ends_with(ending))
            continue;
        const qsizetype stemSize = size - qsizetype(ending.size());
        const QStringView stem = phrase.left(stemSize);
        if (const KeywordEntry* entry = tableEntry(stem, prefixHash[stemSize]))
            return entry;
        // The hash with the e is one step on from the stem's own, so the longer string is built
        // only when the filter lets it through.
        if (keyFilter_.mayContain(ViewHash::step(prefixHash[stemSize], u'e'))) {
            QVarLengthArray<QChar, 64> withE(stem.begin(), stem.end());
            withE.append(QLatin1Char('e'));
            if (const KeywordEntry* entry = tableEntry(QStringView(withE.constData(), withE.size())))
                return entry;
        }
        // Only one of the two letters goes: "stopped" leaves "stopp" and then "stop".
        if (stem.size() >= 2 && stem.at(stem.size() - 1) == stem.at(stem.size() - 2)) {
            if (const KeywordEntry* entry = tableEntry(stem.left(stemSize - 1), prefixHash[stemSize - 1]))
                return entry;
        }
    }
    return nullptr;
}

std::optional<VectorDefinition> VectorProjection::definition(const QString& phrase) const
{
    const KeywordEntry* entry = stemmedEntry(phrase);
    if (!entry)
        return std::nullopt;
    return entry->second;
}

std::optional<std::pair<QString, double>> VectorProjection::resolveKeyword(const QString& phrase) const
{
    const KeywordEntry* entry = stemmedEntry(phrase);
    if (!entry)
        return std::nullopt;
    return std::make_pair(entry->first, entry->second.confidence);
}

std::optional<std::pair<QString, double>> VectorProjection::scoredKeyword(const QString& phrase) const
{
    // An override comes back under the phrase itself with its multiplied weight; a table hit comes
    // back under the table's key, which may be a stem of the phrase.
    if (const LearnedEntry* learned = learnedEntry(phrase))
        return std::make_pair(phrase, learned->weight);
    return resolveKeyword(phrase);
}

ResonanceResult VectorProjection::classifyResonance(const TitleText& text) const
{
    if (text.wordCount() == 0)
        return kDefaultReading;
    // This test comes before the matching and ends the reading, so a title with such a word gets a
    // zero vector, zero load and full confidence whatever other keywords it holds.
    if (const auto reset = systemResetWord(text)) {
        projectionLogger().debug("System Reset detected: '%{private}s'", *reset);
        return ResonanceResult{TaskVector(0.0, 0.0, 0.0, 0.0), 0.0, 1.0, ClosedRange<int>{15, 60}, QStringList{*reset}, true};
    }

    double an = 0.0, cr = 0.0, ad = 0.0, ex = 0.0, totalWeight = 0.0, loadSum = 0.0, confidenceSum = 0.0;
    std::optional<int> runningMin;
    int runningMax = 0;
    QStringList matched;
    auto add = [&](const QString& phrase, const VectorDefinition& d, double weight) {
        an += weight * d.anWeight;
        cr += weight * d.crWeight;
        ad += weight * d.adWeight;
        ex += weight * d.exWeight;
        totalWeight += weight;
        loadSum += weight * d.load();
        // The confidence is averaged with itself as weight, so surer entries pull harder: table
        // entries at 0.8 and 0.4 give (0.64 + 0.16) / 1.2, about 0.67, where a plain mean is 0.6.
        confidenceSum += weight * d.confidence;
        matched.append(phrase);
        if (!runningMin || *runningMin == 0 || d.typicalDurationMin < *runningMin)
            runningMin = d.typicalDurationMin;
        runningMax = std::max(runningMax, d.typicalDurationMax);
    };

    forEachMatch(text, [&](const PhraseMatch& match) {
        if (match.learned) {
            const KeywordEntry& over = *match.learned->entry;
            const double weight = match.learned->weight;
            projectionLogger().debug("'%{private}s' [learned x%{public}s]", over.first, QString::asprintf("%.1f", weight));
            add(over.first, over.second, weight);
        } else {
            // The text is copied because the view may point into the buffer that the next phrase
            // overwrites. This keeps the title's wording, not the key it stems to.
            add(match.phrase.toString(), match.entry->second, match.entry->second.confidence);
        }
    });

    // The zero test protects the divisions below: keywords whose weights add up to 0 count as no
    // match.
    if (matched.isEmpty() || totalWeight == 0.0)
        return kDefaultReading;
    auto unit = [totalWeight](double sum) { return std::clamp(sum / totalWeight, 0.0, 1.0); };
    // The upper bound is at least 10 and the lower at least 5. Entries of 10 to 20 and 30 to 60
    // minutes give 10 to 60; a lone entry of 2 to 4 gives 5 to 10.
    const int upper = std::max(runningMax, 10);
    // A table entry whose shortest duration exceeds its longest could push the lower bound past the
    // upper one; the range stays ordered.
    const int lower = std::min(std::max(runningMin.value_or(0), 5), upper);
    return ResonanceResult{TaskVector(unit(an), unit(cr), unit(ad), unit(ex)).normalized(), loadSum / totalWeight,
                           confidenceSum / totalWeight, ClosedRange<int>{lower, upper}, matched, false};
}

LoadClassification VectorProjection::loadClassification(const ResonanceResult& result)
{
    LoadClassification classification;
    const TaskVector& v = result.vector;
    // With keywords the averaged load is passed on, as is the 0 of a system reset. Without them
    // the vector supplies it, and as the four factors add up to 2.35 the sum is capped at 1.
    classification.cognitiveLoad = !result.matchedKeywords.isEmpty()
        ? result.totalLoad
        : std::min(0.95 * v.analytical + 0.85 * v.creative + 0.4 * v.administrative + 0.15 * v.execution, 1.0);
    if (!result.isSystemReset) {
        switch (v.dominantDimension()) {
        case 0: classification.taskCategory = TaskCategory::deepFocus; break;
        case 1: classification.taskCategory = TaskCategory::creativeFlow; break;
        default: classification.taskCategory = TaskCategory::quickAdmin; break;
        }
    }
    classification.confidence = result.confidence;
    classification.isSystemReset = result.isSystemReset;
    classification.matchedKeywords = result.matchedKeywords;
    // A range of 0 to 0 counts as no estimate and leaves durationRange at its starting value.
    if (result.estimatedDurationRange.lowerBound != 0 || result.estimatedDurationRange.upperBound != 0)
        classification.durationRange = result.estimatedDurationRange;
    return classification;
}

QStringList VectorProjection::keywordMatches(const TitleText& text) const
{
    // The keywords are the table's and the overrides' own keys, so entries point at them.
    struct Entry {
        const QString* keyword;
        double score;
        int size;
    };
    QVarLengthArray<Entry, 16> entries;
    forEachMatch(text, [&](const PhraseMatch& match) {
        const int size = static_cast<int>(match.size);
        if (match.learned)
            entries.append(Entry{&match.learned->entry->first, match.learned->weight, size});
        else
            entries.append(Entry{&match.entry->first, match.entry->second.confidence, size});
        if (size == 1)
            return;
        // A longer phrase also offers its single words, so "deep work" can yield "deep work",
        // "deep" and "work" when each is a keyword. classifyResonance counts such a phrase once.
        for (qsizetype w = match.from; w < match.from + match.size; ++w) {
            const QStringView word = text.word(w);
            if (const LearnedEntry* learned = learnedEntry(word))
                entries.append(Entry{&learned->entry->first, learned->weight, 1});
            else if (const KeywordEntry* entry = stemmedEntry(word))
                entries.append(Entry{&entry->first, entry->second.confidence, 1});
        }
    });
    const auto before = [](const Entry& a, const Entry& b) {
        if (a.size != b.size)
            return a.size > b.size;
        const double sa = orderableScore(a.score), sb = orderableScore(b.score);
        if (sa != sb)
            return sa > sb;
        return *a.keyword < *b.keyword;
    };
    // A stable order; a title has few keywords, which an insertion sort orders without a buffer.
    if (entries.size() <= 16) {
        for (qsizetype i = 1; i < entries.size(); ++i) {
            const Entry entry = entries[i];
            qsizetype j = i;
            for (; j > 0 && before(entry, entries[j - 1]); --j)
                entries[j] = entries[j - 1];
            entries[j] = entry;
        }
    } else {
        std::stable_sort(entries.begin(), entries.end(), before);
    }
    // Duplicates are dropped after sorting, so the best-placed entry of a keyword stays. An
    // override "run" and the table's "run", reached from "running", share one text and appear
    // once.
    QStringList keywords;
    keywords.reserve(entries.size());
    if (entries.size() <= 16) {
        for (const Entry& entry : entries) {
            if (!keywords.contains(*entry.keyword))
                keywords.append(*entry.keyword);
        }
    } else {
        std::set<QString> seen;
        for (const Entry& entry : entries) {
            if (seen.insert(*entry.keyword).second)
                keywords.append(*entry.keyword);
        }
    }
    return keywords;
}

std::optional<QString> VectorProjection::topKeyword(const QString& title) const
{
    const QStringList keywords = keywordMatches(title);
    if (keywords.isEmpty())
        return std::nullopt;
    return keywords.first();
}

}  // namespace mirn
