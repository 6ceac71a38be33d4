/*
 * Hands each typed line to FastParser together with the shared locale names, the calendar and the
 * clock's current time.
 */
#include "reading/MetadataExtractor.h"

#include "reading/FastParser.h"
#include "reading/LocaleNames.h"

namespace mirn {

using platform::Date;

// Keeps a reference to the clock, which must outlive the extractor.
DefaultMetadataExtractor::DefaultMetadataExtractor(const platform::Clock& clock, platform::Calendar calendar,
                                                   const QLocale& locale)
    : clock_(clock)
    , calendar_(std::move(calendar))
    , names_(LocaleNames::forLocale(locale))
{
}

ExtractedMetadata DefaultMetadataExtractor::extract(const QString& line, std::optional<Date>& dueDate) const
{
    return FastParser::extractMetadata(line, dueDate, names_, clock_.now(), calendar_);
}

}  // namespace mirn
