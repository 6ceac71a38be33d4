/*
 * Decides whether a line may serve as the daily letter: the first check that objects ends it with
 * false. The form is checked first, and the numbers last, against a set of texts made from the
 * day's inputs. All checks share one constant set of patterns, built at first use. The text is
 * judged exactly as given; taking off quotation marks is a separate call.
 */
#include "letters/LetterValidator.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <map>
#include <vector>

namespace mirn {

namespace LetterValidator {

namespace {

// Counted in perceived characters; a line of exactly 160 passes.
constexpr int kLetterMaximumLength = 160;

// ICU-like semantics: Unicode word characters and digits.
QRegularExpression validatorPattern(const QString& pattern, QRegularExpression::PatternOptions extra = {})
{
    return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption | extra);
}

struct ValidatorPatterns {
    QRegularExpression firstPerson = validatorPattern(QStringLiteral("\\bI\\b|\\bI'll\\b|\\bI've\\b|\\bme\\b"));
    // A mark right after a digit is not counted, so the point in "1.5 hours" ends no sentence.
    QRegularExpression sentenceEnd = validatorPattern(QStringLiteral("(?<![0-9])[.!?]"));
    QRegularExpression pastTense =
        validatorPattern(QStringLiteral("\\b(was|were)\\b"), QRegularExpression::CaseInsensitiveOption);
    QRegularExpression clockTime = validatorPattern(QStringLiteral("\\b\\d{1,2}:\\d{2}\\b"));
    QRegularExpression digits = validatorPattern(QStringLiteral("\\b\\d+\\b"));
    QRegularExpression emoji = validatorPattern(QStringLiteral("\\p{Emoji_Presentation}"));
    std::map<QString, int> numberWords = {
        {QStringLiteral("one"), 1},   {QStringLiteral("two"), 2},    {QStringLiteral("three"), 3},
        {QStringLiteral("four"), 4},  {QStringLiteral("five"), 5},   {QStringLiteral("six"), 6},
        {QStringLiteral("seven"), 7}, {QStringLiteral("eight"), 8},  {QStringLiteral("nine"), 9},
        {QStringLiteral("ten"), 10},  {QStringLiteral("eleven"), 11}, {QStringLiteral("twelve"), 12},
    };
    // Built in the constructor from the keys of numberWords, so a word added to that table is also
    // searched for.
    QRegularExpression numberWord;
    // A word whose pattern does not compile is left out.
    std::vector<QRegularExpression> judgementWords;

    ValidatorPatterns()
    {
        QStringList words;
        for (const auto& entry : numberWords)
            words.append(entry.first);
        numberWord = validatorPattern(QStringLiteral("\\b(") + words.join(QLatin1Char('|')) + QStringLiteral(")\\b"));
        for (const char* word : {"didn't", "missed", "overdue", "behind", "only", "still"}) {
            QRegularExpression pattern = validatorPattern(QStringLiteral("\\b")
                                                          + QRegularExpression::escape(QString::fromLatin1(word))
                                                          + QStringLiteral("\\b"));
            if (pattern.isValid())
                judgementWords.push_back(std::move(pattern));
        }
        // Compiles the patterns now instead of during the first match that uses them.
        for (QRegularExpression* pattern : {&firstPerson, &sentenceEnd, &pastTense, &clockTime, &digits, &emoji, &numberWord})
            pattern->optimize();
    }
};

const ValidatorPatterns& validatorPatterns()
{
    // Initialised by the first call; the language makes other threads calling meanwhile wait until
    // it is done.
    static const ValidatorPatterns patterns;
    return patterns;
}

// Counts grapheme clusters, not UTF-16 units: a letter with a combining accent is one. The finder
// returns -1 past the end, which stops the loop, so empty text gives 0.
int perceivedLength(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

int letterMatchCount(const QRegularExpression& pattern, const QString& text)
{
    int count = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext(); it.next())
        ++count;
    return count;
}

// Numbers are compared as text. With 3 blocks, 2 of them light, a heaviest of 90 minutes and
// doneBy "7:30 PM", the set is 3, 2, 1, 90 and 7:30; "two light blocks" passes, while "45 minutes"
// or "19:30" fails.
bool numbersCheck(const QString& text, const DailyLetterTemplates::Inputs& inputs)
{
    const ValidatorPatterns& p = validatorPatterns();
    QSet<QString> allowed = {QString::number(inputs.blockCount), QString::number(inputs.lightCount)};
    // Without a heaviest block the difference is 0, which must not make a stated "0" acceptable.
    if (inputs.blockCount - inputs.lightCount > 0)
        allowed.insert(QString::number(inputs.blockCount - inputs.lightCount));
    if (inputs.heaviestDurationMinutes)
        allowed.insert(QString::number(*inputs.heaviestDurationMinutes));
    if (inputs.doneBy) {
        for (auto it = p.clockTime.globalMatch(*inputs.doneBy); it.hasNext();)
            allowed.insert(it.next().captured(0));
    }

    std::vector<QRegularExpressionMatch> clocks;
    for (auto it = p.clockTime.globalMatch(text); it.hasNext();)
        clocks.push_back(it.next());
    // Last to first, so that each cut leaves the earlier ranges where they were.
    QString working = text;
    for (auto it = clocks.rbegin(); it != clocks.rend(); ++it) {
        if (!allowed.contains(it->captured(0)))
            return false;
        // An accepted clock time is cut out, or its hour and minutes would be tested again as
        // plain numbers: 7:30 is in the set, but 7 and 30 need not be.
        working.remove(it->capturedStart(0), it->capturedLength(0));
    }
    for (auto it = p.digits.globalMatch(working); it.hasNext();) {
        if (!allowed.contains(it.next().captured(0)))
            return false;
    }
    // The words in the pattern are lower case, so the text is lowered to catch "Three" at the
    // start of a sentence.
    for (auto it = p.numberWord.globalMatch(working.toLower()); it.hasNext();) {
        const auto found = p.numberWords.find(it.next().captured(0));
        if (found != p.numberWords.end() && !allowed.contains(QString::number(found->second)))
            return false;
    }
    return true;
}

}  // namespace

bool validate(const QString& text, const DailyLetterTemplates::Inputs& inputs)
{
    if (text.isEmpty())
        return false;
    if (perceivedLength(text) > kLetterMaximumLength)
        return false;
    if (text.contains(QChar(0x2014)) || text.contains(QChar(0x2013)))
        return false;
    const ValidatorPatterns& p = validatorPatterns();
    if (p.emoji.match(text).hasMatch())
        return false;
    // Matched on the text as written, since the pattern looks for a capital "I"; the lowered copy
    // below would hide it.
    if (p.firstPerson.match(text).hasMatch())
        return false;
    if (letterMatchCount(p.sentenceEnd, text) > 2)
        return false;
    // The judgement patterns are lower case and match case exactly, so they need this copy;
    // pastTense ignores case by its own option.
    const QString lowered = text.toLower();
    for (const QRegularExpression& word : p.judgementWords) {
        if (word.match(lowered).hasMatch())
            return false;
    }
    if (p.pastTense.match(text).hasMatch())
        return false;
    return numbersCheck(text, inputs);
}

// validate does not call this: quotation marks left on a line count towards its length.
QString cleaned(const QString& text)
{
    return unquotedLetterText(text);
}

}  // namespace LetterValidator

}  // namespace mirn
