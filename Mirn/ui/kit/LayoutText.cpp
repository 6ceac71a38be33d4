/*
 * Shortens text before layout, leaving short text untouched.
 */
#include "ui/kit/LayoutText.h"

#include <algorithm>

namespace mirn {

QString cutForLayout(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    // A negative limit counts as zero, leaving just the ellipsis.
    qsizetype end = std::max<qsizetype>(limit, 0);
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end) + QChar(0x2026);
}

}  // namespace mirn
