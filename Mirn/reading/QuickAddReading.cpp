/*
 * Holds one parse of the quick-add text and answers from it until the text, the notes or the clock
 * make it stale. read() stores the rules' result and the spans of what each stage cut, and
 * takeFallback() stores a separate fill worked out against that result. reading() merges the two
 * on request, so the stored result remains the rules' own. marks(), reading() and takeFallback()
 * give nothing before the first read(), while forCapture() reads by itself when it has to.
 */
#include "reading/QuickAddReading.h"

#include "reading/BackgroundTaskClassifier.h"
#include "reading/FallbackParseDraft.h"
#include "reading/FastParser.h"
#include "reading/LocaleNames.h"

#include <QLocale>
#include <QRegularExpression>

namespace mirn {

namespace {

// The default rule-based reading, with the stages' cuts recorded for the marks.
class RecordingExtractor final : public MetadataExtracting {
public:
    // Keeps references to the clock and the tracker, so both must outlive the extractor; read()
    // declares its tracker before the parser for that reason.
    RecordingExtractor(const platform::Clock& clock, const platform::Calendar& calendar, QuickAddRecognition::Tracker& tracker)
        : clock_(clock)
        , calendar_(calendar)
        , tracker_(tracker)
    {
    }
    ExtractedMetadata extract(const QString& line, std::optional<platform::Date>& dueDate) const override
    {
        return FastParser::extractMetadata(line, dueDate, LocaleNames::forLocale(QLocale()), clock_.now(), calendar_,
                                           &tracker_);
    }

private:
    const platform::Clock& clock_;
    platform::Calendar calendar_;
    QuickAddRecognition::Tracker& tracker_;
};

}  // namespace

// The calendar comes as a function and is asked for again at each use, so a changed calendar takes
// effect without a new object. The clock is held by reference and must outlive this one.
QuickAddReading::QuickAddReading(const platform::Clock& clock, std::function<platform::Calendar()> calendar)
    : clock_(clock)
    , calendar_(std::move(calendar))
{
}

std::optional<ListToken::Match> QuickAddReading::namedList(const QString& text, const std::vector<ListToken::Candidate>& lists)
{
    return ListToken::namedList(text, lists);
}

QString QuickAddReading::withoutList(const QString& text, const std::vector<ListToken::Candidate>& lists)
{
    const QString trimmed = text.trimmed();
    const std::optional<ListToken::Match> named = namedList(trimmed, lists);
    return named ? named->text : trimmed;
}

const QuickAddReading::Parsed& QuickAddReading::read(const QString& text, const std::optional<QString>& notes)
{
    // Fetched once, so that the parser and its extractor work with the same calendar throughout
    // one read.
    const platform::Calendar calendar = calendar_();
    QuickAddRecognition::Tracker tracker(text);
    const FastParser parser(nullptr, nullptr, std::make_shared<RecordingExtractor>(clock_, calendar, tracker), clock_,
                            calendar);
    // Taken before the parse: if midnight passes meanwhile, readAt lies on the old day and
    // stands() asks for a new read.
    const platform::Date now = clock_.now();
    TaskParseResult result = parser.parse(text, notes);
    parsed_ = Parsed{text, notes, std::move(result), tracker.spans(), now};
    // The old fill was worked out against the previous result, so it must not be merged over this
    // one.
    fill_.reset();
    return *parsed_;
}

std::optional<TaskParseResult> QuickAddReading::reading() const
{
    if (!parsed_)
        return std::nullopt;
    if (!fill_)
        return parsed_->result;
    return QuickAddStickyResolver::applyFallback(*fill_, parsed_->result, calendar_());
}

std::vector<QuickAddRecognition::Span> QuickAddReading::marks(const QString& typed,
                                                              const std::vector<ListToken::Candidate>& lists) const
{
    if (!parsed_)
        return {};
    const QString trimmed = typed.trimmed();
    const std::optional<ListToken::Match> named = namedList(trimmed, lists);
    const QString rest = named ? named->text : trimmed;
    // The spans count units of the text that was read. Over any other text they would point at the
    // wrong words, so there are no marks until the next read.
    if (rest != parsed_->text)
        return {};
    return QuickAddRecognition::placed(typed, named, rest, parsed_->spans);
}

bool QuickAddReading::stands(const QString& text, const std::optional<QString>& notes) const
{
    if (!parsed_ || parsed_->text != text || parsed_->notes != notes)
        return false;
    const platform::Calendar calendar = calendar_();
    const platform::Date now = clock_.now();
    // Words such as "tomorrow" mean another date once the day has changed.
    if (calendar.startOfDay(now) != calendar.startOfDay(parsed_->readAt))
        return false;
    const std::optional<platform::Date>& due = parsed_->result.resolvedDueDate;
    // Only a due date with a clock time can run out. One for 3 PM read at 2:50 stands until 3 PM
    // and is read again after that, while a plain date of today sits at midnight, already behind
    // now, and still stands.
    return !due || !QuickAddStickyResolver::hasClockTime(due, calendar) || *due > now;
}

TaskParseResult QuickAddReading::forCapture(const QString& text, const std::optional<QString>& notes,
                                            const std::optional<QString>& destination)
{
    if (!stands(text, notes)) {
        // What the model filled belongs to the held text; a new text goes without it.
        const bool sameText = parsed_ && parsed_->text == text;
        // Copied out first because read() resets fill_. It is put back when only the notes, the
        // day or a passed due time forced the new read.
        std::optional<QuickAddStickyResolver::FallbackFill> fill = sameText ? fill_ : std::nullopt;
        read(text, notes);
        fill_ = std::move(fill);
    }
    // A reading is held on both paths here: stands() is true only with one, and read() has just
    // stored one.
    TaskParseResult result = *reading();
    result.destinationCalendarIdentifier = destination;
    return result;
}

bool QuickAddReading::askFallback(BackgroundTaskClassifier& classifier, const QString& text, platform::Date now,
                                  const std::vector<ListToken::Candidate>& lists,
                                  std::function<void(const FallbackParseDraft&)> answered)
{
    if (!classifier.isAvailable())
        return false;
    // Empty parts are skipped, so "  milk " counts as one word and is not asked about.
    if (text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size() < 2)
        return false;
    QStringList titles;
    for (const ListToken::Candidate& list : lists)
        titles.append(list.title);
    // When no answer arrives, the callback is not run; the true returned below says only that the
    // question was put.
    classifier.fallbackParse(text, now, titles, [answered = std::move(answered)](std::optional<FallbackParseDraft> answer) {
        if (answer)
            answered(*answer);
    });
    return true;
}

bool QuickAddReading::takeFallback(const FallbackParseDraft& answer, const QString& text, platform::Date now,
                                   const QuickAddStickyResolver::FallbackOpenFields& open,
                                   const std::vector<ListToken::Candidate>& lists)
{
    if (!parsed_)
        return false;
    // Compared with the rules' own result and not the merged one, so a second answer replaces the
    // first instead of building on it.
    const QuickAddStickyResolver::FallbackFill fill =
        QuickAddStickyResolver::fallbackFill(answer, text, now, parsed_->result, open, lists, calendar_());
    // An answer that fills nothing leaves an earlier fill in place.
    if (fill == QuickAddStickyResolver::FallbackFill::empty())
        return false;
    fill_ = fill;
    return true;
}

void QuickAddReading::clear()
{
    parsed_.reset();
    fill_.reset();
}

}  // namespace mirn
