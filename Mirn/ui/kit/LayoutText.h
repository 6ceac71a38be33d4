#pragma once

#include <QString>

namespace mirn {

// More characters than any card, line or heading can show. Measuring, wrapping and eliding cost time in
// the length of the whole text, not of what fits, so a title of a hundred thousand characters would
// stall every frame that lays it out.
inline constexpr qsizetype kLaidOutTextLimit = 500;

// The text as it is when it is short enough; otherwise its first `limit` characters (a surrogate pair
// is never split) and an ellipsis.
QString cutForLayout(const QString& text, qsizetype limit = kLaidOutTextLimit);

}  // namespace mirn
