/*
 * Guesses which areas of life a practice belongs to, and which icon suits it, from the words in
 * its name. inferPracticeDomains first tries a short list of fixed phrases, and a hit there ends
 * the search. Otherwise it collects areas from the keyword table and then from the icon, drops
 * repeats and keeps the first two. HabitIcon::suggested is a separate lookup with its own groups.
 * All matching runs on a lower-cased name, so the phrases and keywords must be written in lower
 * case.
 */
#include "model/PracticeDomain.h"

#include "model/Habit.h"

#include <QChar>
#include <QStringView>
#include <algorithm>
#include <initializer_list>
#include <vector>

namespace mirn {

namespace {

struct KeywordRow {
    PracticeDomain domain;
    std::vector<const char*> keywords;
};

// The order of the rows matters, because areas are collected in it and the first becomes the
// primary one. "Essay on biology" gives knowledge, then expression, although "essay" comes first
// in the name. The order of keywords within a row has no effect on the result.
const KeywordRow kKeywordRows[] = {
    {PracticeDomain::attention,
     {"meditation", "meditate", "mindfulness", "breathing", "breathwork", "prayer", "chess", "birdwatching", "bird watching",
      "stargazing", "close reading", "commonplace", "contemplation", "attention", "slow looking", "museum looking", "literature"}},
    {PracticeDomain::knowledge,
     {"apush", "exam prep", "study", "studying", "research", "physics", "french", "spanish", "mandarin", "chinese",
      "japanese", "korean", "german", "italian", "latin", "greek", "portuguese", "russian", "arabic", "hindi", "duolingo",
      "anki", "flashcard", "vocab", "vocabulary", "language", "reading", "read", "review", "history", "chemistry",
      "biology", "calculus", "math", "maths", "mathematics", "philosophy", "economics", "textbook", "coursera"}},
    {PracticeDomain::craft,
     {"cs50", "coding", "code", "xcode", "leetcode", "programming", "robotics", "build", "building", "practice problems",
      "scales", "ui design", "design", "tennis drills", "drills", "technique", "piano", "guitar", "violin", "cello",
      "drums", "ukulele", "flute", "instrument", "pottery", "ceramics", "woodwork", "knitting", "sewing", "cooking",
      "baking", "calligraphy", "lettering", "juggling"}},
    {PracticeDomain::expression,
     {"creative writing", "essay", "writing", "photo", "photography", "drawing", "sketch", "painting", "paint", "singing",
      "sing", "poetry", "poem", "songwriting", "journal", "acting", "art", "performance", "speech",
      "trumpet performance", "presentation"}},
    {PracticeDomain::body,
     {"tennis", "workout", "walk", "walking", "stretch", "stretching", "run", "running", "jog", "jogging", "swim",
      "swimming", "cycling", "bike", "biking", "yoga", "pilates", "climbing", "lifting", "weights", "hike", "hiking",
      "bodybuilding", "rowing", "boxing", "karate", "judo", "soccer", "football", "basketball", "skating", "surf",
      "surfing", "dance", "dancing", "sports", "strength", "gym"}},
    {PracticeDomain::world,
     {"museum", "gallery", "exhibition", "concert", "opera", "theatre", "theater", "travel", "architecture walk",
      "cultural event", "volunteer", "community", "meetup", "club", "interview", "lecture", "neighborhood",
      "neighbourhood", "explore", "tedx", "outreach"}},
};

struct IconGroup {
    HabitIcon icon;
    std::vector<const char*> keywords;
};

// A plain substring search: the phrase may also begin in the middle of a word, unlike in
// matchesAtWordStart.
bool contains(const QString& text, const char* phrase)
{
    return text.contains(QLatin1String(phrase));
}

// The code point that ends just before `index`, or none at the start.
std::optional<char32_t> codePointBefore(const QString& text, qsizetype index)
{
    if (index <= 0)
        return std::nullopt;
    // Characters beyond U+FFFF take two QChars in a QString. The pair is joined first, since half
    // of it would not count as a letter.
    const QChar last = text.at(index - 1);
    if (last.isLowSurrogate() && index >= 2 && text.at(index - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(index - 2), last);
    // An unpaired surrogate is returned as it is; it is no letter, so a keyword after it counts as
    // a word start.
    return last.unicode();
}

// Whether the keyword occurs where no letter comes right before it.
bool matchesAtWordStart(const QString& text, const char* keyword)
{
    // Only the start of the word is checked, not its end: "art" is found in "article" but not in
    // "heart". Digits and punctuation before the keyword are accepted.
    const QLatin1String needle(keyword);
    qsizetype from = 0;
    while (true) {
        const qsizetype found = text.indexOf(needle, from);
        if (found < 0)
            return false;
        const std::optional<char32_t> before = codePointBefore(text, found);
        if (!before || !QChar::isLetter(*before))
            return true;
        // A hit inside a word does not end the search. In "smart art" the hit at index 2 follows
        // an "m" and is passed over, then the one at index 6 follows a space and counts.
        from = found + 1;
    }
}

void appendIconDomains(std::vector<PracticeDomain>& domains, const HabitIcon& icon)
{
    // These areas are appended after those from keywords, so they decide the primary area only
    // when no keyword matched. A custom icon adds nothing.
    switch (icon.kind) {
    case HabitIcon::Kind::reading:
        domains.push_back(PracticeDomain::knowledge);
        domains.push_back(PracticeDomain::attention);
        break;
    case HabitIcon::Kind::writing:
    case HabitIcon::Kind::journaling:
        domains.push_back(PracticeDomain::expression);
        break;
    case HabitIcon::Kind::walking:
        domains.push_back(PracticeDomain::body);
        break;
    case HabitIcon::Kind::music:
        domains.push_back(PracticeDomain::craft);
        break;
    case HabitIcon::Kind::language:
        domains.push_back(PracticeDomain::knowledge);
        break;
    case HabitIcon::Kind::custom:
        break;
    }
}

std::optional<InferredDomains> fixedPhrase(const QString& lowered, const QString& trimmed)
{
    using D = PracticeDomain;
    // Here the whole name has to be "read", apart from outer spaces; longer names go on to the
    // tests below, which accept the phrase anywhere.
    if (trimmed == QLatin1String("read"))
        return InferredDomains{D::knowledge, D::attention};
    // The keyword table would give the reverse order, as "literature" stands in the attention row,
    // which comes before knowledge.
    if (contains(lowered, "read literature"))
        return InferredDomains{D::knowledge, D::attention};
    if (contains(lowered, "cs50"))
        return InferredDomains{D::craft, D::knowledge};
    // The tests run from top to bottom and the first hit wins, so moving one can change results:
    // "museum photo" is caught by "photo" and gives expression and world, not world and attention.
    if (contains(lowered, "trumpet")) {
        if (contains(lowered, "performance"))
            return InferredDomains{D::expression, D::craft};
        return InferredDomains{D::craft, D::expression};
    }
    if (contains(lowered, "tennis"))
        return InferredDomains{D::body, D::craft};
    if (contains(lowered, "photo"))
        return InferredDomains{D::expression, D::world};
    if (contains(lowered, "museum"))
        return InferredDomains{D::world, D::attention};
    // Having no secondary area is final here, because the caller returns a fixed result at once
    // and never consults the icon.
    if (contains(lowered, "concert"))
        return InferredDomains{D::world, std::nullopt};
    if (contains(lowered, "commonplace")) {
        if (contains(lowered, "book"))
            return InferredDomains{D::attention, D::expression};
        return InferredDomains{D::attention, D::knowledge};
    }
    // "martial art" also covers "martial arts"; the other two tests allow for the spellings with a
    // space and with a hyphen.
    if (contains(lowered, "martial art") || contains(lowered, "jiu jitsu") || contains(lowered, "jiu-jitsu"))
        return InferredDomains{D::body, D::craft};
    return std::nullopt;
}

}  // namespace

QString displayName(PracticeDomain domain)
{
    const QString raw = toRaw(domain);
    return raw.left(1).toUpper() + raw.mid(1);
}

InferredDomains inferPracticeDomains(const QString& name, const HabitIcon& icon)
{
    // QString::toLower does not depend on the user's locale, so a name gives the same result on
    // every system.
    const QString lowered = name.toLower();
    if (auto fixed = fixedPhrase(lowered, lowered.trimmed()))
        return *fixed;

    std::vector<PracticeDomain> domains;
    for (const KeywordRow& row : kKeywordRows) {
        // A row adds its area once, however many of its keywords occur.
        const bool matched = std::any_of(row.keywords.begin(), row.keywords.end(),
                                         [&lowered](const char* keyword) { return matchesAtWordStart(lowered, keyword); });
        if (matched)
            domains.push_back(row.domain);
    }
    appendIconDomains(domains, icon);

    // Repeats need not be neighbours, so each area is looked up among those already kept; this
    // also preserves the order. "Morning run" with the walking icon yields body twice, which
    // leaves body as primary and no secondary.
    std::vector<PracticeDomain> unique;
    for (PracticeDomain domain : domains) {
        if (std::find(unique.begin(), unique.end(), domain) == unique.end())
            unique.push_back(domain);
    }
    // Areas after the second are dropped, and with no match at all both fields stay empty.
    InferredDomains result;
    if (!unique.empty())
        result.primary = unique[0];
    if (unique.size() > 1)
        result.secondary = unique[1];
    return result;
}

std::optional<HabitIcon> HabitIcon::suggested(const QString& name)
{
    // The first group with a hit decides, so the order of groups is a ranking: "read music" gets
    // the reading icon, because that group comes before music. The table is static and is built on
    // the first call only.
    static const IconGroup groups[] = {
        {HabitIcon::of(Kind::reading), {"reading", "read", "book", "novel", "literature"}},
        {HabitIcon::custom(QStringLiteral("chevron.left.forwardslash.chevron.right")),
         {"cs50", "code", "coding", "programming", "robotics"}},
        {HabitIcon::of(Kind::writing), {"write", "writing", "essay", "journal", "prose", "poetry"}},
        {HabitIcon::of(Kind::walking), {"tennis", "workout", "sport", "sports", "walk", "walking", "run", "jog", "hike", "stroll"}},
        {HabitIcon::of(Kind::music), {"trumpet", "music", "guitar", "piano", "violin", "sing", "practice instrument"}},
        {HabitIcon::of(Kind::language), {"spanish", "french", "mandarin", "italian", "language", "vocab", "duolingo"}},
        {HabitIcon::of(Kind::journaling), {"journal", "diary", "reflect", "reflection", "morning pages"}},
    };
    const QString lowered = name.toLower();
    for (const IconGroup& group : groups) {
        for (const char* keyword : group.keywords) {
            if (contains(lowered, keyword))
                return group.icon;
        }
    }
    return std::nullopt;
}

}  // namespace mirn
