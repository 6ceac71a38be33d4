/*
 * Traces what the parser's stages cut out of a line back to ranges in the text as typed. A Tracker
 * keeps, for each unit still left, its index in the starting text; record() aligns the text before
 * and after a stage, turns the removed runs into spans and then shortens that index list. placed()
 * shifts the finished spans from the text that was read onto the typed line, and spans() runs the
 * whole path in one call. carry() moves existing spans across an edit without parsing again.
 */
#include "reading/QuickAddRecognition.h"

#include "reading/FastParser.h"
#include "reading/LocaleNames.h"

#include <QChar>

#include <algorithm>

namespace mirn::QuickAddRecognition {

namespace {

bool isBridge(char16_t unit)
{
    return unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == u' ' || unit == u'\u00A0';
}

// The characters stripped from the ends of a removed run. Punctuation is stripped here but is no
// bridge, so two runs with a comma between them stay separate marks.
bool isTrimmed(char16_t unit)
{
    return isBridge(unit) || unit == u',' || unit == u':' || unit == u';';
}

// A surrogate, letter, mark or digit: a unit that glues onto a word.
bool gluesToWord(QChar unit)
{
    return unit.isSurrogate() || unit.isLetterOrNumber() || unit.isMark();
}

}  // namespace

Tracker::Tracker(QStringView text)
{
    positions_.resize(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i)
        positions_[static_cast<std::size_t>(i)] = i;
}

// Calls must come in the order of the stages, each one's "before" being the previous one's
// "after", because positions_ describes only the text left so far.
void Tracker::record(Kind kind, QStringView before, QStringView after)
{
    if (failed_ || before == after)
        return;
    // There is one position for each unit of the text held, so another length means another text,
    // and the lookups below would miss or run past the end.
    if (before.size() != static_cast<qsizetype>(positions_.size())) {
        failed_ = true;
        return;
    }
    const auto alignment = align(before, after);
    if (!alignment) {
        failed_ = true;
        return;
    }
    for (const auto& [start, length] : removedRuns(before, *alignment)) {
        // Both ends are looked up separately because an earlier stage may have cut something
        // between them. In "pay tomorrow 30m at 3 PM", once "30m " is gone, a stage that cuts
        // "tomorrow at 3 PM" removes 16 units from index 4; they map to 4 and 23, so the span is
        // 20 long and covers "30m" too.
        const qsizetype first = positions_[static_cast<std::size_t>(start)];
        const qsizetype last = positions_[static_cast<std::size_t>(start + length - 1)];
        spans_.push_back(Span{first, last - first + 1, kind});
    }
    // Chains the two mappings so that positions_ again leads from the shortened text to the
    // starting one. If new unit 0 came from unit 3, and unit 3 stood at 7, the new entry 0 is 7.
    // It must follow the span lookups, which need the old positions.
    std::vector<qsizetype> composed(alignment->size());
    for (std::size_t i = 0; i < alignment->size(); ++i)
        composed[i] = positions_[static_cast<std::size_t>((*alignment)[i])];
    positions_ = std::move(composed);
}

std::optional<std::vector<qsizetype>> align(QStringView oldText, QStringView newText)
{
    const qsizetype oldLength = oldText.size();
    const qsizetype newLength = newText.size();
    if (newLength > oldLength)
        return std::nullopt;
    // The common start and end are fixed first and only the middle is searched. From "call at 5
    // Al" to "call Al" the prefix is 5 and the suffix 2, so the last two units map to 10 and 11.
    qsizetype prefix = 0;
    while (prefix < newLength && oldText[prefix] == newText[prefix])
        ++prefix;
    qsizetype suffix = 0;
    // The suffix stops where the prefix ended, so no unit of the new text is mapped twice.
    while (suffix < newLength - prefix && oldText[oldLength - 1 - suffix] == newText[newLength - 1 - suffix])
        ++suffix;

    std::vector<qsizetype> mapping(static_cast<std::size_t>(newLength));
    for (qsizetype i = 0; i < prefix; ++i)
        mapping[static_cast<std::size_t>(i)] = i;
    qsizetype search = prefix;
    for (qsizetype i = prefix; i < newLength - suffix; ++i) {
        while (search < oldLength - suffix && oldText[search] != newText[i])
            ++search;
        // A middle unit with no counterpart left means the text was rewritten and not merely cut.
        if (search >= oldLength - suffix)
            return std::nullopt;
        mapping[static_cast<std::size_t>(i)] = search++;
    }
    for (qsizetype k = 0; k < suffix; ++k)
        mapping[static_cast<std::size_t>(newLength - suffix + k)] = oldLength - suffix + k;
    return mapping;
}

std::vector<std::pair<qsizetype, qsizetype>> removedRuns(QStringView oldText, const std::vector<qsizetype>& alignment)
{
    std::vector<bool> kept(static_cast<std::size_t>(oldText.size()), false);
    for (const qsizetype index : alignment)
        kept[static_cast<std::size_t>(index)] = true;

    std::vector<std::pair<qsizetype, qsizetype>> trimmedRuns;  // [start, end)
    for (qsizetype i = 0; i < oldText.size();) {
        if (kept[static_cast<std::size_t>(i)]) {
            ++i;
            continue;
        }
        qsizetype start = i;
        qsizetype end = i;
        while (end < oldText.size() && !kept[static_cast<std::size_t>(end)])
            ++end;
        // Scanning resumes after the untrimmed run, so the trimming below cannot make it visit a
        // unit again.
        i = end;
        while (start < end && isTrimmed(oldText[start].unicode()))
            ++start;
        while (end > start && isTrimmed(oldText[end - 1].unicode()))
            --end;
        // A run of nothing but separators vanishes here and leaves no mark.
        if (start < end)
            trimmedRuns.emplace_back(start, end);
    }

    std::vector<std::pair<qsizetype, qsizetype>> merged;  // [start, end)
    for (const auto& run : trimmedRuns) {
        if (!merged.empty()) {
            const qsizetype gapStart = merged.back().second;
            bool bridged = true;
            // The gap is judged by the old text, whether its units were kept or trimmed off. If
            // "every" and "day" were cut and the space between them stayed, the runs [0, 5) and
            // [6, 9) become one, returned as (0, 9).
            for (qsizetype j = gapStart; j < run.first && bridged; ++j)
                bridged = isBridge(oldText[j].unicode());
            if (bridged) {
                merged.back().second = run.second;
                continue;
            }
        }
        merged.push_back(run);
    }
    for (auto& run : merged)
        run.second -= run.first;
    return merged;
}

std::vector<Span> placed(const QString& text, const std::optional<ListToken::Match>& list, const QString& read,
                         const std::vector<Span>& readSpans)
{
    const auto alignment = align(text, read);
    if (!alignment)
        return {};

    std::vector<Span> result;
    // Without a named list, the difference is only the white space trimmed off the line, which
    // gets no mark.
    if (list) {
        for (const auto& [start, length] : removedRuns(text, *alignment))
            result.push_back(Span{start, length, Kind::list});
    }
    for (const Span& span : readSpans) {
        // A span reaching past the read text belongs to some other text, so all marks are
        // withheld.
        if (span.location + span.length > static_cast<qsizetype>(alignment->size()))
            return {};
        // For "  gym 30m" read as "gym 30m", the span at 4 moves to 6 and keeps its length of 3. A
        // span with the list's name inside it grows to cover the name.
        const qsizetype first = (*alignment)[static_cast<std::size_t>(span.location)];
        const qsizetype last = (*alignment)[static_cast<std::size_t>(span.location + span.length - 1)];
        result.push_back(Span{first, last - first + 1, span.kind});
    }
    // Stable, so on an equal start a list span stays ahead of the others, and those keep the order
    // they were recorded in.
    std::stable_sort(result.begin(), result.end(),
                     [](const Span& a, const Span& b) { return a.location < b.location; });
    return result;
}

std::vector<Span> spans(const QString& text, const std::vector<ListToken::Candidate>& lists, platform::Date now,
                        const platform::Calendar& calendar, const QLocale& locale)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    const std::optional<ListToken::Match> listMatch = ListToken::namedList(trimmed, lists);
    const QString rest = listMatch ? listMatch->text : trimmed;

    // The tracker must start on the very string handed to the extraction. The due date found there
    // is not needed for marks.
    Tracker tracker(rest);
    std::optional<platform::Date> unusedDueDate;
    FastParser::extractMetadata(rest, unusedDueDate, LocaleNames::forLocale(locale), now, calendar, &tracker);
    return placed(text, listMatch, rest, tracker.spans());
}

std::vector<std::optional<Span>> carry(const std::vector<Span>& spans, QStringView oldText, QStringView newText)
{
    std::vector<std::optional<Span>> result;
    result.reserve(spans.size());
    if (oldText == newText) {
        result.assign(spans.begin(), spans.end());
        return result;
    }
    const qsizetype oldLength = oldText.size();
    const qsizetype newLength = newText.size();
    const qsizetype shorter = std::min(oldLength, newLength);
    // The edit is taken as one replaced stretch between the common prefix and suffix: old [prefix,
    // oldChangeEnd) became new [prefix, newChangeEnd).
    qsizetype prefix = 0;
    while (prefix < shorter && oldText[prefix] == newText[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && oldText[oldLength - 1 - suffix] == newText[newLength - 1 - suffix])
        ++suffix;
    const qsizetype delta = newLength - oldLength;
    const qsizetype oldChangeEnd = oldLength - suffix;
    const qsizetype newChangeEnd = newLength - suffix;

    for (const Span& span : spans) {
        const qsizetype start = span.location;
        const qsizetype end = span.location + span.length;
        if (end < prefix) {
            result.emplace_back(span);
        } else if (end > prefix && start < oldChangeEnd) {
            result.emplace_back(std::nullopt);
        } else if (end > prefix) {
            // The span lies wholly behind the change and shifts by the difference in length.
            // Typing "big " before "gym 30m" moves the span at 4 to 8.
            const qsizetype moved = start + delta;
            // Text typed right against the span's front glues a word onto it.
            if (start == oldChangeEnd && moved >= 1 && moved <= newLength && gluesToWord(newText[moved - 1]))
                result.emplace_back(std::nullopt);
            else
                result.emplace_back(Span{moved, span.length, span.kind});
        } else {
            // The span ends where the change begins.
            bool glued = false;
            // Looks at the unit that now follows the span. "30m" to "30ms" drops the mark and "30m
            // " keeps it; the second case is a pure deletion, as when "30m x" becomes "30mx".
            if (prefix < newChangeEnd)
                glued = gluesToWord(newText[prefix]);
            else if (prefix == newChangeEnd && prefix < newLength)
                glued = gluesToWord(newText[prefix]);
            result.emplace_back(glued ? std::nullopt : std::optional<Span>(span));
        }
    }
    return result;
}

}  // namespace mirn::QuickAddRecognition
