#pragma once

#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "reading/CalendarMemo.h"
#include "reading/TaskParseResult.h"

#include <QLocale>
#include <QString>
#include <optional>

namespace mirn {

class LocaleNames;

// What the rule stages read from one typed line. The due date travels separately, through the
// caller's date argument.
struct ExtractedMetadata {
    QString cleanedText;                    // the title; the line exactly as typed when nothing was cut
    std::optional<double> durationSeconds;  // at most 86400
    std::optional<DuePhrasing> duePhrasing;
    bool dueDayPinned = false;
    std::optional<RecurrenceKind> recurrence;

    bool operator==(const ExtractedMetadata&) const = default;
};

// The seam through which the quick-add parser reads a line.
class MetadataExtracting {
public:
    virtual ~MetadataExtracting() = default;
    // Sets `dueDate` to nothing first, then to the date found (a day at midnight, or with a time).
    virtual ExtractedMetadata extract(const QString& line, std::optional<platform::Date>& dueDate) const = 0;
};

// The rule-based reading of the line, with "now" taken from the clock at each call.
class DefaultMetadataExtractor final : public MetadataExtracting {
public:
    DefaultMetadataExtractor(const platform::Clock& clock, platform::Calendar calendar,
                             const QLocale& locale = QLocale());

    ExtractedMetadata extract(const QString& line, std::optional<platform::Date>& dueDate) const override;

private:
    const platform::Clock& clock_;
    CalendarMemo calendar_;  // remembered answers for the lines read on the same day
    const LocaleNames& names_;
};

}  // namespace mirn
