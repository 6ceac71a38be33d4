/*
 * Supplies store tests with a record type, an earlier layout of the same entity, and helpers that
 * open a container and fill it. A test opens a container on a path or in memory, takes its main
 * context, adds notes and then saves that context itself, because no helper here saves. The
 * records have no data members of their own: accessors go through typed keys to values kept by the
 * base class, and the entity description declares those values in key order.
 */
#pragma once

#include "platform/Date.h"
#include "platform/ModelContainer.h"
#include "platform/PersistentModel.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace mirn::test {

// A small model for exercising the store: a unique title, a count with a declared default that the
// initializer does not repeat, optional values, a list and an attribute once stored as "text".
class Note final : public platform::PersistentModel {
public:
    // The numbers run from 0 in the order in which entityDescription() declares the attributes.
    // Keep both lists in step when adding or moving a property.
    struct Keys {
        static constexpr platform::Key<Note, QString> title{0};
        static constexpr platform::Key<Note, qint64> count{1};
        static constexpr platform::Key<Note, std::optional<double>> rank{2};
        static constexpr platform::Key<Note, std::optional<platform::Date>> due{3};
        static constexpr platform::Key<Note, bool> done{4};
        static constexpr platform::Key<Note, QStringList> tags{5};
        static constexpr platform::Key<Note, std::optional<QString>> body{6};
    };

    static const platform::EntityDescription& entityDescription()
    {
        // Built on the first call and kept until the program ends, so every record and schema
        // refers to one description. A note from addNote() never has its count set and therefore
        // reads 7, the value tests expect for untouched notes.
        static const platform::EntityDescription entity = platform::EntityBuilder<Note>(QStringLiteral("Note"))
                                                              .attribute(Keys::title, "title").unique()
                                                              .attribute(Keys::count, "count").defaultValue(qint64{7})
                                                              .attribute(Keys::rank, "rank")
                                                              .attribute(Keys::due, "due")
                                                              .attribute(Keys::done, "done")
                                                              .attribute(Keys::tags, "tags").defaultValue(QStringList())
                                                              .attribute(Keys::body, "body").originalName("text")
                                                              .build();
        return entity;
    }

    // Writes only title and rank, and writes rank even when it is nullopt. The other properties
    // are left to the description, so Note("r1") has count 7 and an empty tag list.
    explicit Note(const QString& title, std::optional<double> rank = std::nullopt) : PersistentModel(entityDescription())
    {
        setTitle(title);
        setRank(rank);
    }
    // Hands the given state to the base and calls no setter, so nothing here overwrites the values
    // it brings.
    explicit Note(platform::Materialized materialized) : PersistentModel(std::move(materialized)) {}

    QString title() const { return get(Keys::title); }
    void setTitle(const QString& value) { set(Keys::title, value); }
    qint64 count() const { return get(Keys::count); }
    void setCount(qint64 value) { set(Keys::count, value); }
    std::optional<double> rank() const { return get(Keys::rank); }
    void setRank(std::optional<double> value) { set(Keys::rank, value); }
    std::optional<platform::Date> due() const { return get(Keys::due); }
    void setDue(std::optional<platform::Date> value) { set(Keys::due, value); }
    bool done() const { return get(Keys::done); }
    void setDone(bool value) { set(Keys::done, value); }
    QStringList tags() const { return get(Keys::tags); }
    void setTags(const QStringList& value) { set(Keys::tags, value); }
    std::optional<QString> body() const { return get(Keys::body); }
    void setBody(const std::optional<QString>& value) { set(Keys::body, value); }
};

// An earlier layout of Note: the same entity without the last three properties.
class NoteV1 final : public platform::PersistentModel {
public:
    // Numbers 0 to 3 match the first four keys of Note, but each key is typed on NoteV1, so the
    // keys of the two classes are not interchangeable.
    struct Keys {
        static constexpr platform::Key<NoteV1, QString> title{0};
        static constexpr platform::Key<NoteV1, qint64> count{1};
        static constexpr platform::Key<NoteV1, std::optional<double>> rank{2};
        static constexpr platform::Key<NoteV1, std::optional<platform::Date>> due{3};
    };

    static const platform::EntityDescription& entityDescription()
    {
        // Uses the entity name "Note" again, which lets both classes describe the same stored
        // entity. Unlike in Note, count declares no default here.
        static const platform::EntityDescription entity = platform::EntityBuilder<NoteV1>(QStringLiteral("Note"))
                                                              .attribute(Keys::title, "title").unique()
                                                              .attribute(Keys::count, "count")
                                                              .attribute(Keys::rank, "rank")
                                                              .attribute(Keys::due, "due")
                                                              .build();
        return entity;
    }

    explicit NoteV1(const QString& title) : PersistentModel(entityDescription()) { set(Keys::title, title); }
    explicit NoteV1(platform::Materialized materialized) : PersistentModel(std::move(materialized)) {}
};

// The schema receives the address of the static description, which stays valid for as long as any
// container can use it. NoteV1 is not listed, so a test of the earlier layout has to build its own
// schema.
inline platform::ModelSchema noteSchema(const char* version = "7.0.0")
{
    return platform::ModelSchema(QString::fromLatin1(version), {&Note::entityDescription()});
}

// Sets nothing but the path, leaving every other option at its default. Calling it again with the
// same path and another version opens the same file under a differently versioned schema.
inline std::shared_ptr<platform::ModelContainer> openNotes(const QString& path, const char* version = "7.0.0")
{
    return platform::ModelContainer::open(noteSchema(version), platform::ModelConfiguration{path});
}

inline std::shared_ptr<platform::ModelContainer> notesInMemory()
{
    platform::ModelConfiguration configuration;
    configuration.isStoredInMemoryOnly = true;
    return platform::ModelContainer::open(noteSchema(), configuration);
}

// Leaves the note inserted but unsaved. The returned pointer is the inserted object itself, so a
// setter called on it afterwards changes the record in the context.
inline std::shared_ptr<Note> addNote(platform::ModelContext& context, const QString& title,
                                     std::optional<double> rank = std::nullopt)
{
    auto note = std::make_shared<Note>(title, rank);
    context.insert(note);
    return note;
}

}  // namespace mirn::test
