#include "platform/Date.h"

#include <QTimeZone>

#include <cmath>

namespace mirn::platform {

Date Date::fromQDateTime(const QDateTime& dateTime)
{
    return fromTimeIntervalSince1970(static_cast<double>(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

Date Date::now()
{
    return fromQDateTime(QDateTime::currentDateTimeUtc());
}

QDateTime Date::toQDateTime() const
{
    const double ms = std::floor(timeIntervalSince1970() * 1000.0 + 0.5);
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), QTimeZone::utc());
}

QString Date::isoText() const
{
    return toQDateTime().toString(Qt::ISODateWithMs);
}

}  // namespace mirn::platform
