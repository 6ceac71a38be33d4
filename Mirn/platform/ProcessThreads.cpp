/*
 * Reads /proc to find this process's threads in an uninterruptible wait, turns them into text, and
 * logs long waits at quit. The listing is a snapshot: threads may end or change state between two
 * reads, so an entry whose state cannot be read is skipped, and an unreadable name or system call
 * is left empty or -1.
 */
#include "platform/ProcessThreads.h"

#include "platform/Logger.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <unistd.h>

namespace mirn::platform {

namespace {

QByteArray readProcFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

std::vector<BusyThread> busyThreads()
{
    std::vector<BusyThread> busy;
    // The calling thread is running this code, so it cannot be in such a wait.
    const QString self = QString::number(::gettid());
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (id == self)
            continue;
        const QByteArray stat = readProcFile(tasks.filePath(id + QStringLiteral("/stat")));
        // The state follows the name, which is in parentheses and may hold spaces.
        const qsizetype close = stat.lastIndexOf(')');
        // Also catches a thread that ended after the listing: its file reads as empty and no
        // parenthesis is found.
        if (close < 0 || close + 2 >= stat.size())
            continue;
        // In "12 (a b) D" the last parenthesis is at 7 and the state at 9.
        const char state = stat.at(close + 2);
        // A running thread is ended at once; one in an uninterruptible wait only once the wait is over.
        if (state != 'D')
            continue;
        BusyThread thread;
        thread.state = state;
        thread.name = QString::fromUtf8(readProcFile(tasks.filePath(id + QStringLiteral("/comm")))).trimmed();
        bool ok = false;
        // The number comes first: "74 0x3" gives 74, while a word such as "running" does not parse
        // and becomes -1.
        const long call = readProcFile(tasks.filePath(id + QStringLiteral("/syscall"))).split(' ').value(0).trimmed().toLong(&ok);
        thread.syscall = ok ? call : -1;
        busy.push_back(thread);
    }
    return busy;
}

void noteQuitWait(const QString& what, const QElapsedTimer& waitBegan)
{
    noteQuitWait(what, waitBegan.elapsed());
}

void noteQuitWait(const QString& what, qint64 waited)
{
    static const Logger logger(QStringLiteral("App"));
    if (waited >= kQuitWaitWorthNaming)
        logger.notice("quit: the end waits on %{public}s (%{public}ld ms)", what, waited);
}

QString busyThreadsText(const std::vector<BusyThread>& threads)
{
    QStringList parts;
    for (const BusyThread& thread : threads)
        parts.append(QStringLiteral("%1 (%2, syscall %3)").arg(thread.name).arg(QLatin1Char(thread.state)).arg(thread.syscall));
    return parts.join(QStringLiteral(", "));
}

}  // namespace mirn::platform
