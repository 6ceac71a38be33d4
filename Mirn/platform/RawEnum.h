#pragma once

#include <QString>
#include <QStringView>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace mirn {

// Enumerations with text raw values specialise RawValues with a table of (case, raw text) in
// declaration order:
//   template <> struct RawValues<Priority> {
//       static constexpr std::pair<Priority, std::string_view> table[] = {{Priority::none, "none"}, ...};
//   };
// Raw texts are ASCII. Matching is exact and case-sensitive.
template <class E>
struct RawValues;

template <class E>
QString toRaw(E value)
{
    for (const auto& [candidate, raw] : RawValues<E>::table) {
        if (candidate == value)
            return QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()));
    }
    return {};
}

template <class E>
std::optional<E> fromRaw(QStringView text)
{
    for (const auto& [candidate, raw] : RawValues<E>::table) {
        if (text == QLatin1StringView(raw.data(), static_cast<qsizetype>(raw.size())))
            return candidate;
    }
    return std::nullopt;
}

template <class E>
std::vector<E> allCases()
{
    std::vector<E> cases;
    for (const auto& entry : RawValues<E>::table)
        cases.push_back(entry.first);
    return cases;
}

}  // namespace mirn
