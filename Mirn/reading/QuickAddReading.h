#pragma once

#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "reading/ListToken.h"
#include "reading/QuickAddRecognition.h"
#include "reading/QuickAddStickyResolver.h"
#include "reading/TaskParseResult.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace mirn {

class BackgroundTaskClassifier;
struct FallbackParseDraft;

// The reading of the text typed into a quick-add screen (the quick-add sheet and the Tasks page's
// line), held between typing and adding: the list the text names, one parse of the rest together with
// the marks of what it understood, and the on-device model's fallback reading merged over it. A text is
// read once; adding reads it again only when it changed or the reading went stale.
class QuickAddReading {
public:
    // What one parse of a text gave.
    struct Parsed {
        QString text;  // the text read: trimmed, the named list taken out
        std::optional<QString> notes;
        TaskParseResult result;  // the rules' reading, without the model's
        std::vector<QuickAddRecognition::Span> spans;  // over `text`
        platform::Date readAt;
    };

    QuickAddReading(const platform::Clock& clock, std::function<platform::Calendar()> calendar);

    // The list a typed text names (its token, else a trailing list title), with the text left.
    static std::optional<ListToken::Match> namedList(const QString& text, const std::vector<ListToken::Candidate>& lists);
    // `text` and the list it names taken out of it, trimmed.
    static QString withoutList(const QString& text, const std::vector<ListToken::Candidate>& lists);

    // Reads `text` (the list already taken out) and holds the reading; the model's fill is dropped.
    const Parsed& read(const QString& text, const std::optional<QString>& notes);
    const std::optional<Parsed>& parsed() const { return parsed_; }
    // The held reading with the model's fill merged over it.
    std::optional<TaskParseResult> reading() const;
    // The marks of the held reading over the typed text as it stands now (list token included).
    std::vector<QuickAddRecognition::Span> marks(const QString& typed, const std::vector<ListToken::Candidate>& lists) const;

    // The reading to capture for `text` and `notes`: the held one while it still stands, else a new read;
    // the model's fill merged, the destination list set.
    TaskParseResult forCapture(const QString& text, const std::optional<QString>& notes,
                               const std::optional<QString>& destination);

    // Asks the model for its reading of `text` when it is available and the text holds two words or
    // more; `answered` gets the answer on the main thread (the caller checks it is still wanted).
    static bool askFallback(BackgroundTaskClassifier& classifier, const QString& text, platform::Date now,
                            const std::vector<ListToken::Candidate>& lists,
                            std::function<void(const FallbackParseDraft&)> answered);
    // Takes what the model's answer fills of the open fields; true when it filled anything.
    bool takeFallback(const FallbackParseDraft& answer, const QString& text, platform::Date now,
                      const QuickAddStickyResolver::FallbackOpenFields& open,
                      const std::vector<ListToken::Candidate>& lists);
    const std::optional<QuickAddStickyResolver::FallbackFill>& fallbackFill() const { return fill_; }
    void dropFallback() { fill_.reset(); }

    void clear();

private:
    // The held reading still says what a new one would: same text and notes, same day, and a due time
    // it found is still ahead.
    bool stands(const QString& text, const std::optional<QString>& notes) const;

    const platform::Clock& clock_;
    std::function<platform::Calendar()> calendar_;
    std::optional<Parsed> parsed_;
    std::optional<QuickAddStickyResolver::FallbackFill> fill_;
};

}  // namespace mirn
