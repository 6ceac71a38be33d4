#pragma once

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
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

}  // namespace mirn
