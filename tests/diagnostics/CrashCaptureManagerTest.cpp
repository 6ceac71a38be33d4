/*
 * Checks how CrashCaptureManager tells a clean exit from an unclean one by the files in its
 * folder: beginSession writes session.json, markCleanExit removes it, and a marker still there at
 * the next beginSession becomes an incident. A test plays out a run by building a manager, calling
 * beginSession first and then letting the manager go. Runs share state only through the files, so
 * a test prepares the past by writing them or by calling leaveUncleanRun, then compares the
 * manager's lists with the bytes on disk. The incident builder, the report search and the time
 * text are also called directly with fixed dates.
 */
#include "diagnostics/CrashCaptureManager.h"

#include "platform/Logger.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace mirn {
namespace {

using namespace CrashCapture;
using platform::Date;

// The two launches are 8.5 hours (30600 seconds) apart, which is the run length expected when a
// run left no breadcrumbs.
const Date kFirstLaunch = test::dateIn("UTC", 2025, 3, 1, 9, 0, 0);
const Date kSecondLaunch = test::dateIn("UTC", 2025, 3, 1, 17, 30, 0);
const QString kUnclean = QStringLiteral("previous run did not exit cleanly");

// A file that can't be opened gives the same empty bytes as an empty one, so tests that care about
// the difference ask QFile::exists.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the parent folders first, because QFile creates a file but not its folder. It returns void
// because gtest's ASSERT macros leave the function with a plain return.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The content has to be written before the date is set, since a later write would move the
// modification time to the present. The file is opened again because setFileTime works only on an
// open file.
void setModified(const QString& path, Date date)
{
    writeBytes(path, "{}");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(date.toQDateTime(), QFileDevice::FileModificationTime));
}

class CrashCaptureTest : public ::testing::Test {
protected:
    // The fixture doesn't create this folder, so on a first launch the manager has to make it
    // itself.
    QString folder() const { return dir.filePath(QStringLiteral("Mirn/CrashCapture")); }
    QString file(const char* name) const { return folder() + QLatin1Char('/') + QLatin1String(name); }
    QString reports() const { return dir.filePath(QStringLiteral("DiagnosticReports")); }

    // The default versions differ from the 1.1 and 30 that leaveUncleanRun uses, so a test can
    // tell whose versions ended up in a marker or an incident. The slash in the system name
    // exercises JSON escaping.
    CrashCaptureManager::Setup setup(const QString& version = QStringLiteral("1.2"),
                                     const QString& build = QStringLiteral("34")) const
    {
        CrashCaptureManager::Setup s;
        s.directory = folder();
        s.crashReportsFolder = reports();
        s.info = {{QStringLiteral("CFBundleShortVersionString"), version}, {QStringLiteral("CFBundleVersion"), build}};
        s.osVersion = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
        return s;
    }

    // A run that began at `launch` with `crumbs` breadcrumbs, a minute apart, and never exited.
    void leaveUncleanRun(Date launch, int crumbs)
    {
        // The manager goes out of scope without markCleanExit, which leaves session.json behind as
        // a crash would. Breadcrumb i is dated launch + 60 * i, so three of them put the last one
        // 180 seconds in.
        CrashCaptureManager previous(setup(QStringLiteral("1.1"), QStringLiteral("30")));
        previous.beginSession(launch);
        for (int i = 1; i <= crumbs; ++i)
            previous.recordBreadcrumb(QStringLiteral("step %1").arg(i), launch + 60.0 * i);
    }

    // A missing or unparsable file comes back as an empty array, because fromJson then returns a
    // null document.
    QJsonArray incidentsOnDisk() const { return QJsonDocument::fromJson(readBytes(file("incidents.json"))).array(); }

    QTemporaryDir dir;
};

TEST_F(CrashCaptureTest, AFirstLaunchWritesItsMarkerAndAnEmptyBreadcrumbListInTheFilesForm)
{
    CrashCaptureManager manager(setup());
    // The extra 0.75 seconds must vanish from the marker, which is expected to say 09:00:00Z.
    manager.beginSession(kFirstLaunch + 0.75);

    EXPECT_FALSE(manager.incidentThisLaunch());
    EXPECT_TRUE(manager.allIncidents().empty());
    // The exact listing also shows that a launch without an incident creates no incidents.json.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("breadcrumbs.json"), QStringLiteral("session.json")}));
    EXPECT_EQ(readBytes(file("breadcrumbs.json")), QByteArray("[]"));
    // Keys sorted, compact, slashes escaped, the moment to the whole second in UTC.
    EXPECT_EQ(readBytes(file("session.json")),
              QByteArray(R"({"appVersion":"1.2","buildNumber":"34","launchTime":"2025-03-01T09:00:00Z",)"
                         R"x("osVersion":"Debian GNU\/Linux 12 (bookworm)"})x"));
}

TEST_F(CrashCaptureTest, ACleanExitIsNoIncidentAndTheNextLaunchClearsTheBreadcrumbs)
{
    {
        // The inner block ends this manager before the next one is built, as two separate runs
        // would be.
        CrashCaptureManager run(setup());
        run.beginSession(kFirstLaunch);
        run.recordBreadcrumb(QStringLiteral("regenerate: start"), kFirstLaunch + 5);
        // Written before the call returns.
        EXPECT_EQ(decodeBreadcrumbs(readBytes(file("breadcrumbs.json"))),
                  (std::vector<Breadcrumb>{{kFirstLaunch + 5, QStringLiteral("regenerate: start")}}));
        // A clean exit removes the marker alone. The breadcrumbs stay on disk until the next
        // beginSession empties them.
        run.markCleanExit();
        EXPECT_FALSE(QFile::exists(file("session.json")));
        EXPECT_TRUE(QFile::exists(file("breadcrumbs.json")));
    }
    CrashCaptureManager next(setup());
    next.beginSession(kSecondLaunch);
    EXPECT_FALSE(next.incidentThisLaunch());
    EXPECT_EQ(readBytes(file("breadcrumbs.json")), QByteArray("[]"));
    EXPECT_FALSE(QFile::exists(file("incidents.json")));
}

TEST_F(CrashCaptureTest, ARunThatLeftItsMarkerIsRecordedWithItsOwnVersionsAndLastBreadcrumbs)
{
    leaveUncleanRun(kFirstLaunch, 3);
    // The capture starts after the earlier run and before the new session, so the line it must
    // find comes from the launch that detects the incident.
    platform::LogCapture log;
    CrashCaptureManager next(setup());
    next.beginSession(kSecondLaunch);

    Incident expected;
    expected.detectedAt = kSecondLaunch;
    expected.reason = kUnclean;
    expected.previousLaunchTime = kFirstLaunch;
    // The run length ends at the last breadcrumb, 3 * 60 seconds after the launch, and not at the
    // second launch hours later.
    expected.ranForSeconds = 180.0;
    expected.appVersion = QStringLiteral("1.1");
    expected.buildNumber = QStringLiteral("30");
    expected.osVersion = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    expected.breadcrumbTail = {QStringLiteral("step 1"), QStringLiteral("step 2"), QStringLiteral("step 3")};
    ASSERT_TRUE(next.incidentThisLaunch());
    EXPECT_EQ(*next.incidentThisLaunch(), expected);
    EXPECT_EQ(next.allIncidents(), std::vector<Incident>{expected});
    EXPECT_EQ(decodeIncidents(readBytes(file("incidents.json"))), std::vector<Incident>{expected});
    EXPECT_TRUE(log.contains(QStringLiteral("recorded incident: previous run did not exit cleanly")));

    // This run's marker carries this run's versions; its breadcrumbs start empty.
    const SessionMarker marker = decodeSessionMarker(readBytes(file("session.json")));
    EXPECT_EQ(marker.appVersion, QStringLiteral("1.2"));
    EXPECT_EQ(marker.launchTime, kSecondLaunch);
    EXPECT_EQ(readBytes(file("breadcrumbs.json")), QByteArray("[]"));
    EXPECT_TRUE(next.breadcrumbs().empty());
}

// makeIncident is static and takes everything as arguments, so these cases need neither a folder
// nor a session.
TEST(CrashCaptureIncidentTest, TheRunLengthAndTailComeFromThePreviousBreadcrumbs)
{
    const SessionMarker marker{QStringLiteral("1.1"), QStringLiteral("30"), QStringLiteral("os"), kFirstLaunch};
    // The first breadcrumb lies firstOffset seconds from the launch and the others follow a minute
    // apart: crumbs(25, 60.0) ends at 60 + 24 * 60 = 1500 seconds.
    auto crumbs = [](int count, double firstOffset) {
        std::vector<Breadcrumb> list;
        for (int i = 1; i <= count; ++i)
            list.push_back({kFirstLaunch + firstOffset + 60.0 * (i - 1), QStringLiteral("step %1").arg(i)});
        return list;
    };
    std::vector<QString> lastTen;
    // Of 25 breadcrumbs the last ten are 16 to 25, expected oldest first.
    for (int i = 16; i <= 25; ++i)
        lastTen.push_back(QStringLiteral("step %1").arg(i));
    struct Case {
        const char* name;
        std::vector<Breadcrumb> previous;
        double ranFor;
        std::vector<QString> tail;
    };
    // Without breadcrumbs the run is taken to last until this launch, 30600 seconds. A breadcrumb
    // 30 seconds before the launch would give -30, which is held at zero, yet its message still
    // goes into the tail.
    const Case cases[] = {
        {"no breadcrumbs: until this launch", {}, kSecondLaunch - kFirstLaunch, {}},
        {"25 breadcrumbs: the last ten", crumbs(25, 60.0), 1500.0, lastTen},
        {"last breadcrumb before the launch", crumbs(1, -30.0), 0.0, {QStringLiteral("step 1")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto incident =
            CrashCaptureManager::makeIncident(MarkerOutcome::open(marker), c.previous, kSecondLaunch, std::nullopt);
        ASSERT_TRUE(incident);
        EXPECT_EQ(incident->ranForSeconds, c.ranFor);
        EXPECT_EQ(incident->breadcrumbTail, c.tail);
    }
    // A default outcome stands for no marker, and then there is no incident even when breadcrumbs
    // were left behind.
    EXPECT_FALSE(CrashCaptureManager::makeIncident(MarkerOutcome(), crumbs(3, 0), kSecondLaunch, std::nullopt));
}

TEST_F(CrashCaptureTest, AnUnreadableMarkerIsAnIncidentWithoutTheRunsDetails)
{
    // Broken JSON, an empty file, a missing launchTime, a fraction of a second and a number in
    // place of text: each file exists, so each still counts as an unclean run.
    const QByteArray markers[] = {
        "{not json",
        "",
        R"({"appVersion":"1","buildNumber":"2","osVersion":"x"})",
        R"({"appVersion":"1","buildNumber":"2","osVersion":"x","launchTime":"2025-03-01T09:00:00.500Z"})",
        R"({"appVersion":"1","buildNumber":"2","osVersion":"x","launchTime":762512400})",
    };
    for (const QByteArray& marker : markers) {
        SCOPED_TRACE(marker.toStdString());
        // Without this the incidents of earlier rounds would stay in incidents.json, and element 0
        // below would belong to the first marker.
        QDir(folder()).removeRecursively();
        writeBytes(file("session.json"), marker);
        // This report is a second older than the launch and has a fitting name. It must still be
        // ignored, because an unreadable marker gives no launch time to search from.
        setModified(reports() + QStringLiteral("/Mirn-any.ips"), kSecondLaunch - 1);

        CrashCaptureManager manager(setup());
        manager.beginSession(kSecondLaunch);
        ASSERT_TRUE(manager.incidentThisLaunch());
        const Incident& incident = *manager.incidentThisLaunch();
        EXPECT_TRUE(incident.reason.startsWith(QStringLiteral("previous session marker was unreadable (")));
        EXPECT_TRUE(incident.reason.endsWith(QLatin1Char(')')));
        // The fixed text with its two parentheses is 41 characters long, so a longer reason proves
        // that some explanation stands between them.
        EXPECT_GT(incident.reason.size(), 41);
        const QJsonObject stored = incidentsOnDisk().at(0).toObject();
        // Unknown details are left out of the object instead of being stored as null, while the
        // empty tail is still written.
        EXPECT_EQ(stored.keys(), (QStringList{QStringLiteral("breadcrumbTail"), QStringLiteral("detectedAt"),
                                              QStringLiteral("reason")}));
        // Replaced by this run's marker.
        EXPECT_EQ(decodeSessionMarker(readBytes(file("session.json"))).launchTime, kSecondLaunch);
    }
}

TEST_F(CrashCaptureTest, IncidentsKeepTheNewestTwentyAndAnUndecodableListStartsOver)
{
    std::vector<Incident> stored;
    // The entries are a day apart and oldest first: "old 0" is 20 days before the first launch,
    // "old 19" one day before it.
    for (int i = 0; i < 20; ++i)
        stored.push_back({kFirstLaunch - 86400.0 * (20 - i), QStringLiteral("old %1").arg(i), {}, {}, {}, {}, {}, {}, {}});
    writeBytes(file("incidents.json"), encode(stored));
    leaveUncleanRun(kFirstLaunch, 0);

    CrashCaptureManager manager(setup());
    manager.beginSession(kSecondLaunch);
    ASSERT_EQ(manager.allIncidents().size(), 20u);
    // The new incident makes 21, so "old 0" is dropped from the front and the new one stands at
    // the back.
    EXPECT_EQ(manager.allIncidents().front().reason, QStringLiteral("old 1"));
    EXPECT_EQ(manager.allIncidents().back().reason, kUnclean);
    EXPECT_EQ(decodeIncidents(readBytes(file("incidents.json"))), manager.allIncidents());

    // One bad element spoils the list; the new incident replaces it.
    writeBytes(file("incidents.json"), R"([{"detectedAt":"2025-03-01T09:00:00Z","reason":"x"}])");
    // The manager above never called markCleanExit, so its marker is still on disk and this launch
    // finds an unclean run without further preparation.
    CrashCaptureManager again(setup());
    again.beginSession(kSecondLaunch + 60);
    ASSERT_EQ(again.allIncidents().size(), 1u);
    EXPECT_EQ(again.allIncidents().front().reason, kUnclean);
}

TEST_F(CrashCaptureTest, TheFiftyFirstBreadcrumbDropsTheFirst)
{
    CrashCaptureManager manager(setup());
    manager.beginSession(kFirstLaunch);
    // Step 51 pushes step 1 out, leaving 2 to 51 in memory and, as checked below, in the file too.
    for (int i = 1; i <= 51; ++i)
        manager.recordBreadcrumb(QStringLiteral("step %1").arg(i), kFirstLaunch + i);
    ASSERT_EQ(manager.breadcrumbs().size(), 50u);
    EXPECT_EQ(manager.breadcrumbs().front().message, QStringLiteral("step 2"));
    EXPECT_EQ(decodeBreadcrumbs(readBytes(file("breadcrumbs.json"))), manager.breadcrumbs());
}

TEST_F(CrashCaptureTest, TheLatestCrashReportOfThePreviousRunIsRecorded)
{
    // The window runs from 09:00 to 17:30 and mid is 10:00. One report is a second too early, and
    // the last three are newer than Mirn-late.ips but have another name, another extension or a
    // leading dot, so a loosened filter would pick one of them.
    const Date mid = kFirstLaunch + 3600;
    setModified(reports() + QStringLiteral("/Mirn-before.ips"), kFirstLaunch - 1);
    setModified(reports() + QStringLiteral("/Mirn-early.ips"), mid);
    setModified(reports() + QStringLiteral("/Mirn-late.ips"), mid + 60);
    setModified(reports() + QStringLiteral("/Other-late.ips"), mid + 120);
    setModified(reports() + QStringLiteral("/Mirn-late.crash"), mid + 120);
    setModified(reports() + QStringLiteral("/.Mirn-hidden.ips"), mid + 120);
    leaveUncleanRun(kFirstLaunch, 0);

    CrashCaptureManager manager(setup());
    manager.beginSession(kSecondLaunch);
    ASSERT_TRUE(manager.incidentThisLaunch());
    EXPECT_EQ(manager.incidentThisLaunch()->matchingCrashReportPath, reports() + QStringLiteral("/Mirn-late.ips"));
    EXPECT_TRUE(readBytes(file("incidents.json")).contains("DiagnosticReports\\/Mirn-late.ips"));

    // From here the search is called directly, so files can be changed between calls without
    // starting another session.
    const MarkerOutcome open = MarkerOutcome::open({{}, {}, {}, kFirstLaunch});
    // Equal dates: the first listed wins.
    setModified(reports() + QStringLiteral("/Mirn-a-tie.ips"), mid + 60);
    // Both files are dated mid + 60, and Mirn-a-tie.ips comes before Mirn-late.ips by name.
    EXPECT_EQ(manager.findMatchingCrashReport(open, kSecondLaunch), reports() + QStringLiteral("/Mirn-a-tie.ips"));
    // Both ends of the window count; a corrupt marker has no window.
    QDir(reports()).removeRecursively();
    // The folder was emptied first because the reports inside the window are newer and would win
    // over this one.
    setModified(reports() + QStringLiteral("/Mirn-at-launch.ips"), kFirstLaunch);
    EXPECT_EQ(manager.findMatchingCrashReport(open, kSecondLaunch), reports() + QStringLiteral("/Mirn-at-launch.ips"));
    setModified(reports() + QStringLiteral("/Mirn-at-now.ips"), kSecondLaunch);
    EXPECT_EQ(manager.findMatchingCrashReport(open, kSecondLaunch), reports() + QStringLiteral("/Mirn-at-now.ips"));
    // Both boundary reports are still in the folder, so only the corrupt marker explains the empty
    // result.
    EXPECT_FALSE(manager.findMatchingCrashReport(MarkerOutcome::corrupt(QStringLiteral("x")), kSecondLaunch));
}

TEST_F(CrashCaptureTest, UnderATestHostOrWithoutAFolderNothingIsTouched)
{
    // An ordinary session would turn this run into an incident, so finding none shows that the
    // manager kept out.
    leaveUncleanRun(kFirstLaunch, 2);
    const QByteArray marker = readBytes(file("session.json"));

    CrashCaptureManager::Setup host = setup();
    host.isTestHost = true;
    CrashCaptureManager::Setup noFolder = setup();
    noFolder.directory.reset();
    // All three calls are made, since each would otherwise change a file: beginSession replaces
    // the marker, recordBreadcrumb rewrites the list and markCleanExit deletes the marker.
    for (const auto& s : {host, noFolder}) {
        CrashCaptureManager manager(s);
        manager.beginSession(kSecondLaunch);
        manager.recordBreadcrumb(QStringLiteral("x"), kSecondLaunch);
        manager.markCleanExit();
        EXPECT_FALSE(manager.incidentThisLaunch());
        EXPECT_TRUE(manager.breadcrumbs().empty());
        EXPECT_TRUE(manager.allIncidents().empty());
    }
    EXPECT_EQ(readBytes(file("session.json")), marker);
    EXPECT_FALSE(QFile::exists(file("incidents.json")));
}

TEST_F(CrashCaptureTest, AFolderThatCannotBeMadeLogsEachFailedWriteAndGoesOn)
{
    // With a plain file at this path the directory can't be created, so each later write into it
    // has to fail.
    writeBytes(folder(), "a file where the folder should be");
    platform::LogCapture log;
    CrashCaptureManager manager(setup());
    manager.beginSession(kFirstLaunch);
    manager.recordBreadcrumb(QStringLiteral("kept in memory"), kFirstLaunch + 1);

    EXPECT_FALSE(manager.incidentThisLaunch());
    EXPECT_EQ(manager.breadcrumbs().size(), 1u);
    std::vector<QString> failures;
    // The text after the first colon is dropped, so the check rests only on which file failed and
    // in what order.
    for (const QString& line : log.messages(QStringLiteral("CrashCapture")))
        failures.push_back(line.section(QLatin1Char(':'), 0, 0));
    // The order shows that beginSession writes the emptied breadcrumbs before the marker. The
    // third failure comes from recordBreadcrumb, which keeps its entry in memory all the same.
    EXPECT_EQ(failures, (std::vector<QString>{QStringLiteral("CrashCapture write failed for breadcrumbs.json"),
                                              QStringLiteral("CrashCapture write failed for session.json"),
                                              QStringLiteral("CrashCapture write failed for breadcrumbs.json")}));
}

TEST(CrashCaptureTimeTextTest, OnlyWholeSecondsInUtcWithZReadBack)
{
    // The fraction is cut off and not rounded: 5.999 seconds is written as 05.
    const Date moment = test::dateIn("UTC", 2025, 1, 2, 3, 4, 5) + 0.999;
    EXPECT_EQ(timeText(moment), QStringLiteral("2025-01-02T03:04:05Z"));
    EXPECT_EQ(parseTimeText(QStringLiteral("2025-01-02T03:04:05Z")), test::dateIn("UTC", 2025, 1, 2, 3, 4, 5));
    // Reading is as strict as writing. No zone, a fraction, a numeric offset, 30 February, a space
    // for the T and an empty text are all turned down.
    for (const char* text : {"2025-01-02T03:04:05", "2025-01-02T03:04:05.000Z", "2025-01-02T03:04:05+00:00",
                             "2025-02-30T03:04:05Z", "2025-01-02 03:04:05Z", ""}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseTimeText(QString::fromLatin1(text)));
    }
}

}  // namespace
}  // namespace mirn
