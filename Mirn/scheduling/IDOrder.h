#pragma once

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <numeric>
#include <utility>
#include <vector>

namespace mirn {

// The text order of a list of ids, without reading each id's text at every comparison of a sort: each
// id's four code units after the prefix that all the ids share, packed into one number. Where two such
// numbers differ they order the ids as the text does (a shorter id reads as padded with zeros, and so
// sorts first); where they are equal, or an id has a code unit from U+D800 on there (which the text
// comparison may weigh by code point), the texts are compared. The ids must outlive the order.
class IDOrder {
public:
    explicit IDOrder(std::vector<const QString*> ids)
        : ids_(std::move(ids)), keys_(ids_.size(), 0), keyed_(ids_.size(), 0)
    {
        if (ids_.empty())
            return;
        qsizetype shared = ids_.front()->size();
        const QChar* first = ids_.front()->constData();
        for (const QString* id : ids_) {
            shared = std::min(shared, id->size());
            const QChar* text = id->constData();
            qsizetype k = 0;
            while (k < shared && text[k] == first[k])
                ++k;
            shared = k;
        }
        for (std::size_t i = 0; i < ids_.size(); ++i) {
            const QString& id = *ids_[i];
            std::uint64_t key = 0;
            bool plain = true;
            for (qsizetype k = shared; k < shared + 4; ++k) {
                const char16_t unit = k < id.size() ? id[k].unicode() : u'\0';
                plain = plain && unit < 0xD800;
                key = key << 16 | unit;
            }
            keys_[i] = key;
            keyed_[i] = plain ? 1 : 0;
        }
    }

    // Whether the id at `a` comes before the id at `b`: QString's operator<.
    bool before(std::size_t a, std::size_t b) const
    {
        if (keyed_[a] && keyed_[b] && keys_[a] != keys_[b])
            return keys_[a] < keys_[b];
        return *ids_[a] < *ids_[b];
    }

private:
    std::vector<const QString*> ids_;
    std::vector<std::uint64_t> keys_;
    std::vector<char> keyed_;
};

// A map by id of the values set in turn, a later value for an id replacing an earlier one as operator[]
// would (or joined to it by `join`): the ids put in order once, where thousands of them inserted one by
// one would each search the map.
template <class Value, class Join>
std::map<QString, Value> mapByID(const std::vector<std::pair<const QString*, Value>>& setInTurn, const Join& join)
{
    std::vector<const QString*> ids;
    ids.reserve(setInTurn.size());
    for (const auto& [id, value] : setInTurn)
        ids.push_back(id);
    const IDOrder order(std::move(ids));
    std::vector<std::size_t> inOrder(setInTurn.size());
    std::iota(inOrder.begin(), inOrder.end(), std::size_t{0});
    std::stable_sort(inOrder.begin(), inOrder.end(), [&order](std::size_t a, std::size_t b) { return order.before(a, b); });
    std::map<QString, Value> map;
    for (std::size_t k = 0; k < inOrder.size(); ++k) {
        Value value = setInTurn[inOrder[k]].second;
        for (; k + 1 < inOrder.size() && !order.before(inOrder[k], inOrder[k + 1]); ++k)
            value = join(value, setInTurn[inOrder[k + 1]].second);
        map.emplace_hint(map.end(), *setInTurn[inOrder[k]].first, std::move(value));
    }
    return map;
}

template <class Value>
std::map<QString, Value> mapByID(const std::vector<std::pair<const QString*, Value>>& setInTurn)
{
    return mapByID(setInTurn, [](const Value&, const Value& later) { return later; });
}

}  // namespace mirn
