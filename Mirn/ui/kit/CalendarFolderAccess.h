#pragma once

#include "platform/EventStoreItems.h"

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace mirn::platform {
class DefaultsStore;
class EventStore;
}  // namespace mirn::platform

namespace mirn {

// On Linux the person's task lists and calendars are the folders of one vdir tree, and having access to
// them means being able to read and write that tree. This tells how the tree stands, what that means
// for access next to the status the reminders store reports, and what to tell the person when
// something is wrong with it.
struct CalendarFolderAccess {
    enum class FolderState {
        ready,         // a folder that can be read and written
        missing,       // not there yet, and it can be created
        cannotCreate,  // not there, and its nearest existing parent is not a writable folder
        notAFolder,    // a file (or anything else that is not a folder) stands in its place
        unreadable,    // a folder that cannot be listed
        readOnly,      // there and readable, but nothing can be written in it
    };

    static FolderState inspect(const QString& root);

    // What access amounts to: the store's word, made no better than the folder allows. A missing folder
    // that can be created is undecided (creating it is the grant); one that cannot be made, or any
    // folder the system keeps the program out of, is restricted; a folder that cannot be read or
    // written (or a file in its place) is denied.
    static platform::AuthorizationStatus effectiveStatus(platform::AuthorizationStatus storeStatus, FolderState folder);

    // What is wrong with the folder, as far as the program can tell before it touches it, in words
    // for the person: a file in its place, a folder that cannot be made, or read, or written, or a
    // folder named by MIRN_CALENDARS_DIR that does not exist (most likely a misspelling, which would
    // otherwise be created without a word).
    struct Problem {
        enum class Kind { isFile, cannotCreate, notReadable, notWritable, missingNamedFolder };
        Kind kind;
        QString path;

        QString title() const;
        // What happened and what to do next.
        QString message() const;
        bool operator==(const Problem&) const = default;
    };
    // `namedByEnvironment`: the root came from MIRN_CALENDARS_DIR. A missing default folder is no
    // problem: it is made with the first list.
    static std::optional<Problem> problem(const QString& root, bool namedByEnvironment);
    // Whether MIRN_CALENDARS_DIR names this root.
    static bool isNamedByEnvironment(const QString& root);

    // Creates the tree's root (and its parents). False, with the reason in `error`, when it cannot.
    static bool create(const QString& root, QString* error = nullptr);

    // The folder to show the person: the root when it is a folder, else its nearest existing parent folder.
    static QString nearestExistingFolder(const QString& root);
    // The root as people read it: native separators, the home folder as "~".
    static QString displayPath(const QString& root);

    // Asks the person for a folder, starting in `start`; empty when they cancel. The desktop's folder
    // dialog unless a test put its own answer in place.
    using FolderQuestion = std::function<QString(QWidget* parent, const QString& start)>;
    static FolderQuestion& folderQuestion();
    // "Choose folder…": asks for a folder (starting in the current root, else home), remembers it in
    // `defaults` and points `store` at it. False when nothing was chosen.
    static bool chooseFolder(QWidget* parent, platform::EventStore& store, platform::DefaultsStore& defaults);
    // Removes the program's own calendar (the one `defaults` name) from `root` while it holds nothing
    // but its name, colour and kind; whether it did.
    static bool removeEmptyOwnCalendar(const QString& root, const platform::DefaultsStore& defaults);
    // Points `store` at the folder `defaults` remember, when one is remembered.
    static void applyRememberedFolder(platform::EventStore& store, const platform::DefaultsStore& defaults);
};

}  // namespace mirn
