#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>
#include <set>

namespace mirn {

// Task ids by day key ("2026-03-04"), as the lock and set-aside maps store them.
using DayKeyedSets = std::map<QString, std::set<QString>>;

// One JSON object, day key → the day's ids sorted ascending.
QByteArray encodeDayKeyedSets(const DayKeyedSets& map);
// None when the data is not one object of arrays of text.
std::optional<DayKeyedSets> decodeDayKeyedSets(const QByteArray& data);

}  // namespace mirn
