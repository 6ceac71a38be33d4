/*
 * Gives the event store tests a throwaway calendar tree and a way to wait for a signal. Tests lay
 * out folders and files with plain file writes, open a store over the same root, then check what
 * it reads or leaves on disk. The temporary folder is deleted along with the tree object, so the
 * tree has to outlive a store opened on it.
 */
#pragma once

#include "platform/EventStore.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <memory>

namespace mirn::test {

// A vdir tree in a temporary folder, written file by file the way other programs would.
class VdirTree {
public:
    QString root() const { return dir_.path() + QStringLiteral("/calendars"); }
    // A sibling of the root, for files the store should reach only through links; the caller
    // creates it.
    QString outside() const { return dir_.path() + QStringLiteral("/outside"); }

    void folder(const QString& name, const QByteArray& title = {}, const QByteArray& kind = {}, const QByteArray& color = {}) const
    {
        // Also creates the root itself, and must come first because opening a file does not create
        // its folder.
        QDir().mkpath(root() + QLatin1Char('/') + name);
        if (!title.isEmpty())
            write(name + QStringLiteral("/displayname"), title);
        if (!kind.isEmpty())
            write(name + QStringLiteral("/mirn-kind"), kind);
        if (!color.isEmpty())
            write(name + QStringLiteral("/color"), color);
    }

    // `body` is the inside of a VCALENDAR.
    void item(const QString& path, const QByteArray& body) const { write(path, calendarText(body)); }

    void write(const QString& path, const QByteArray& data) const
    {
        QFile file(root() + QLatin1Char('/') + path);
        // Truncating rewrites the same file in place, so hard links to it see the new data; a
        // replace by rename would not do that.
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(data);
    }

    QByteArray read(const QString& path) const
    {
        QFile file(root() + QLatin1Char('/') + path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    QStringList files(const QString& folderName) const
    {
        return QDir(root() + QLatin1Char('/') + folderName).entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name);
    }

    static QByteArray calendarText(const QByteArray& body)
    {
        // `body` must end in CRLF, or its last line would run into END:VCALENDAR.
        return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other Client//EN\r\n" + body + "END:VCALENDAR\r\n";
    }

    // A store over the tree with floating times in Berlin.
    std::unique_ptr<platform::EventStore> store(platform::Clock* clock = nullptr) const
    {
        platform::EventStoreOptions options;
        options.clock = clock;
        options.timeZone = [] { return QTimeZone("Europe/Berlin"); };
        return std::make_unique<platform::EventStore>(root(), options);
    }

private:
    QTemporaryDir dir_;
};

// Runs the event loop until `sender` emits `signal` or `milliseconds` pass; true when it emitted.
template <class Sender, class Signal>
bool waitForSignal(Sender* sender, Signal signal, int milliseconds = 5000)
{
    QEventLoop loop;
    bool emitted = false;
    // Connected only now, so a signal emitted before the call is missed.
    const QMetaObject::Connection connection = QObject::connect(sender, signal, &loop, [&] {
        emitted = true;
        loop.quit();
    });
    // With the loop as context, a timeout still pending when the signal wins is dropped with the
    // loop.
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return emitted;
}

}  // namespace mirn::test
