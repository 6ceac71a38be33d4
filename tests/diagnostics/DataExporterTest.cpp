/*
 * Exports a small known store through DataExporter and checks the JSON, the outcome and the folder
 * around the file. The fixture fills an in-memory store and a Sources value, while Actions carries
 * the callbacks that choose a path, gather the sources and reveal the result. exportUserData asks
 * for the path first and gathers only once there is one, then writes the file. makeBundle followed
 * by buildExport gives the text without touching the disk, which the tests of content alone use.
 */
#include "diagnostics/DataExporter.h"

#include "model/MirnSchemaV7.h"
#include "model/PersonalSpeedProfile.h"
#include "model/TaskMeta.h"
#include "platform/ModelContainer.h"
#include "platform/FileManager.h"
#include "platform/ModelContext.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cerrno>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace mirn {
namespace {

// Berlin is an hour ahead of UTC on the winter dates used here, so a local time written by mistake
// as UTC shows up in the comparisons.
const char* const kExportZone = "Europe/Berlin";

// The real file system, whose disk is full: every write fails as the system would fail it.
class FullDiskFiles : public platform::LocalFileManager {
public:
    explicit FullDiskFiles(int errorNumber) : errorNumber_(errorNumber) {}
    // Only the write is replaced, and it throws before touching the path, so a file already there
    // keeps its content. Everything else goes to the real file system.
    void writeAtomically(const QString& path, const QByteArray&) override
    {
        // The error names just the file, not its folder, and takes its explanation from the error
        // number.
        throw platform::FileError::fromErrno(QStringLiteral("couldn't write %1").arg(QFileInfo(path).fileName()), errorNumber_);
    }

private:
    int errorNumber_;
};

// A store of three task records, a speed profile and three practices, read as the About page reads them.
class DataExportFixture : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so a test may change sources without affecting the
    // next one.
    DataExportFixture()
    {
        platform::ModelConfiguration configuration;
        configuration.isStoredInMemoryOnly = true;
        container = platform::ModelContainer::open(MirnSchemaV7::schema(), configuration);
        platform::ModelContext& context = container->mainContext();

        // This task has nearly every optional field set. The total load, the speed ratio and the
        // pressure score stay unset, so that a test can see them left out.
        auto essay = std::make_shared<TaskMeta>(QStringLiteral("r-essay"), 1800.0, false, QStringLiteral("cite a/b sources"));
        essay->setCachedTitle(QStringLiteral("Old essay title"));
        essay->setCompletionHistory({1.25, 0.8});
        essay->setLearningBias(0.1);
        essay->setLastActualDuration(2100.0);
        essay->setUserCategory(TaskCategory::deepFocus);
        essay->setCognitiveLoad(0.7);
        essay->setDurationSource(QStringLiteral("user"));
        essay->setDurationUserSet(true);
        context.insert(essay);
        // This record has a cached title but no entry in sources.titles, as when its reminder has
        // been deleted.
        auto gone = std::make_shared<TaskMeta>(QStringLiteral("r-gone"), 600.0, false, QString());
        gone->setCachedTitle(QStringLiteral("apples"));
        context.insert(gone);
        context.insert(std::make_shared<TaskMeta>(QStringLiteral("r-untitled"), 900.0, false, QString()));

        auto profile = std::make_shared<PersonalSpeedProfile>();
        profile->setHighLoadRatio(1.5);
        profile->setHighLoadSamples(4);
        profile->setLastUpdated(test::dateIn(kExportZone, 2026, 3, 5, 9, 30));
        // The four recurring lists run in parallel: index 0 in each belongs to "laundry", so they
        // must keep the same length and order.
        profile->setRecurringKeys({QStringLiteral("laundry")});
        profile->setRecurringRatios({0.9});
        profile->setRecurringSamples({3});
        profile->setRecurringLastUpdated({test::dateIn(kExportZone, 2026, 3, 1, 8)});
        context.insert(profile);
        context.save();

        const platform::Date created = test::dateIn(kExportZone, 2026, 1, 10, 12);
        Habit reading;
        reading.id = QUuid::createUuid();
        reading.name = QStringLiteral("Reading");
        reading.goal = HabitGoal::frequency(3, HabitPeriod::weekly);
        reading.icon = HabitIcon::of(HabitIcon::Kind::reading);
        reading.primaryDomain = PracticeDomain::knowledge;
        reading.createdAt = created;
        reading.practiceLog.push_back(
            {QUuid::createUuid(), reading.id, test::dateIn(kExportZone, 2026, 3, 2, 7, 15), 1200.0, QStringLiteral("ch. 3")});
        // Copying keeps the creation date equal to Reading's, which sets up the tie below. The log
        // is cleared because its session carries Reading's id.
        Habit walking = reading;
        walking.id = QUuid::createUuid();
        walking.name = QStringLiteral("Walking");
        walking.practiceLog.clear();
        Habit piano = walking;
        piano.id = QUuid::createUuid();
        piano.name = QStringLiteral("Piano");
        piano.isArchived = true;
        // By name Reading would come first, so finding Walking first in the file shows that a tie
        // isn't settled by name.
        sources.activePractices = {walking, reading};  // equal creation: the store's order stays
        sources.archivedPractices = {piano};

        // This is a plain pointer into the container, which the fixture holds for as long as the
        // test runs.
        sources.context = &context;
        sources.titles = {{QStringLiteral("r-essay"), QStringLiteral("Zebra essay")}};
        sources.preferences.chronotype = Chronotype::wolf;
        sources.preferences.hasCompletedOnboarding = true;
        sources.availability = WeeklyAvailability::defaultWeek();
        sources.calendar = test::calendarIn(kExportZone);
        sources.info = {{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.3")}};
    }

    // Runs the whole export with a fixed path and keeps the raw text in the text member, for
    // checks on layout that parsed JSON can't show. It returns a value, so it has to use EXPECT,
    // as gtest's ASSERT needs a void function.
    QJsonObject exportAndReadBack(const QString& path)
    {
        DataExporter::Actions actions;
        actions.chooseLocation = [path](const QString&) { return std::optional<QString>(path); };
        actions.gather = [this] { return sources; };
        actions.reveal = [this](const QString& file) { revealed.push_back(file); };
        actions.zone = QTimeZone(QByteArray(kExportZone));
        EXPECT_TRUE(DataExporter::exportUserData(actions, now));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        text = QString::fromUtf8(file.readAll());
        return QJsonDocument::fromJson(text.toUtf8()).object();
    }

    std::shared_ptr<platform::ModelContainer> container;
    DataExporter::Sources sources;
    platform::Date now = test::dateIn(kExportZone, 2026, 3, 6, 0, 30);  // 23:30 UTC the day before
    std::vector<QString> revealed;
    QString text;
    QTemporaryDir folder;
};

TEST_F(DataExportFixture, TheFileHoldsTheStoreFieldByField)
{
    const QString path = folder.filePath(QStringLiteral("export.json"));
    const QJsonObject root = exportAndReadBack(path);
    EXPECT_EQ(revealed, std::vector<QString>{path});

    EXPECT_EQ(root.value("formatVersion"), QJsonValue(1));
    EXPECT_EQ(root.value("schemaVersion"), QJsonValue("V6"));
    EXPECT_EQ(root.value("appVersion"), QJsonValue("2.3"));
    EXPECT_EQ(root.value("generatedAt"), QJsonValue("2026-03-05T23:30:00.000Z"));
    // The name uses the day in the given zone and generatedAt uses UTC: 00:30 on 6 March in Berlin
    // is 23:30 on 5 March, so the two dates differ.
    EXPECT_EQ(DataExporter::exportFileName(now, QTimeZone(QByteArray(kExportZone))), QStringLiteral("Mirn-Export-2026-03-06.json"));

    // Tasks: no title first, capitals before small letters; the live title wins over the cached one.
    const QJsonArray tasks = root.value("tasks").toArray();
    // The expected order is the untitled task, "Zebra essay", then "apples": a plain comparison of
    // character codes puts Z (90) before a (97).
    ASSERT_EQ(tasks.size(), 3);
    EXPECT_EQ(tasks[0].toObject().value("reminderID"), QJsonValue("r-untitled"));
    EXPECT_FALSE(tasks[0].toObject().contains("title"));
    const QJsonObject essay = tasks[1].toObject();
    // The record's own cached title is "Old essay title", and the entry in sources.titles replaces
    // it.
    EXPECT_EQ(essay.value("title"), QJsonValue("Zebra essay"));
    EXPECT_EQ(essay.value("estimatedDuration"), QJsonValue(1800));
    EXPECT_EQ(essay.value("lastActualDuration"), QJsonValue(2100));
    EXPECT_EQ(essay.value("completionHistory"), QJsonValue(QJsonArray{1.25, 0.8}));
    EXPECT_EQ(essay.value("learningBias"), QJsonValue(0.1));
    EXPECT_EQ(essay.value("notes"), QJsonValue("cite a/b sources"));
    EXPECT_EQ(essay.value("userCategory"), QJsonValue("Deep Focus"));
    EXPECT_EQ(essay.value("cognitiveLoad"), QJsonValue(0.7));
    EXPECT_EQ(essay.value("durationSource"), QJsonValue("user"));
    EXPECT_EQ(essay.value("durationUserSet"), QJsonValue(true));
    // A value that was never set has no key at all. The check for the word null further down
    // covers the whole text.
    for (const char* unset : {"totalCognitiveLoad", "personalSpeedRatio", "pressureScore"})
        EXPECT_FALSE(essay.contains(QLatin1String(unset))) << unset;
    EXPECT_EQ(tasks[2].toObject().value("title"), QJsonValue("apples"));  // its reminder is gone: the cached title

    const QJsonObject profile = root.value("learnedSpeedProfile").toObject();
    EXPECT_EQ(profile.value("highLoadRatio"), QJsonValue(1.5));
    EXPECT_EQ(profile.value("highLoadSamples"), QJsonValue(4));
    // 09:30 in Berlin becomes 08:30 UTC, written with milliseconds.
    EXPECT_EQ(profile.value("lastUpdated"), QJsonValue("2026-03-05T08:30:00.000Z"));
    EXPECT_EQ(profile.value("recurringKeys"), QJsonValue(QJsonArray{"laundry"}));
    EXPECT_EQ(profile.value("recurringSamples"), QJsonValue(QJsonArray{3}));
    EXPECT_EQ(profile.value("recurringLastUpdated"), QJsonValue(QJsonArray{"2026-03-01T07:00:00.000Z"}));

    const QJsonObject practices = root.value("practices").toObject();
    const QJsonArray active = practices.value("active").toArray();
    ASSERT_EQ(active.size(), 2);
    EXPECT_EQ(active[0].toObject().value("name"), QJsonValue("Walking"));
    const QJsonObject reading = active[1].toObject();
    // QUuid writes lower case with braces by default, while the file holds the id in capitals
    // without them.
    EXPECT_EQ(reading.value("id"), QJsonValue(sources.activePractices[1].id.toString(QUuid::WithoutBraces).toUpper()));
    // Dates inside practices have no fraction, unlike generatedAt and the profile's dates: 12:00
    // in Berlin is 11:00:00Z here.
    EXPECT_EQ(reading.value("createdAt"), QJsonValue("2026-01-10T11:00:00Z"));
    const QJsonObject session = reading.value("practiceLog").toArray().first().toObject();
    EXPECT_EQ(session.value("startedAt"), QJsonValue("2026-03-02T06:15:00Z"));
    EXPECT_EQ(session.value("duration"), QJsonValue(1200));
    EXPECT_EQ(session.value("note"), QJsonValue("ch. 3"));
    EXPECT_EQ(practices.value("archived").toArray().first().toObject().value("name"), QJsonValue("Piano"));

    const QJsonObject preferences = root.value("preferences").toObject();
    EXPECT_EQ(preferences.value("chronotype"), QJsonValue("wolf"));
    EXPECT_EQ(preferences.value("hasCompletedOnboarding"), QJsonValue(true));
    // The fixture sets none of the next three. isStudent is left out while unset, but the working
    // hour and the weekend switch appear with their defaults, 17 and true.
    EXPECT_FALSE(preferences.contains("isStudent"));
    EXPECT_EQ(preferences.value("endOfWorkHour"), QJsonValue(17));
    EXPECT_EQ(preferences.value("weekendSchedulingEnabled"), QJsonValue(true));
    // Compared through fromJson, so the test holds the file to what the app can read back and not
    // to one exact layout.
    EXPECT_EQ(WeeklyAvailability::fromJson(preferences.value("availability")), WeeklyAvailability::defaultWeek());

    // Sorted keys, indented, the solidus left alone.
    EXPECT_LT(text.indexOf("\"appVersion\""), text.indexOf("\"formatVersion\""));
    EXPECT_LT(text.indexOf("\"practices\""), text.indexOf("\"preferences\""));
    EXPECT_TRUE(text.contains(QStringLiteral("cite a/b sources")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n    \"")));
    EXPECT_FALSE(text.contains(QStringLiteral("null")));
}

TEST_F(DataExportFixture, AnEmptyStoreGivesEmptyParts)
{
    // Has no context, titles, practices or version. Lists then come out as empty arrays, the speed
    // profile disappears and the version reads "unknown".
    DataExporter::Sources empty;
    empty.availability = WeeklyAvailability::defaultWeek();
    empty.calendar = test::calendarIn(kExportZone);
    const QJsonObject root = QJsonDocument::fromJson(DataExporter::buildExport(DataExporter::makeBundle(empty, now), now).toUtf8()).object();
    EXPECT_EQ(root.value("tasks"), QJsonValue(QJsonArray()));
    EXPECT_EQ(root.value("practices").toObject().value("active"), QJsonValue(QJsonArray()));
    EXPECT_FALSE(root.contains("learnedSpeedProfile"));
    EXPECT_EQ(root.value("appVersion"), QJsonValue("unknown"));
    EXPECT_EQ(root.value("preferences").toObject().value("availability").toArray().size(), 7);
}

TEST_F(DataExportFixture, RefusedCleanlyWhenNothingCanBeWrittenOrThePersonCancels)
{
    DataExporter::Actions actions;
    // Counts the calls to gather, which shows whether the sources were read at all.
    int gathered = 0;
    actions.gather = [this, &gathered] {
        ++gathered;
        return sources;
    };
    actions.reveal = [this](const QString& file) { revealed.push_back(file); };

    // An empty optional is how the dialog reports that the person cancelled.
    actions.chooseLocation = [](const QString&) { return std::optional<QString>(); };
    EXPECT_FALSE(DataExporter::exportUserData(actions, now));
    EXPECT_EQ(gathered, 0);  // nothing is read before the person confirms

    // A folder that is a file: the write fails, nothing is revealed, nothing is left behind.
    const QString blocker = folder.filePath(QStringLiteral("not-a-folder"));
    // The temporary QFile creates an empty file and closes it at the end of the statement.
    QFile(blocker).open(QIODevice::WriteOnly);
    // No file can be created below a path whose parent is a regular file, so this fails whatever
    // the user's rights are.
    const QString target = blocker + QStringLiteral("/export.json");
    actions.chooseLocation = [target](const QString&) { return std::optional<QString>(target); };
    EXPECT_FALSE(DataExporter::exportUserData(actions, now));
    EXPECT_TRUE(revealed.empty());
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{QStringLiteral("not-a-folder")});
}

TEST_F(DataExportFixture, AFailedWriteIsSaidAndKeepsTheEarlierExport)
{
    const QString path = folder.filePath(QStringLiteral("Mirn-Export.json"));
    {
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("{\"earlier\": true}\n");
    }
    // The disk fills up while the new export is written.
    FullDiskFiles full(ENOSPC);
    // The earlier export is closed by now, so its bytes are on disk before the failing attempt
    // begins.
    DataExporter::Actions actions;
    actions.chooseLocation = [path](const QString&) { return std::optional<QString>(path); };
    actions.gather = [this] { return sources; };
    actions.reveal = [this](const QString& file) { revealed.push_back(file); };
    // The export uses this object for the length of the call, so full has to outlive it.
    actions.files = &full;
    const DataExporter::Outcome outcome = DataExporter::exportUserData(actions, now);
    EXPECT_EQ(outcome.status, DataExporter::Outcome::Status::failed);
    // The system's own explanation must reach the person through the outcome, not just the fact of
    // a failure.
    EXPECT_TRUE(outcome.message.contains(QStringLiteral("No space left on device"))) << outcome.message.toStdString();
    EXPECT_TRUE(revealed.empty());
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{\"earlier\": true}\n"));

    // A link at the chosen name is refused and named as the reason.
    const QString link = folder.filePath(QStringLiteral("linked.json"));
    // The link points at the earlier export, so writing through it would change the bytes compared
    // at the end.
    ASSERT_TRUE(QFile::link(path, link));
    actions.chooseLocation = [link](const QString&) { return std::optional<QString>(link); };
    // Goes back to the default file access, so the refusal below comes from the link and not from
    // the full disk.
    actions.files = nullptr;
    const DataExporter::Outcome refused = DataExporter::exportUserData(actions, now);
    EXPECT_EQ(refused.status, DataExporter::Outcome::Status::failed);
    EXPECT_TRUE(refused.message.contains(QStringLiteral("is a link"))) << refused.message.toStdString();
    // The first readAll left the position at the end, and a second one would return nothing
    // without this.
    kept.seek(0);
    EXPECT_EQ(kept.readAll(), QByteArray("{\"earlier\": true}\n"));
}

TEST_F(DataExportFixture, ANewExportIsThePersonsAloneAndSaysWhereItWent)
{
    const QString path = folder.filePath(QStringLiteral("fresh.json"));
    // No reveal callback is set here, and the export still has to succeed.
    DataExporter::Actions actions;
    actions.chooseLocation = [path](const QString&) { return std::optional<QString>(path); };
    actions.gather = [this] { return sources; };
    const DataExporter::Outcome outcome = DataExporter::exportUserData(actions, now);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome.message.contains(QStringLiteral("fresh.json"))) << outcome.message.toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask keeps only the permission bits. 0600 lets the owner read and write and gives the
    // group and others nothing.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// What a killed export leaves (its hidden temporary) goes with the next export; a temporary a minute
// old at most may be a write under way, and nothing else in the person's folder is touched.
TEST_F(DataExportFixture, TheNextExportRemovesWhatAKilledOneLeft)
{
    // Creates a file of the given age. It is closed before the time is set, because writing out
    // buffered data afterwards would make it look new again.
    const auto make = [this](const QString& name, qint64 ageSeconds) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(16 * 1024, '{'));
        file.close();
        const timespec then{::time(nullptr) - ageSeconds, 0};
        const timespec times[2] = {then, then};
        EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
        return path;
    };
    // 120 seconds is past the one-minute limit, so this goes, while the one aged 5 seconds stays.
    const QString killedToday = make(QStringLiteral(".mirn-Mirn-Export.json.aB3xYz"), 120);
    // This belongs to an export under another name than the one written below, and is removed all
    // the same.
    const QString killedYesterday = make(QStringLiteral(".mirn-Mirn-Export-2026-03-05.json.Q9w8e7"), 86400);
    const QString underWay = make(QStringLiteral(".mirn-Mirn-Export.json.fresh1"), 5);
    // Old enough to go, but the name inside isn't an export's. The next file has an export's name
    // but lacks the .mirn- prefix, so each half of the pattern is tested alone.
    const QString othersTemporary = make(QStringLiteral(".mirn-notes.txt.Ab12Cd"), 86400);
    const QString personsFile = make(QStringLiteral("Mirn-Export.json.Ab12Cd"), 86400);
    const QString outside = make(QStringLiteral("outside.json"), 86400);
    // The name fits the pattern, but this is a link to the person's own file, so both the link and
    // its target must survive.
    const QString link = folder.filePath(QStringLiteral(".mirn-Mirn-Export.json.Link12"));
    ASSERT_TRUE(QFile::link(outside, link));
    const timespec old[2] = {{::time(nullptr) - 86400, 0}, {::time(nullptr) - 86400, 0}};
    // AT_SYMLINK_NOFOLLOW ages the link itself. Otherwise the target's time would change, and the
    // link might be kept merely for looking new.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(link).constData(), old, AT_SYMLINK_NOFOLLOW), 0);

    exportAndReadBack(folder.filePath(QStringLiteral("Mirn-Export.json")));

    EXPECT_FALSE(QFileInfo::exists(killedToday));
    EXPECT_FALSE(QFileInfo::exists(killedYesterday));
    for (const QString& kept : {underWay, othersTemporary, personsFile, outside})
        EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // The three left are the fresh temporary, the one for notes.txt and the link. A fourth would
    // mean that this export left a temporary of its own.
    const QStringList hidden = QDir(folder.path()).entryList({QStringLiteral(".mirn-*")}, QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_EQ(hidden.size(), 3) << hidden.join(QLatin1Char(' ')).toStdString();
}

TEST(DataExportDialog, StartsInTheDocumentsFolderOrElseTheHomeFolderNeverTheWorkingOne)
{
    QTemporaryDir home;
    // The environment belongs to the whole process, so both values are saved here and put back
    // before the checks.
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    // Qt can read the place of the documents folder from user-dirs.dirs in the config folder, so
    // that is moved too. Otherwise the settings of whoever runs the test could decide the result.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    // The temporary home has no Documents folder yet, so the proposal falls back to the home
    // folder itself. The folder is made before the second call.
    const QString withoutDocuments = DataExporter::proposedPath(QStringLiteral("Mirn-Export.json"));
    QDir(home.path()).mkdir(QStringLiteral("Documents"));
    const QString withDocuments = DataExporter::proposedPath(QStringLiteral("Mirn-Export.json"));
    qputenv("HOME", savedHome);
    qputenv("XDG_CONFIG_HOME", savedConfig);
    EXPECT_EQ(withoutDocuments, home.filePath(QStringLiteral("Mirn-Export.json")));
    EXPECT_EQ(withDocuments, home.filePath(QStringLiteral("Documents/Mirn-Export.json")));
}

TEST_F(DataExportFixture, DirectionControlsInTitlesAreEscaped)
{
    // U+202E turns the direction of the text after it, so "fdp.exe" could be shown as "exe.pdf".
    // The other two characters also steer direction without being visible.
    const QString title = QStringLiteral("invoice ") + QChar(0x202E) + QStringLiteral("fdp.exe") + QChar(0x2066) + QChar(0x200F);
    sources.titles[QStringLiteral("r-essay")] = title;
    const QString text = DataExporter::buildExport(DataExporter::makeBundle(sources, now), now);
    for (const char16_t control : {u'\u202E', u'\u2066', u'\u200F'})
        EXPECT_FALSE(text.contains(QChar(control))) << int(control);
    // Each control becomes a JSON escape with four lower-case hex digits, while the letters around
    // it stay as they are.
    EXPECT_TRUE(text.contains(QStringLiteral("invoice \\u202efdp.exe\\u2066\\u200f")));
    // It reads back as it was.
    bool found = false;
    // The task is found by its id, since the new title changes its place: "invoice" sorts after
    // "apples".
    for (const QJsonValue task : QJsonDocument::fromJson(text.toUtf8()).object().value("tasks").toArray()) {
        if (task.toObject().value("reminderID") == QJsonValue("r-essay")) {
            found = true;
            EXPECT_EQ(task.toObject().value("title").toString(), title);
        }
    }
    // Without this the test would pass even if the task were missing and the comparison in the
    // loop never ran.
    EXPECT_TRUE(found);
}

TEST_F(DataExportFixture, AValueThatIsNotANumberTurnsTheFileIntoAnEmptyObject)
{
    // The value is changed between the two steps, so buildExport alone has to deal with it.
    DataExporter::ExportBundle bundle = DataExporter::makeBundle(sources, now);
    bundle.tasks.front().learningBias = std::numeric_limits<double>::quiet_NaN();
    // JSON has no way to write NaN. One such value costs the whole document, and the result is
    // still valid JSON instead of a partial export.
    EXPECT_EQ(DataExporter::buildExport(bundle, now), QStringLiteral("{}"));
}

}  // namespace
}  // namespace mirn
