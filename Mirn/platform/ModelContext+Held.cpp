// The unsaved changes of a context written out and taken back, for a file that could not take them.
#include "platform/ModelContext.h"

#include "platform/ModelContainer.h"

#include <QDataStream>

namespace mirn::platform {

using detail::ModelBacking;
using State = ModelBacking::State;

namespace {

// The numbers are part of the held bytes, so renumbering them changes the format that kHeldFormat
// marks.
enum : quint8 { kInserted = 0, kChanged = 1, kDeleted = 2 };
constexpr quint32 kHeldFormat = 1;

// The variant's index goes first as a one-byte tag, then the payload. An absent value is the tag
// alone, and a list of keys 3 and 5 is tag 5, count 2, then 3 and 5. The tags must stay in step
// with the cases of readModelValue.
void writeModelValue(QDataStream& out, const ModelValue& value)
{
    out << static_cast<quint8>(value.index());
    std::visit(
        [&out](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::vector<qint64>>) {
                out << static_cast<quint32>(v.size());
                for (qint64 key : v)
                    out << key;
            } else if constexpr (!std::is_same_v<V, std::monostate>) {
                out << v;
            }
        },
        value);
}

// Failure is reported through the stream's status, not the return value: after short or corrupt
// data the result means nothing, and the caller has to check the status before using it.
ModelValue readModelValue(QDataStream& in)
{
    quint8 kind = 0;
    in >> kind;
    switch (kind) {
    case 1: {
        bool flag = false;
        in >> flag;
        return flag;
    }
    case 2: {
        qint64 number = 0;
        in >> number;
        return number;
    }
    case 3: {
        double number = 0;
        in >> number;
        return number;
    }
    case 4: {
        QString text;
        in >> text;
        return text;
    }
    case 5: {
        quint32 count = 0;
        in >> count;
        std::vector<qint64> keys;
        // The status check ends the loop on short data, so a damaged count cannot make it run on
        // for billions of turns.
        for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
            qint64 key = 0;
            in >> key;
            keys.push_back(key);
        }
        return keys;
    }
    default:
        // Tag 0 is the absent value. A tag above 5 has an unknown length, so nothing after it
        // could be read.
        if (kind != 0)
            in.setStatus(QDataStream::ReadCorruptData);
        return {};
    }
}

}  // namespace

// The states are checked because a record stays in changed_ after it is deleted: it then counts
// once, as a deletion. A record inserted and deleted without a save has no row and counts nowhere.
QMap<QString, int> ModelContext::unsavedCounts() const
{
    QMap<QString, int> counts;
    for (const auto& backing : inserted_)
        counts[backing->entity->name()] += backing->state == State::inserted ? 1 : 0;
    for (const auto& backing : changed_)
        counts[backing->entity->name()] += backing->state == State::stored ? 1 : 0;
    for (const auto& backing : deleted_)
        counts[backing->entity->name()] += backing->state == State::deleted && backing->hasRow ? 1 : 0;
    // Adding 0 above still creates an entry for the entity; those are dropped here.
    counts.removeIf([](const auto& entry) { return entry.value() == 0; });
    return counts;
}

// Deletions come first, because replaying one also edits the records related to it; the full
// values of changed records are then written over those edits.
QByteArray ModelContext::encodeUnsaved() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << kHeldFormat << container_.storeIdentifier();
    auto write = [&out](const ModelBacking& backing, quint8 kind) {
        out << kind << backing.entity->name() << backing.identifier.primaryKey;
        if (kind == kDeleted)
            return;
        out << static_cast<quint32>(backing.values.size());
        for (std::size_t i = 0; i < backing.values.size(); ++i)
            writeModelValue(out, backing.values[i]);
    };
    for (const auto& backing : deleted_) {
        if (backing->state == State::deleted && backing->hasRow)
            write(*backing, kDeleted);
    }
    for (const auto& backing : changed_) {
        if (backing->state == State::stored)
            write(*backing, kChanged);
    }
    for (const auto& backing : inserted_) {
        if (backing->state == State::inserted)
            write(*backing, kInserted);
    }
    return bytes;
}

// Replays the entries as unsaved changes of this context; nothing is saved here. Reading stops at
// the first entry that does not read whole, and those before it stay restored.
ModelContext::Restored ModelContext::restoreUnsaved(const QByteArray& encoded)
{
    ensureOpen();
    Restored restored;
    QDataStream in(encoded);
    quint32 format = 0;
    QString storeIdentifier;
    in >> format >> storeIdentifier;
    // Changes of another file (a backup put in the store's place) are not this file's.
    if (in.status() != QDataStream::Ok || format != kHeldFormat || storeIdentifier != container_.storeIdentifier())
        return restored;
    while (!in.atEnd() && in.status() == QDataStream::Ok) {
        quint8 kind = 0;
        QString entityName;
        qint64 key = 0;
        in >> kind >> entityName >> key;
        detail::ModelValues values;
        if (kind != kDeleted) {
            quint32 count = 0;
            in >> count;
            for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i)
                values.push_back(readModelValue(in));
        }
        if (in.status() != QDataStream::Ok)
            break;
        const EntityDescription* entity = nullptr;
        for (const EntityDescription* candidate : container_.schema().entities()) {
            if (candidate->name() == entityName)
                entity = candidate;
        }
        // Values are matched to properties by position alone, so an entry with another number of
        // values than the entity has properties is passed over.
        if (!entity || (kind != kDeleted && values.size() != entity->properties().size())) {
            ++restored.passedOver;
            continue;
        }
        std::shared_ptr<ModelBacking> existing = backingFor(*entity, key);
        if (kind == kDeleted || kind == kChanged) {
            if (!existing) {
                ++restored.passedOver;
                continue;
            }
            if (kind == kDeleted) {
                removeBacking(existing);
            } else {
                for (std::size_t i = 0; i < values.size(); ++i)
                    detail::writeValue(existing, static_cast<int>(i), values[i]);
            }
            ++restored.restored;
            continue;
        }
        if (existing) {
            // Its row made it into the file after all: the held values stand as changes to it.
            for (std::size_t i = 0; i < values.size(); ++i)
                detail::writeValue(existing, static_cast<int>(i), values[i]);
            ++restored.restored;
            continue;
        }
        // allocateKey reads the highest key used and counts one up, which is taken back here. With
        // 40 the highest in the file and a held key of 42, lastKey becomes 42 and the next insert
        // gets 43. The held key itself is kept, since other held records may refer to it.
        Rows& known = rows(*entity);
        if (known.lastKey < 0)
            known.lastKey = allocateKey(*entity) - 1;
        known.lastKey = std::max(known.lastKey, key);
        auto backing = std::make_shared<ModelBacking>();
        backing->entity = entity;
        backing->identifier = PersistentIdentifier{container_.storeIdentifier(), entity->name(), key};
        backing->context = this;
        backing->state = State::inserted;
        backing->values = std::move(values);
        known.byKey[key] = backing;
        inserted_.push_back(backing);
        ++restored.restored;
    }
    return restored;
}

}  // namespace mirn::platform
