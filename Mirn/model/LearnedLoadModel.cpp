/*
 * Turns titles into title keys and family keys, and uses them to find, compare, trim and store
 * learned loads. The lookups in load try the title's own entry and its family in turn, where a
 * family is the set of entries whose stored family key equals the one computed from the title
 * asked about. A change to the stripping rules in familyKey therefore separates new titles from
 * entries stored earlier. familyAlignment applies the same grouping to a list handed in by the
 * caller and does not read the stored entries. Nothing here changes the entries of an existing
 * model: pruned and decoded both return a new value.
 */
#include "model/LearnedLoadModel.h"

#include "model/LearnedDurationModel.h"
#include "platform/Json.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

// Punctuation that may surround a sequence number: . , : ; - – — _ ( ) [ ] { } #
const QString& sequencePunctuation()
{
    static const QString characters = QString::fromUtf8(".,:;-\u2013\u2014_()[]{}#");
    return characters;
}

// Strips from both ends only, so "(3)." becomes "3" while "3.2" keeps its inner dot and then fails
// the numeric test. A word made of punctuation alone comes out empty, which familyKey treats as a
// mere separator.
QString trimmedSequenceWord(const QString& word)
{
    const QString& punctuation = sequencePunctuation();
    qsizetype start = 0;
    qsizetype end = word.size();
    while (start < end && punctuation.contains(word.at(start)))
        ++start;
    while (end > start && punctuation.contains(word.at(end - 1)))
        --end;
    return word.mid(start, end - start).toLower();
}

// Tests whole code points rather than UTF-16 units, so digits stored as surrogate pairs count too.
// The empty text must be refused explicitly: all_of is true for an empty range, and a lone "v"
// would then pass as a version number.
bool allNumeric(const QString& text)
{
    const QList<uint> scalars = text.toUcs4();
    if (scalars.isEmpty())
        return false;
    return std::all_of(scalars.begin(), scalars.end(), [](uint scalar) { return QChar::isNumber(static_cast<char32_t>(scalar)); });
}

// A spread of exactly the threshold, which doubles cannot hold exactly, is no spread.
constexpr double kSpreadSlack = 1e-9;

}  // namespace

QString LearnedLoadModel::titleKey(const QString& title)
{
    return learningTitleKey(title);
}

bool LearnedLoadModel::isSequenceToken(const QString& token)
{
    if (allNumeric(token))
        return true;
    // The single letters i, v and x are left out, so a title ending in one of them, such as "plan
    // v", keeps its last word.
    static const QStringList romanNumerals = {QStringLiteral("ii"),  QStringLiteral("iii"), QStringLiteral("iv"),
                                              QStringLiteral("vi"),  QStringLiteral("vii"), QStringLiteral("viii"),
                                              QStringLiteral("ix"),  QStringLiteral("xi"),  QStringLiteral("xii"),
                                              QStringLiteral("xiii"), QStringLiteral("xiv"), QStringLiteral("xv")};
    if (token.size() >= 2 && romanNumerals.contains(token))
        return true;
    if (!token.startsWith(QLatin1Char('v')))
        return false;
    // Dots directly after the "v" are skipped, so "v2" and "v.3" both leave plain digits. "v1.2"
    // does not pass, because its inner dot stays in the part that is tested.
    qsizetype digitsStart = 1;
    while (digitsStart < token.size() && token.at(digitsStart) == QLatin1Char('.'))
        ++digitsStart;
    return allNumeric(token.mid(digitsStart));
}

// Works backwards from the last word until one is neither punctuation, a sequence token nor a
// "part"/"no" before a number. "Biology lab part 2" loses "2", then "part", and gives "biology
// lab"; "Chapter 3" leaves a single word and gives none, since one word is too little to call two
// titles related.
std::optional<QString> LearnedLoadModel::familyKey(const QString& title)
{
    QStringList words = titleKey(title).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool stripped = false;
    bool afterNumber = false;
    while (!words.isEmpty()) {
        const QString token = trimmedSequenceWord(words.last());
        if (token.isEmpty()) {
            // Neither flag changes here. A dash alone does not count as a removed number, and in
            // "part - 2" the word "part" is still recognised as standing before the number.
            words.removeLast();
        } else if (isSequenceToken(token)) {
            words.removeLast();
            stripped = true;
            afterNumber = true;
        } else if (afterNumber && (token == QLatin1String("part") || token == QLatin1String("no"))) {
            words.removeLast();
            // Only one such word goes per number. Another number may still follow to its left:
            // "Read book 1 part 2" drops "2", "part" and "1" and ends as "read book".
            afterNumber = false;
        } else {
            break;
        }
    }
    if (!stripped || words.size() < 2)
        return std::nullopt;
    return words.join(QLatin1Char(' '));
}

// The order of the steps is the ranking, and the first one with a value wins. By the time the
// median is reached the title's own entry has no load at all, so the median rests on the other
// family members.
std::optional<double> LearnedLoadModel::load(const QString& title) const
{
    const QString key = titleKey(title);
    if (key.isEmpty())
        return std::nullopt;
    const auto own = entries.find(key);
    if (own != entries.end() && own->second.userSet)
        return own->second.userSet;
    // Must come before the title's own inferred load: a value the person set on a related title
    // outranks a guess about this very one.
    if (const auto family = familyUserSetLoad(title))
        return family;
    if (own != entries.end() && own->second.inferred)
        return own->second.inferred;
    return median(familyLoads(title));
}

std::optional<double> LearnedLoadModel::familyUserSetLoad(const QString& title) const
{
    const auto family = familyKey(title);
    if (!family)
        return std::nullopt;
    std::optional<double> agreed;
    for (const auto& [key, entry] : entries) {
        // The computed family is present at this point, so entries stored without a family key
        // never match.
        if (entry.familyKey != family || !entry.userSet)
            continue;
        // Agreement means exactly equal doubles. One differing value ends the search with none,
        // and load then falls back to the inferred values.
        if (agreed && *agreed != *entry.userSet)
            return std::nullopt;
        agreed = entry.userSet;
    }
    return agreed;
}

// A title without a family yields an empty list, which median turns into none.
std::vector<double> LearnedLoadModel::familyLoads(const QString& title, const std::optional<QString>& excluding) const
{
    const auto family = familyKey(title);
    if (!family)
        return {};
    // The excluded title is normalised first, so its case and spacing need not match the stored
    // key.
    const std::optional<QString> excludedKey = excluding ? std::optional<QString>(titleKey(*excluding)) : std::nullopt;
    std::vector<std::pair<QString, double>> members;
    for (const auto& [key, entry] : entries) {
        if (entry.familyKey != family || (excludedKey && key == *excludedKey))
            continue;
        if (const auto value = entry.userSet ? entry.userSet : entry.inferred)
            members.emplace_back(key, *value);
    }
    // The map orders keys by UTF-16 code units, which can differ from the scalar order promised to
    // callers, hence the second sort.
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return unicodeScalarLess(a.first, b.first); });
    std::vector<double> loads;
    loads.reserve(members.size());
    for (const auto& member : members)
        loads.push_back(member.second);
    return loads;
}

// Takes its own copy because it sorts. With an even count the two middle values are averaged: 0.2,
// 0.4, 0.6, 0.8 gives 0.5.
std::optional<double> LearnedLoadModel::median(std::vector<double> values)
{
    if (values.empty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    if (values.size() % 2 == 1)
        return values[middle];
    return (values[middle - 1] + values[middle]) / 2.0;
}

LearnedLoadModel LearnedLoadModel::pruned() const
{
    if (entries.size() <= static_cast<std::size_t>(kMaxEntries))
        return *this;
    std::vector<std::map<QString, Entry>::const_iterator> order;
    order.reserve(entries.size());
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        order.push_back(it);
    // Puts what may be lost first: entries without a user-set load, oldest to newest, then the
    // user-set ones, oldest to newest. A user-set entry is dropped only once no other kind is left
    // to drop.
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        const bool userSetA = a->second.userSet.has_value();
        const bool userSetB = b->second.userSet.has_value();
        if (userSetA != userSetB)
            return !userSetA;
        return a->second.lastUpdated < b->second.lastUpdated;
    });
    LearnedLoadModel result;
    // Skips the surplus at the front of the order. With 503 entries the loop starts at index 3, so
    // the first three are left behind and exactly 500 are copied.
    for (std::size_t i = entries.size() - static_cast<std::size_t>(kMaxEntries); i < order.size(); ++i)
        result.entries.insert(*order[i]);
    return result;
}

// Example with a threshold of 0.15 and loads 0.4, 0.5 and 0.7 in one family: the spread of 0.3 is
// large enough, and with no user-set load the median 0.5 is suggested for the first and last
// member. Had the person set the 0.7, the other two would be moved to 0.7 instead.
std::map<QString, double> LearnedLoadModel::familyAlignment(const std::vector<FamilyMember>& members, double spreadThreshold)
{
    // Holds pointers into `members`, which stays unchanged for the whole call.
    std::map<QString, std::vector<const FamilyMember*>> families;
    for (const FamilyMember& member : members) {
        if (const auto family = familyKey(member.title))
            families[*family].push_back(&member);
    }
    std::map<QString, double> suggestions;
    for (const auto& [family, group] : families) {
        if (group.size() < 2)
            continue;
        // A missing category counts the same as an empty one. A family with mixed categories is
        // left alone.
        const QString category = group.front()->category.value_or(QString());
        const bool sameCategory = std::all_of(group.begin(), group.end(),
                                              [&category](const FamilyMember* m) { return m->category.value_or(QString()) == category; });
        if (!sameCategory)
            continue;
        const auto [lowest, highest] = std::minmax_element(group.begin(), group.end(),
                                                           [](const FamilyMember* a, const FamilyMember* b) { return a->load < b->load; });
        if (!((*highest)->load - (*lowest)->load > spreadThreshold + kSpreadSlack))
            continue;
        std::optional<double> target;
        bool disagreement = false;
        std::vector<double> loads;
        for (const FamilyMember* member : group) {
            loads.push_back(member->load);
            if (!member->userSet)
                continue;
            // Two different user-set loads leave no single target, so the family gets no
            // suggestions.
            if (target && *target != member->load)
                disagreement = true;
            target = member->load;
        }
        if (disagreement)
            continue;
        if (!target)
            target = median(loads);
        for (const FamilyMember* member : group) {
            // User-set members are never moved, and members already at the target are left out, so
            // each suggestion is a real change.
            if (!member->userSet && member->load != *target)
                suggestions[member->id] = *target;
        }
    }
    return suggestions;
}

QByteArray LearnedLoadModel::encoded() const
{
    QJsonObject stored;
    for (const auto& [key, entry] : entries) {
        platform::json::ObjectWriter writer;
        writer.setIfPresent(QStringLiteral("familyKey"), entry.familyKey);
        writer.setIfPresent(QStringLiteral("inferred"), entry.inferred);
        writer.setIfPresent(QStringLiteral("userSet"), entry.userSet);
        writer.set(QStringLiteral("lastUpdated"), entry.lastUpdated);
        // The title key is the member name in the stored object and is not repeated inside the
        // entry.
        stored.insert(key, writer.object());
    }
    platform::json::ObjectWriter document;
    document.set(QStringLiteral("entries"), QJsonValue(stored));
    return platform::json::serialize(document.object());
}

std::optional<LearnedLoadModel> LearnedLoadModel::decoded(const QByteArray& json)
{
    // A decoding error in any single entry discards the whole model, so the caller never receives
    // a partly filled one.
    try {
        const platform::json::ObjectReader document = platform::json::ObjectReader::of(platform::json::parse(json));
        const platform::json::ObjectReader stored = document.nested(QStringLiteral("entries"));
        LearnedLoadModel model;
        for (auto it = stored.object().constBegin(); it != stored.object().constEnd(); ++it) {
            const platform::json::ObjectReader entry = stored.nested(it.key());
            model.entries[it.key()] = Entry{entry.decodeStringIfPresent(QStringLiteral("familyKey")),
                                            entry.decodeDoubleIfPresent(QStringLiteral("inferred")),
                                            entry.decodeDoubleIfPresent(QStringLiteral("userSet")),
                                            entry.decodeDate(QStringLiteral("lastUpdated"))};
        }
        return model;
    } catch (const platform::json::DecodingError&) {
        return std::nullopt;
    }
}

}  // namespace mirn
