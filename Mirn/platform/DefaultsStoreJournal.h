#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace mirn::platform {

// The changes of a defaults suite that its file may not hold yet, one record each, appended to small
// files beside it ("<file>.journal-<n>") before the change returns. A write to the page cache outlives a
// killed process, so a change that has returned is never lost with it, while the whole file is rewritten
// off the calling thread. The store's writer folds them into the file: `seal()`, as it takes the suite
// to write, ends the journal files that write will hold; once it has landed, `removeFolded()` removes
// them and `forget()` lets go of them.
//
// A record is one line: a checksum, a space and the record's text (which holds no line break). A line
// cut short by a kill in the middle of an append, or one that does not match its checksum, ends its file
// at the replay: it and what follows in that file are dropped, earlier records and later files are kept.
// Not thread-safe: the store serialises every call.
class DefaultsStoreJournal {
public:
    explicit DefaultsStoreJournal(QString suiteFile);
    ~DefaultsStoreJournal();
    DefaultsStoreJournal(const DefaultsStoreJournal&) = delete;
    DefaultsStoreJournal& operator=(const DefaultsStoreJournal&) = delete;

    // The journal files of the suite file on disk, in the order they were written.
    static QStringList filesOf(const QString& suiteFile);

    // Hands every whole record of the journal files on disk to `apply`, oldest first, and keeps those
    // files to be dropped once a write holds them; how many records were handed and how many files
    // ended in a torn or damaged one.
    struct Replayed {
        int records = 0;
        int torn = 0;
    };
    Replayed replay(const std::function<void(const QByteArray& record)>& apply);

    // Appends one record (text without a line break); 0 once it is in the page cache, else the
    // system's error, with the journal left as it was.
    int append(const QByteArray& record);
    // Ends the journal files written so far (the next record starts a new one): those a write of the
    // suite as it stands now holds.
    QStringList seal();
    // Removes journal files a landed write holds; those it removed. Needs no lock: nothing appends to a
    // sealed file.
    static QStringList removeFolded(const QStringList& sealed);
    void forget(const QStringList& removed);
    // Removes every journal file (the suite is cleared).
    void removeAll();

private:
    QString pathOf(qint64 number) const;
    int openNext();
    void closeCurrent();
    // Closes the open file and removes it (it holds nothing).
    void removeCurrent();

    QString suiteFile_;
    // The files on disk, oldest first; the open one, if any, last.
    QStringList files_;
    qint64 nextNumber_ = 0;
    int fd_ = -1;
    qint64 length_ = 0;
};

}  // namespace mirn::platform
