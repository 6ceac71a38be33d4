/*
 * Chooses and opens the defaults store the process shares. Normally that is the standard suite's
 * file; under a test host it is a suite named after the process identifier, emptied before use,
 * after which suites left by dead test processes are deleted. `store()` runs `makeStore` once and
 * keeps the result for the life of the process. Choice and clean-up read the folder, clock and
 * process check from an `Environment`, so they can run against made-up values.
 */
#include "model/MirnDefaults.h"
#include "platform/DefaultsStoreJournal.h"
#include "platform/PrivateFiles.h"

#include "platform/Logger.h"
#include "platform/Paths.h"
#include "platform/TestHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <limits>
#include <set>
#include <signal.h>
#include <unistd.h>

namespace mirn {

namespace {

const platform::Logger& mirnDefaultsLog()
{
    static const platform::Logger instance(QStringLiteral("Defaults"));
    return instance;
}

// Used both to build a suite's path and to recognise one in the folder listing. The journal
// pattern in `removeStaleTestSuites` spells the same suffix out, so the two have to change
// together.
const QString kSuiteFileSuffix = QStringLiteral(".json");
constexpr platform::TimeInterval kBareSuiteMaximumAge = 3600.0;

QString suiteFilePath(const QString& folder, const QString& suite)
{
    return QDir(folder).filePath(suite + kSuiteFileSuffix);
}

}  // namespace

QString MirnDefaults::testSuiteName(qint64 pid)
{
    return QLatin1String(kTestSuiteBase) + QLatin1Char('.') + QString::number(pid);
}

bool MirnDefaults::processExists(qint64 pid)
{
    // The range check must come before the cast. `kill` takes 0 and negative numbers as process
    // groups, and a number too large for `pid_t` could be narrowed to the identifier of an
    // unrelated process.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) == 0)
        return true;
    return errno == EPERM;
}

MirnDefaults::Environment MirnDefaults::Environment::current()
{
    Environment environment;
    environment.testHost = platform::isTestHost();
    environment.folder = platform::Paths::defaultsFolder();
    environment.pid = static_cast<qint64>(::getpid());
    environment.now = platform::Date::now();
    environment.processExists = &MirnDefaults::processExists;
    return environment;
}

std::unique_ptr<platform::DefaultsStore> MirnDefaults::makeStore(const Environment& environment)
{
    if (!environment.testHost) {
        const QString suite = QLatin1String(kStandardSuite);
        return std::make_unique<platform::DefaultsStore>(suite, suiteFilePath(environment.folder, suite));
    }
    const QString suite = testSuiteName(environment.pid);
    std::unique_ptr<platform::DefaultsStore> store;
    if (platform::PrivateFiles::makeFolder(environment.folder)) {
        store = std::make_unique<platform::DefaultsStore>(suite, suiteFilePath(environment.folder, suite));
    } else {
        // Tests must never reach the person's own defaults, so the suite is kept in memory instead.
        mirnDefaultsLog().error("cannot create the defaults folder; test suite %{public}@ stays in memory", suite);
        store = std::make_unique<platform::DefaultsStore>(suite);
    }
    // The system reuses process identifiers, so an earlier run may have left a suite under this
    // very name. Emptying it makes each test process start without old values.
    store->removePersistentDomain();
    removeStaleTestSuites(environment);
    return store;
}

platform::DefaultsStore& MirnDefaults::store()
{
    static const std::unique_ptr<platform::DefaultsStore> shared = makeStore(Environment::current());
    return *shared;
}

void MirnDefaults::removeStaleTestSuites()
{
    removeStaleTestSuites(Environment::current());
}

QStringList MirnDefaults::removeStaleTestSuites(const Environment& environment)
{
    QStringList removed;
    // QDir treats an empty path as the current directory, so without this return the clean-up
    // would search and delete wherever the process happens to run.
    if (environment.folder.isEmpty())
        return removed;
    const QDir folder(environment.folder);
    if (!folder.exists())
        return removed;

    const QString base = QLatin1String(kTestSuiteBase);
    const QString ownSuite = testSuiteName(environment.pid);
    static const QRegularExpression numberedSuite(
        QStringLiteral("^co\\.quorix\\.Mirn\\.tests\\.([0-9]+)$"));

    // Plain files only: a link or folder that merely carries a suite's name is not ours to remove.
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    // A suite's journal stands for it too: a test process killed before its first write left only that.
    static const QRegularExpression journalName(QStringLiteral("^(.+)\\.json\\.journal-[0-9]+$"));
    // A suite can show up several times: "co.quorix.Mirn.tests.812.json" and
    // "co.quorix.Mirn.tests.812.json.journal-1" both yield "co.quorix.Mirn.tests.812". The first
    // entry decides, and later ones are skipped.
    std::set<QString> seen;
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        const QRegularExpressionMatch journal = journalName.match(name);
        if (!name.endsWith(kSuiteFileSuffix) && !journal.hasMatch())
            continue;
        const QString suite = journal.hasMatch() ? journal.captured(1) : name.chopped(kSuiteFileSuffix.size());
        if (suite == ownSuite || !seen.insert(suite).second)
            continue;

        bool stale = false;
        // The bare name carries no process identifier to ask about, so age decides: a file changed
        // 3601 seconds ago is stale, one changed exactly 3600 seconds ago is kept, as is one
        // without a valid time.
        if (suite == base) {
            const QDateTime modified = entry.lastModified();
            stale = modified.isValid()
                && environment.now.timeIntervalSince(platform::Date::fromQDateTime(modified)) > kBareSuiteMaximumAge;
        } else if (const auto match = numberedSuite.match(suite); match.hasMatch()) {
            bool ok = false;
            // Digits too large for an int make `ok` false, and the suite is then kept. The same
            // holds when no `processExists` function was supplied: without proof that the process
            // is gone, nothing is deleted.
            const int pid = match.captured(1).toInt(&ok);
            stale = ok && pid > 0 && environment.processExists && !environment.processExists(pid);
        }
        if (!stale)
            continue;

        // The path is rebuilt from the matched suite name, never taken from the listing.
        const QString path = suiteFilePath(environment.folder, suite);
        // A missing main file counts as gone, which lets a suite that consists of journals alone
        // be removed and reported.
        bool gone = !QFileInfo::exists(path) || QFile::remove(path);
        // `remove` stands to the left of `&&` so that every journal is tried even after an earlier
        // removal failed.
        for (const QString& journalFile : platform::DefaultsStoreJournal::filesOf(path))
            gone = QFile::remove(journalFile) && gone;
        if (gone)
            removed.append(suite);
        else
            mirnDefaultsLog().error("cannot remove the stale defaults suite %{public}@", suite);
    }
    return removed;
}

}  // namespace mirn
