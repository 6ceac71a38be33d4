#pragma once

#include "platform/Calendar.h"
#include "platform/Date.h"
#include "platform/RawEnum.h"
#include "reading/ListToken.h"

#include <QLocale>
#include <QString>
#include <QStringView>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

// The marks the quick-add line shows over what the parser understood while the person types.
namespace mirn::QuickAddRecognition {

enum class Kind { duration, recurrence, date, time, list };

// A range of UTF-16 units in the text exactly as typed, with the kind of what was recognised there.
struct Span {
    qsizetype location = 0;
    qsizetype length = 0;
    Kind kind = Kind::duration;

    bool operator==(const Span&) const = default;
};

// Follows the removals of the extraction stages back to the text it was started on.
class Tracker {
public:
    // Positions 0, 1, 2, ... over the units of `text`.
    explicit Tracker(QStringView text);

    // A stage cut `before` down to `after`. A removal that cannot be followed (the stage rewrote
    // text, or `before` is not the text the tracker holds) stops all further recording.
    void record(Kind kind, QStringView before, QStringView after);

    const std::vector<qsizetype>& positions() const { return positions_; }
    bool failed() const { return failed_; }
    const std::vector<Span>& spans() const { return spans_; }

private:
    std::vector<qsizetype> positions_;
    bool failed_ = false;
    std::vector<Span> spans_;
};

// For every unit of `newText`, the index of the unit of `oldText` it came from, when `newText` is
// `oldText` with pieces removed; a greedy single pass that never backtracks. Nothing when it fails.
std::optional<std::vector<qsizetype>> align(QStringView oldText, QStringView newText);

// The removed runs (start, length) in `oldText` units, trimmed of separators and merged across
// white space.
std::vector<std::pair<qsizetype, qsizetype>> removedRuns(QStringView oldText, const std::vector<qsizetype>& alignment);

// The spans of a typed line, sorted by location, from the spans the stages recorded over `read`: the
// trimmed line with the list it names taken out.
std::vector<Span> placed(const QString& text, const std::optional<ListToken::Match>& list, const QString& read,
                         const std::vector<Span>& readSpans);

// The spans of a typed line, sorted by location.
std::vector<Span> spans(const QString& text, const std::vector<ListToken::Candidate>& lists, platform::Date now,
                        const platform::Calendar& calendar, const QLocale& locale = QLocale());

// The spans carried across an edit from `oldText` to `newText`: one entry per span, nothing for a span
// the edit touched or glued a word to.
std::vector<std::optional<Span>> carry(const std::vector<Span>& spans, QStringView oldText, QStringView newText);

}  // namespace mirn::QuickAddRecognition

namespace mirn {

template <>
struct RawValues<QuickAddRecognition::Kind> {
    static constexpr std::pair<QuickAddRecognition::Kind, std::string_view> table[] = {
        {QuickAddRecognition::Kind::duration, "duration"},
        {QuickAddRecognition::Kind::recurrence, "recurrence"},
        {QuickAddRecognition::Kind::date, "date"},
        {QuickAddRecognition::Kind::time, "time"},
        {QuickAddRecognition::Kind::list, "list"},
    };
};

}  // namespace mirn
