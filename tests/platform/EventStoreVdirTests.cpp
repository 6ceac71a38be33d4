// The store as a neighbour of other programs on the same vdir tree: files they wrote are read and
// edited without losing or reshaping what this program does not change, writes are atomic and keep
// permissions, outside changes are not overwritten, and hostile or stale files cannot stall a read.
#include "EventStoreFailure.h"
#include "EventStoreTestTree.h"

#include "platform/Clock.h"
#include "platform/EventStore.h"
#include "platform/Logger.h"
#include "platform/VdirStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <libical/ical.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <ctime>

using namespace mirn::platform;
using mirn::test::dateIn;
using mirn::test::VdirTree;

namespace {

// Runs the event loop until `done` holds or five seconds pass.
bool spinFor(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

Date eventStoreVdirBerlin(int year, int month, int day, int hour = 0, int minute = 0)
{
    return dateIn("Europe/Berlin", year, month, day, hour, minute);
}

QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(MIRN_TEST_FIXTURES "/vdir/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// The tree with every fixture: tasks in "list", events in "calendar".
void addFixtures(const VdirTree& tree)
{
    tree.folder("list", "Errands");
    tree.folder("calendar", "Work");
    for (const QString& name : QDir(QStringLiteral(MIRN_TEST_FIXTURES "/vdir")).entryList({"*.ics"}, QDir::Files))
        tree.write((name.startsWith("task-") ? "list/" : "calendar/") + name, fixture(name));
}

// Content lines with their folds undone.
QStringList unfolded(const QByteArray& text)
{
    QByteArray joined = text;
    joined.replace("\r\n ", "").replace("\r\n\t", "");
    QStringList lines = QString::fromUtf8(joined).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    return lines;
}

QString nameOf(const QString& line)
{
    return line.section(QRegularExpression("[;:]"), 0, 0);
}

// Every line of `before` whose property is not in `changed` is in `after`, word for word and once.
void expectKeptLineForLine(const QByteArray& before, const QByteArray& after, const QSet<QString>& changed, const char* what)
{
    QStringList left = unfolded(after);
    for (const QString& line : unfolded(before)) {
        if (changed.contains(nameOf(line)))
            continue;
        const qsizetype at = left.indexOf(line);
        EXPECT_GE(at, 0) << what << ": lost or reshaped \"" << line.toStdString() << "\"\n" << after.toStdString();
        if (at >= 0)
            left.removeAt(at);
    }
}

QStringList everyFile(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.push_back(QFileInfo(it.next()).fileName());
    found.sort();
    return found;
}

mode_t modeOf(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

void setAge(const QString& path, int seconds)
{
    const QDateTime when = QDateTime::currentDateTime().addSecs(-seconds);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// The SEQUENCE of the first item of a kind in a file, read with libical as another program reads it;
// none when the item has no SEQUENCE.
std::optional<int> sequenceIn(const QByteArray& text, icalcomponent_kind kind)
{
    icalcomponent* root = icalparser_parse_string(text.constData());
    if (!root)
        return std::nullopt;
    std::optional<int> sequence;
    if (icalcomponent* item = icalcomponent_get_first_component(root, kind)) {
        if (icalproperty* property = icalcomponent_get_first_property(item, ICAL_SEQUENCE_PROPERTY))
            sequence = icalproperty_get_sequence(property);
    }
    icalcomponent_free(root);
    return sequence;
}

}  // namespace

TEST(EventStoreVdir, FilesOfOtherProgramsAreReadAsWritten)
{
    VdirTree tree;
    addFixtures(tree);
    const auto store = tree.store();

    const std::optional<Reminder> title = store->reminder("non-ascii@example.org");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->title, QString::fromUtf8("Äpfel kaufen – für Oma 🍎"));
    const Reminder done = *store->reminder("completed@example.org");
    EXPECT_TRUE(done.isCompleted);
    EXPECT_EQ(done.completionDate, dateIn("UTC", 2025, 3, 2, 8));
    const Reminder categories = *store->reminder("4c2e1f0a-categories@example.org");
    EXPECT_EQ(categories.title, "Buy stamps");
    EXPECT_EQ(categories.dueDateComponents->date(QTimeZone::utc()), eventStoreVdirBerlin(2025, 3, 15, 17));
    EXPECT_EQ(categories.alarms, (std::vector<Alarm>{Alarm{std::nullopt, -1800.0}}));
    EXPECT_EQ(store->reminder("unknown-parameter@example.org")->priority, 1);

    std::map<QString, std::vector<CalendarEvent>> events;
    for (const CalendarEvent& event : store->events({eventStoreVdirBerlin(2025, 3, 1), eventStoreVdirBerlin(2025, 4, 1), std::nullopt}))
        events[event.eventIdentifier].push_back(event);
    ASSERT_EQ(events["all-day@example.org"].size(), 1u);
    EXPECT_TRUE(events["all-day@example.org"][0].isAllDay);
    EXPECT_EQ(events["all-day@example.org"][0].endDate, eventStoreVdirBerlin(2025, 3, 16));
    EXPECT_EQ(events["attendee@example.org"][0].startDate, eventStoreVdirBerlin(2025, 3, 12, 10));
    EXPECT_EQ(events["geo@example.org"][0].title, "Lunch");

    // Mondays and Wednesdays of March; the 12th left out, the 17th moved to 11:00.
    QList<Date> starts;
    for (const CalendarEvent& event : events["recurring@example.org"])
        starts.push_back(event.startDate);
    EXPECT_EQ(starts, (QList<Date>{eventStoreVdirBerlin(2025, 3, 3, 9, 30), eventStoreVdirBerlin(2025, 3, 5, 9, 30), eventStoreVdirBerlin(2025, 3, 10, 9, 30),
                                   eventStoreVdirBerlin(2025, 3, 17, 11), eventStoreVdirBerlin(2025, 3, 19, 9, 30), eventStoreVdirBerlin(2025, 3, 24, 9, 30),
                                   eventStoreVdirBerlin(2025, 3, 26, 9, 30), eventStoreVdirBerlin(2025, 3, 31, 9, 30)}));
}

TEST(EventStoreVdir, EditsKeepEveryLineTheyDoNotChange)
{
    VdirTree tree;
    addFixtures(tree);
    ManualClock clock(dateIn("UTC", 2025, 3, 10, 12));
    const auto store = tree.store(&clock);
    const QSet<QString> stamps{"DTSTAMP", "LAST-MODIFIED"};

    struct Case {
        const char* file;
        const char* uid;
    };
    for (const Case& c : {Case{"task-categories.ics", "4c2e1f0a-categories@example.org"},
                          Case{"task-unknown-parameter.ics", "unknown-parameter@example.org"},
                          Case{"task-non-ascii.ics", "non-ascii@example.org"},
                          Case{"task-completed.ics", "completed@example.org"}}) {
        const QString path = QStringLiteral("list/") + c.file;
        const QByteArray before = tree.read(path);
        Reminder reminder = *store->reminder(c.uid);
        reminder.title = reminder.title + " (edited)";
        store->saveReminder(reminder);
        const QByteArray after = tree.read(path);
        expectKeptLineForLine(before, after, stamps + QSet<QString>{"SUMMARY", "SEQUENCE"}, c.file);
        EXPECT_EQ(store->reminder(c.uid)->title, reminder.title) << c.file;
    }
    const QByteArray categories = tree.read("list/task-categories.ics");
    EXPECT_TRUE(categories.contains("\r\nCATEGORIES:home,errands\r\n")) << "one line, as the other program wrote it";
    EXPECT_TRUE(categories.contains("\r\nSUMMARY;LANGUAGE=en:Buy stamps (edited)\r\n")) << "the edited property keeps its parameters";
    EXPECT_TRUE(categories.contains("\r\nX-TASKS-NOTE:first\\, second\\; third\r\n"));
    EXPECT_TRUE(tree.read("list/task-unknown-parameter.ics").contains("\r\nDUE;VALUE=DATE;FOO=bar:20250420\r\n"));

    // Completing touches the completion lines only.
    const QByteArray open = tree.read("list/task-non-ascii.ics");
    Reminder reminder = *store->reminder("non-ascii@example.org");
    reminder.isCompleted = true;
    store->saveReminder(reminder);
    expectKeptLineForLine(open, tree.read("list/task-non-ascii.ics"), stamps + QSet<QString>{"STATUS", "SEQUENCE"}, "completing");

    for (const char* file : {"event-attendee.ics", "event-geo.ics"}) {
        const QString path = QStringLiteral("calendar/") + file;
        const QByteArray before = tree.read(path);
        const QString uid = QString::fromLatin1(file).mid(6).chopped(4) + "@example.org";
        CalendarEvent event = *store->event(uid);
        event.startDate = event.startDate + 1800;
        event.endDate = event.endDate + 1800;
        store->saveEvent(event);
        expectKeptLineForLine(before, tree.read(path), stamps + QSet<QString>{"DTSTART", "DTEND", "SEQUENCE"}, file);
        EXPECT_EQ(store->event(uid)->startDate, event.startDate) << file;
    }
    const QByteArray attendee = tree.read("calendar/event-attendee.ics");
    EXPECT_TRUE(attendee.contains("\r\nDTSTART;TZID=Europe/Berlin:20250312T103000\r\n")) << "a zoned time stays in its zone";
    EXPECT_TRUE(attendee.contains("\r\nDTEND;TZID=Europe/Berlin:20250312T113000\r\n"));
    EXPECT_TRUE(attendee.contains("\r\nSEQUENCE:4\r\n")) << "an edited event is the newer version";
    EXPECT_TRUE(tree.read("calendar/event-geo.ics").contains("\r\nDTSTART:20250313T123000Z\r\n"));

    EXPECT_EQ(everyFile(tree.root()).filter(QRegularExpression("\\.ics\\.")), QStringList{}) << "no temporary file is left";
}

TEST(EventStoreVdir, NewZonedTimesCarryOnlyTheZoneTheyNeed)
{
    VdirTree tree;
    tree.folder("list");
    const auto store = tree.store();
    Reminder reminder;
    reminder.calendar = *store->calendar("list");
    reminder.title = "Dentist";
    reminder.dueDateComponents = DueDateComponents{};
    reminder.dueDateComponents->components.year = 2025;
    reminder.dueDateComponents->components.month = 6;
    reminder.dueDateComponents->components.day = 2;
    reminder.dueDateComponents->components.hour = 8;
    reminder.dueDateComponents->components.minute = 0;
    reminder.dueDateComponents->timeZone = QTimeZone("America/New_York");
    store->saveReminder(reminder);

    const QByteArray text = tree.read("list/" + reminder.calendarItemIdentifier + ".ics");
    EXPECT_TRUE(text.contains("DUE;TZID=America/New_York:20250602T080000"));
    EXPECT_TRUE(text.contains("TZID:America/New_York"));
    EXPECT_FALSE(QRegularExpression("DTSTART:1[89]").match(QString::fromLatin1(text)).hasMatch())
        << "no history of the zone before the item's time:\n" << text.toStdString();
    EXPECT_EQ(store->reminder(reminder.calendarItemIdentifier)->dueDateComponents, reminder.dueDateComponents);
    EXPECT_FALSE(QUuid::fromString(reminder.calendarItemIdentifier).isNull()) << "a fresh UID";
}

namespace {

// The moment a task's property names as a program that goes by the file alone reads it: a zoned
// time through the file's own zone definition; none for a floating time, which names no moment.
std::optional<qint64> momentInFile(const QByteArray& text, icalproperty_kind kind)
{
    icalcomponent* root = icalparser_parse_string(text.constData());
    if (!root)
        return std::nullopt;
    std::optional<qint64> moment;
    icalcomponent* todo = icalcomponent_get_first_component(root, ICAL_VTODO_COMPONENT);
    if (icalproperty* property = todo ? icalcomponent_get_first_property(todo, kind) : nullptr) {
        icaltimetype time = icalvalue_get_datetime(icalproperty_get_value(property));
        icalparameter* tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
        icaltimezone* zone = tzid ? icalcomponent_get_timezone(root, icalparameter_get_tzid(tzid)) : nullptr;
        time.zone = nullptr;
        if (icaltime_is_utc(icalvalue_get_datetime(icalproperty_get_value(property))))
            moment = icaltime_as_timet_with_zone(time, icaltimezone_get_utc_timezone());
        else if (zone)
            moment = icaltime_as_timet_with_zone(time, zone);
    }
    icalcomponent_free(root);
    return moment;
}

}  // namespace

// A start another program gave a task stays the moment it was when the due is written in another
// form: in the due's zone, or in UTC beside a UTC due, so that no change of zone moves one without
// the other. A due moved before the file's zone definition begins gets a definition that covers it.
TEST(EventStoreVdir, AStartBesideTheDueIsWrittenInTheDuesZone)
{
    VdirTree tree;
    tree.folder("list");
    tree.item("list/gym.ics", "BEGIN:VTODO\r\nUID:gym\r\nSUMMARY:Gym\r\nDTSTART;X-KEEP=1:20261218T180000\r\n"
                              "DUE:20261218T183000\r\nEND:VTODO\r\n");
    tree.item("list/call.ics", "BEGIN:VTODO\r\nUID:call\r\nSUMMARY:Call\r\nDTSTART:20261218T090000\r\n"
                               "DUE:20261218T100000\r\nRRULE:FREQ=WEEKLY\r\nEND:VTODO\r\n");
    const auto store = tree.store();  // floating times in Berlin
    const auto dueAt = [](int month, int day, int hour, const char* zone) {
        DueDateComponents due;
        due.components = {2026, month, day, hour, 0, {}, {}, {}, {}};
        due.timeZone = QTimeZone(zone);
        return due;
    };
    const qint64 eighteenBerlin = QDateTime(QDate(2026, 12, 18), QTime(17, 0), Qt::UTC).toSecsSinceEpoch();

    Reminder gym = *store->reminder("gym");
    gym.dueDateComponents = dueAt(12, 18, 19, "Europe/Berlin");
    store->saveReminder(gym);
    QByteArray text = tree.read("list/gym.ics");
    EXPECT_TRUE(text.contains("DTSTART;X-KEEP=1;TZID=Europe/Berlin:20261218T180000\r\n")) << text.toStdString();
    EXPECT_EQ(momentInFile(text, ICAL_DTSTART_PROPERTY), eighteenBerlin);
    EXPECT_EQ(momentInFile(text, ICAL_DUE_PROPERTY), eighteenBerlin + 3600);

    // Moved to June, before the zone definition written for December: read at summer time by all.
    gym = *store->reminder("gym");
    gym.dueDateComponents = dueAt(6, 12, 19, "Europe/Berlin");
    store->saveReminder(gym);
    text = tree.read("list/gym.ics");
    EXPECT_EQ(momentInFile(text, ICAL_DUE_PROPERTY), QDateTime(QDate(2026, 6, 12), QTime(17, 0), Qt::UTC).toSecsSinceEpoch())
        << text.toStdString();
    EXPECT_EQ(momentInFile(text, ICAL_DTSTART_PROPERTY), eighteenBerlin);
    EXPECT_EQ(text.count("BEGIN:VTIMEZONE"), 1);

    // A repeating task whose start was set apart from its due, given a UTC due.
    Reminder call = *store->reminder("call");
    call.dueDateComponents = dueAt(12, 18, 11, "UTC");
    store->saveReminder(call);
    text = tree.read("list/call.ics");
    EXPECT_TRUE(text.contains("DTSTART:20261218T080000Z\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("DUE:20261218T110000Z\r\n"));
}

// A start another program wrote as a moment of its own (in UTC, or in a zone of its own) means the
// same in every zone: moving the due leaves its line exactly as it was written.
TEST(EventStoreVdir, AStartThatNamesItsOwnMomentStaysAsWritten)
{
    struct Case {
        const char* name;
        QByteArray start;
    };
    const std::vector<Case> cases = {
        {"utc", "DTSTART:20261215T080000Z"},
        {"own-zone", "DTSTART;TZID=Europe/London:20261215T080000"},
        {"own-zone-kept-parameter", "DTSTART;X-KEEP=1;TZID=America/New_York:20261215T030000"},
    };
    VdirTree tree;
    tree.folder("list");
    for (const Case& c : cases) {
        tree.item(QStringLiteral("list/%1.ics").arg(QLatin1String(c.name)),
                  "BEGIN:VTODO\r\nUID:" + QByteArray(c.name) + "\r\nSUMMARY:Peer\r\n" + c.start
                      + "\r\nDUE:20261215T100000Z\r\nEND:VTODO\r\n");
    }
    const auto store = tree.store();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reminder reminder = *store->reminder(QString::fromLatin1(c.name));
        reminder.dueDateComponents = DueDateComponents{};
        reminder.dueDateComponents->components = {2026, 12, 16, 11, 0, {}, {}, {}, {}};
        reminder.dueDateComponents->timeZone = QTimeZone("Europe/Berlin");
        store->saveReminder(reminder);
        const QByteArray text = tree.read(QStringLiteral("list/%1.ics").arg(QLatin1String(c.name)));
        EXPECT_TRUE(text.contains("\r\n" + c.start + "\r\n")) << text.toStdString();
        EXPECT_TRUE(text.contains("DUE;TZID=Europe/Berlin:20261216T110000\r\n")) << text.toStdString();
        const QByteArray task = text.mid(text.indexOf("BEGIN:VTODO"));
        EXPECT_EQ(task.count("DTSTART"), 1) << task.toStdString();
    }
}

TEST(EventStoreVdir, RewritesKeepPermissionsAndNewFilesArePrivate)
{
    VdirTree tree;
    addFixtures(tree);
    const QString shared = tree.root() + "/list/task-completed.ics";
    ASSERT_TRUE(::chmod(QFile::encodeName(shared).constData(), 0644) == 0);
    const auto store = tree.store();

    Reminder reminder = *store->reminder("completed@example.org");
    reminder.title = "Filed";
    store->saveReminder(reminder);
    EXPECT_EQ(modeOf(shared), 0644u);

    Reminder fresh;
    fresh.calendar = *store->calendar("list");
    fresh.title = "New";
    const mode_t mask = ::umask(0022);
    store->saveReminder(fresh);
    ::umask(mask);
    EXPECT_EQ(modeOf(tree.root() + "/list/" + fresh.calendarItemIdentifier + ".ics"), 0600u);
}

TEST(EventStoreVdir, AnOutsideChangeOfTheSameFieldIsAConflictNotOverwritten)
{
    VdirTree tree;
    addFixtures(tree);
    const auto store = tree.store();
    Reminder reminder = *store->reminder("non-ascii@example.org");

    QByteArray outside = tree.read("list/task-non-ascii.ics");
    outside.replace("Äpfel kaufen", "Birnen kaufen");
    tree.write("list/task-non-ascii.ics", outside);

    reminder.title = "Pflaumen kaufen";
    EXPECT_EQ(eventStoreFailure([&] { store->saveReminder(reminder); }), EventStoreError::Code::conflict);
    EXPECT_EQ(tree.read("list/task-non-ascii.ics"), outside) << "nothing was written";

    // Read again, the same edit goes through.
    Reminder fresh = *store->reminder("non-ascii@example.org");
    fresh.title = "Pflaumen kaufen";
    store->saveReminder(fresh);
    EXPECT_EQ(store->reminder("non-ascii@example.org")->title, "Pflaumen kaufen");
}

// Another program writes the task's file in the instant between this program's read and its replace:
// by a rename of its own (a new file) or in place (the same file), round after round. Its change is
// never lost: laid under this program's edit when they changed different fields, told as a conflict
// with its file in place when they changed the same one or when the file keeps changing. The same
// where the file system has no atomic exchange, the other program's write landing after the file was
// compared, just before the rename.
class WriteLandingDuringASave : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(EventStoreVdir, WriteLandingDuringASave, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WithTheExchange" : "WithoutTheExchange");
                         });

TEST_P(WriteLandingDuringASave, IsKeptOrTold)
{
    VdirTree tree;
    tree.folder("list");
    tree.item("list/t.ics", "BEGIN:VTODO\r\nUID:t\r\nSUMMARY:Gym\r\nX-OTHER-CLIENT;FLAG=1:kept as written\r\nEND:VTODO\r\n");
    const QString file = tree.root() + "/list/t.ics";
    const auto store = tree.store();
    int outsideWrites = 0;  // how many more writes the other program lands
    std::function<QByteArray()> outside;  // what it writes
    QByteArray outsideText;                // what it wrote last
    bool inPlace = false;
    const auto otherProgram = [&](const QString& path) {
        if (path != file || outsideWrites == 0)
            return;
        --outsideWrites;
        outsideText = outside();
        if (inPlace) {
            tree.write("list/t.ics", outsideText);
        } else {
            const QString theirs = tree.root() + "/list/.t.ics.theirs";
            QFile temporary(theirs);
            ASSERT_TRUE(temporary.open(QIODevice::WriteOnly));
            temporary.write(outsideText);
            temporary.close();
            ASSERT_EQ(::rename(QFile::encodeName(theirs).constData(), QFile::encodeName(file).constData()), 0);
        }
    };
    {
        const auto held = store->sharedFiles()->hold();
        store->sharedFiles()->files().setBeforeReplace(otherProgram);
        store->sharedFiles()->files().setAtomicExchange(GetParam());
    }
    const auto titled = [&](const QByteArray& title) {
        QByteArray text = tree.read("list/t.ics");
        const qsizetype at = text.indexOf("SUMMARY:");
        text.replace(at, text.indexOf("\r\n", at) - at, "SUMMARY:" + title);
        return text;
    };

    const auto toldWithTheirsKept = [&](const std::function<void()>& write) {
        EXPECT_EQ(eventStoreFailure(write), EventStoreError::Code::conflict);
        EXPECT_EQ(tree.read("list/t.ics"), outsideText);
    };

    for (int round = 1; round <= 6; ++round) {
        SCOPED_TRACE(round);
        inPlace = round % 2 == 0;
        // Different fields: this program moves the due date, the other renames the task.
        Reminder reminder = *store->reminder("t");
        reminder.dueDateComponents = DueDateComponents{};
        reminder.dueDateComponents->components = {2026, 12, round, 19, 0, {}, {}, {}, {}};
        reminder.dueDateComponents->timeZone = QTimeZone("Europe/Berlin");
        const QByteArray otherTitle = "Other " + QByteArray::number(round);
        outside = [&] { return titled(otherTitle); };
        outsideWrites = 1;
        store->saveReminder(reminder);
        EXPECT_EQ(outsideWrites, 0) << "the other program wrote";
        const QByteArray merged = tree.read("list/t.ics");
        EXPECT_TRUE(merged.contains("SUMMARY:" + otherTitle)) << merged.toStdString();
        EXPECT_TRUE(merged.contains(QString::asprintf("DUE;TZID=Europe/Berlin:202612%02dT190000", round).toLatin1())) << merged.toStdString();
        EXPECT_TRUE(merged.contains("X-OTHER-CLIENT;FLAG=1:kept as written"));
        EXPECT_EQ(reminder.title, QString::fromLatin1(otherTitle)) << "the value handed back is what was written";

        // The same field: the other program's title stays and the person is told.
        Reminder renamed = *store->reminder("t");
        renamed.title = "Mine";
        outside = [&] { return titled("Theirs " + QByteArray::number(round)); };
        outsideWrites = 1;
        toldWithTheirsKept([&] { store->saveReminder(renamed); });
    }

    // A file that changes at every attempt: told, with the other program's last write in place.
    Reminder reminder = *store->reminder("t");
    reminder.notes = "bring a towel";
    outside = [&] { return titled("Restless " + QByteArray::number(outsideWrites)); };
    outsideWrites = 100;
    toldWithTheirsKept([&] { store->saveReminder(reminder); });
    // The same for a removal: the file the other program wrote stays.
    toldWithTheirsKept([&] { store->removeReminder(*store->reminder("t")); });
    EXPECT_EQ(everyFile(tree.root() + "/list"), (QStringList{"t.ics"})) << "nothing of the writes is left beside it";

    outsideWrites = 1;
    outside = [&] { return titled("Last word"); };
    store->removeReminder(*store->reminder("t"));
    EXPECT_FALSE(store->reminder("t")) << "removed once the file held still";
}

TEST(EventStoreVdir, OnlyItsOwnStaleTemporaryFilesGoWhenAFolderIsOpened)
{
    VdirTree tree;
    tree.folder("list");
    tree.item("list/t.ics", "BEGIN:VTODO\r\nUID:t\r\nSUMMARY:Kept\r\nEND:VTODO\r\n");
    // A person's own files, however much their names look like a temporary file, are never taken.
    const QStringList names{".mirn-t.ics.Ab12Cd", ".mirn-fresh.ics.Zz99Yy", "meeting.ics.backup", "t.ics.Ab12Cd",
                            "notes.txt.abcdef", ".hidden.ics.Ab12Cd", ".mirn-t.ics.toolong7", "t.ics~"};
    for (const QString& name : names) {
        tree.write("list/" + name, "partial");
        if (name != ".mirn-fresh.ics.Zz99Yy")
            setAge(tree.root() + "/list/" + name, 120);
    }
    // A folder reached through a link: what it leads to is not the tree's to clean.
    QDir().mkpath(tree.outside());
    QFile stray(tree.outside() + "/.mirn-theirs.ics.Ab12Cd");
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    setAge(stray.fileName(), 120);
    ASSERT_TRUE(QFile::link(tree.outside(), tree.root() + "/linked"));

    const auto store = tree.store();
    ASSERT_EQ(store->fetchReminders(ReminderPredicate::remindersInCalendars())->size(), 1u);
    EXPECT_EQ(everyFile(tree.root() + "/list"), (QStringList{".hidden.ics.Ab12Cd", ".mirn-fresh.ics.Zz99Yy", ".mirn-t.ics.toolong7",
                                                            "meeting.ics.backup", "notes.txt.abcdef", "t.ics", "t.ics.Ab12Cd", "t.ics~"}))
        << "only a write's own temporary file, and only once it is over a minute old";
    EXPECT_TRUE(stray.exists()) << "nothing is removed through a linked folder";
}

TEST(EventStoreVdir, ACalendarAppearsWholeAndOneWhoseCreationWasCutShortIsRemoved)
{
    VdirTree tree;
    // What a kill during a creation leaves: a hidden folder with part of the metadata.
    tree.folder(".mirn-new-0b5e1e4c-55c4-4d36-9d1b-6a3a64a1b001", "Mirn");
    tree.write(".mirn-new-0b5e1e4c-55c4-4d36-9d1b-6a3a64a1b001/.mirn-color.Ab12Cd", "#E9");
    const QString stale = tree.root() + "/.mirn-new-0b5e1e4c-55c4-4d36-9d1b-6a3a64a1b001";
    const timespec old[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(stale).constData(), old, 0), 0);
    tree.folder(".mirn-new-7c9e6679-7425-40de-944b-e07fc1f90ae7", "Mirn");  // one that may still be under way

    const auto store = tree.store();
    StoreCalendar calendar;
    calendar.title = "Mirn";
    calendar.color = CalendarColor{0.914, 0.863, 0.745, 1.0};
    store->saveCalendar(calendar);

    QStringList titles;
    for (const StoreCalendar& listed : store->calendars(EntityType::event))
        titles.push_back(listed.title);
    EXPECT_EQ(titles, QStringList{"Mirn"}) << "the partial folders are never listed";
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(tree.root() + "/.mirn-new-7c9e6679-7425-40de-944b-e07fc1f90ae7"));
    const QString made = tree.root() + "/" + calendar.calendarIdentifier;
    EXPECT_EQ(everyFile(made), (QStringList{"color", "displayname", "mirn-kind"}));
    EXPECT_EQ(modeOf(made), 0700u);
}

TEST(EventStoreVdir, AFolderOfEmptyFilesIsToldInOneLineAScan)
{
    VdirTree tree;
    tree.folder("list");
    tree.item("list/t.ics", "BEGIN:VTODO\r\nUID:t\r\nSUMMARY:Kept\r\nEND:VTODO\r\n");
    for (int i = 0; i < 500; ++i)
        tree.write(QStringLiteral("list/empty-%1.ics").arg(i, 3, 10, QLatin1Char('0')), {});
    LogCapture log;
    const auto store = tree.store();

    ASSERT_EQ(store->fetchReminders(ReminderPredicate::remindersInCalendars())->size(), 1u);
    const std::vector<QString> lines = log.messages("EventStore");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front(), "scan: no calendar in files=500 first=list/empty-000.ics");
}

TEST(EventStoreVdir, AnItemFileTooLargeIsRefusedWithAReason)
{
    VdirTree tree;
    tree.folder("list");
    tree.item("list/small.ics", "BEGIN:VTODO\r\nUID:small\r\nSUMMARY:Small\r\nEND:VTODO\r\n");
    tree.item("list/huge.ics", "BEGIN:VTODO\r\nUID:huge\r\nDESCRIPTION:" + QByteArray(5 * 1024 * 1024, 'x') + "\r\nEND:VTODO\r\n");
    LogCapture log;
    const auto store = tree.store();

    const std::vector<Reminder> read = *store->fetchReminders(ReminderPredicate::remindersInCalendars());
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].title, "Small");
    bool reasoned = false;
    for (const QString& message : log.messages("EventStore"))
        reasoned = reasoned || (message.contains("refusing") && message.contains("huge.ics"));
    EXPECT_TRUE(reasoned);
}

TEST(EventStoreVdir, SeriesFromLongAgoShowTheirOccurrencesInTheWindow)
{
    VdirTree tree;
    tree.folder("calendar");
    // Eighty bytes: a daily event since the year 1.
    const QByteArray yearOne = "BEGIN:VEVENT\r\nUID:y1\r\nDTSTART:00010101T090000Z\r\nRRULE:FREQ=DAILY\r\nEND:VEVENT\r\n";
    tree.item("calendar/year-one.ics", yearOne);
    QByteArray tenRules = "BEGIN:VEVENT\r\nUID:ten\r\nDTSTART;TZID=Europe/Berlin:00010101T080000\r\nDURATION:PT15M\r\n";
    for (int hour = 8; hour < 18; ++hour)
        tenRules += "RRULE:FREQ=DAILY;BYHOUR=" + QByteArray::number(hour) + "\r\n";
    tree.item("calendar/ten.ics", tenRules + "END:VEVENT\r\n");
    tree.item("calendar/counted.ics",
              "BEGIN:VEVENT\r\nUID:counted\r\nDTSTART:00010101T090000Z\r\nRRULE:FREQ=DAILY;COUNT=900000\r\nEND:VEVENT\r\n");
    LogCapture log;
    const auto store = tree.store();

    std::map<QString, QList<Date>> starts;
    for (const CalendarEvent& event : store->events({eventStoreVdirBerlin(2025, 3, 10), eventStoreVdirBerlin(2025, 3, 12), std::nullopt}))
        starts[event.eventIdentifier].push_back(event.startDate);

    EXPECT_EQ(starts["y1"], (QList<Date>{dateIn("UTC", 2025, 3, 10, 9), dateIn("UTC", 2025, 3, 11, 9)}));
    QList<Date> hours;
    for (int day = 10; day <= 11; ++day) {
        for (int hour = 8; hour < 18; ++hour)
            hours.push_back(eventStoreVdirBerlin(2025, 3, day, hour));
    }
    EXPECT_EQ(starts["ten"], hours);
    // A counted series has to be walked from its start; the walk is bounded and says so.
    EXPECT_TRUE(starts["counted"].isEmpty());
    bool cut = false;
    for (const QString& message : log.messages("EventStore"))
        cut = cut || message.contains("stopped expanding");
    EXPECT_TRUE(cut);
}

TEST(EventStoreVdir, AnEventLastingCenturiesIsWalkedOverTheWindowAlone)
{
    VdirTree tree;
    tree.folder("calendar");
    // From the year 1 to 2025, sixteen times a day: every occurrence overlaps any window.
    QByteArray lasting = "BEGIN:VEVENT\r\nUID:forever\r\nDTSTART:00010101T090000Z\r\nDTEND:20251231T090000Z\r\n";
    for (int minute = 0; minute < 16; ++minute)
        lasting += "RRULE:FREQ=DAILY;BYMINUTE=" + QByteArray::number(minute) + "\r\n";
    tree.item("calendar/forever.ics", lasting + "END:VEVENT\r\n");
    const auto store = tree.store();

    const Date from = dateIn("UTC", 2025, 3, 10);
    const std::vector<CalendarEvent> read = store->events({from, from + 2 * 86400.0, std::nullopt});
    QList<Date> inWindow;
    for (const CalendarEvent& event : read) {
        EXPECT_EQ(event.endDate - event.startDate, read.front().endDate - read.front().startDate);
        if (event.startDate >= from)
            inWindow.push_back(event.startDate);
    }
    QList<Date> expected;
    for (int day = 10; day <= 11; ++day) {
        for (int minute = 0; minute < 16; ++minute)
            expected.push_back(dateIn("UTC", 2025, 3, day, 9, minute));
    }
    EXPECT_EQ(inWindow, expected) << "every occurrence that starts in the window";
    EXPECT_LE(read.size(), 1000u) << "occurrences under way since long before the window are not all walked";
}

// A store over a list of `count` small items ("t0.ics" ...) and a calendar of one event, each
// folder watched once, on the store's own worker. Counts the store's change notices.
struct WatchedTree {
    explicit WatchedTree(int count)
    {
        tree.folder("list");
        tree.folder("calendar");
        for (int i = 0; i < count; ++i)
            tree.item(QStringLiteral("list/t%1.ics").arg(i), "BEGIN:VTODO\r\nUID:t" + QByteArray::number(i) + "\r\nSUMMARY:One\r\nEND:VTODO\r\n");
        tree.item("calendar/e.ics", "BEGIN:VEVENT\r\nUID:e\r\nSUMMARY:Talk\r\nDTSTART:20250310T090000Z\r\nDTEND:20250310T100000Z\r\nEND:VEVENT\r\n");
        options.timeZone = [] { return QTimeZone("Europe/Berlin"); };
        options.changeCoalescing = 0.01;
        store = std::make_unique<EventStore>(tree.root(), options);
        QObject::connect(store.get(), &EventStore::changed, [this] { ++notices; });
        settle();
    }

    // Lets the store's listing and any notice of what came before it pass.
    void settle()
    {
        QElapsedTimer settling;
        settling.start();
        while (settling.elapsed() < 150)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    VdirTree tree;
    EventStoreOptions options;
    std::unique_ptr<EventStore> store;
    int notices = 0;
};

// A folder chosen while the store runs: the store reads it, says so with its change notice, and no
// longer hears the old one.
// A file rewritten through a second name (a hard link) is invisible to the folder watch: the store's
// worker finds it by comparing every file now and then, and says so, so the window need not compare
// thousands of files on its own thread when it reads.
TEST(EventStoreVdir, AnEditTheWatchCannotSeeIsFoundOnTheWorkerAndTold)
{
    VdirTree tree;
    tree.folder("list", "Errands");
    const auto task = [](const QByteArray& title) {
        return "BEGIN:VTODO\r\nUID:d\r\nDTSTAMP:20250301T100000Z\r\nSUMMARY:" + title + "\r\nSTATUS:NEEDS-ACTION\r\nEND:VTODO\r\n";
    };
    tree.item("list/d.ics", task("Return the books"));
    ManualClock clock(dateIn("UTC", 2025, 3, 10, 12));
    EventStoreOptions options;
    options.clock = &clock;
    options.changeCoalescing = 0.0;
    EventStore store(tree.root(), options);
    int notices = 0;
    QObject::connect(&store, &EventStore::changed, [&notices] { ++notices; });
    const auto title = [&store] {
        const std::optional<Reminder> found = store.reminder("d");
        return found ? found->title : QString();
    };
    // Each round of the worker's comparison falls due 10 s after the last; its slices run on the
    // worker and their outcome lands through the event loop.
    const auto compareRound = [&clock] {
        clock.advance(10.0);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 300) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            clock.advance(0.0);
        }
    };
    ASSERT_EQ(title(), "Return the books");
    QElapsedTimer listing;  // the watch's listing lands, which starts the rounds
    listing.start();
    while (listing.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    compareRound();
    EXPECT_EQ(notices, 0) << "a comparison that finds nothing new tells nobody";

    QDir().mkpath(tree.outside());
    ASSERT_EQ(::link(QFile::encodeName(tree.root() + QStringLiteral("/list/d.ics")).constData(),
                     QFile::encodeName(tree.outside() + QStringLiteral("/d.ics")).constData()),
              0);
    QFile behind(tree.outside() + QStringLiteral("/d.ics"));
    ASSERT_TRUE(behind.open(QIODevice::ReadWrite | QIODevice::Truncate));
    behind.write(VdirTree::calendarText(task("Return the books today")));
    behind.close();
    compareRound();
    EXPECT_EQ(notices, 1) << "the worker's comparison found the edit and said so";
    EXPECT_EQ(title(), "Return the books today");
}

TEST(EventStoreVdir, AnotherRootIsReadAndNoticedAndTheOldOneIsLetGo)
{
    WatchedTree watched(3);
    EventStore& store = *watched.store;
    VdirTree other;
    other.folder("garden", "Garden");
    other.item("garden/g.ics", "BEGIN:VTODO\r\nUID:g\r\nSUMMARY:Seeds\r\nEND:VTODO\r\n");
    ASSERT_TRUE(store.reminder("t1"));

    const int before = watched.notices;
    store.reroot(other.root());
    EXPECT_EQ(store.rootPath(), QDir::cleanPath(other.root()));
    ASSERT_TRUE(spinFor([&] { return watched.notices > before; })) << "no notice";
    EXPECT_EQ(store.reminder("g")->title, "Seeds");
    EXPECT_FALSE(store.reminder("t1"));
    watched.settle();

    // Edits in the old folder are no change; edits in the new one are.
    const int settled = watched.notices;
    watched.tree.item("list/t1.ics", "BEGIN:VTODO\r\nUID:t1\r\nSUMMARY:Elsewhere\r\nEND:VTODO\r\n");
    watched.settle();
    EXPECT_EQ(watched.notices, settled);
    other.item("garden/g.ics", "BEGIN:VTODO\r\nUID:g\r\nSUMMARY:More seeds\r\nEND:VTODO\r\n");
    ASSERT_TRUE(spinFor([&] { return watched.notices > settled; })) << "no notice";
    EXPECT_EQ(store.reminder("g")->title, "More seeds");
}

// Every way another program changes a file is noticed at once, however many files the folder holds
// (past four thousand, the store once watched the first files alone and compared the rest every 15 s).
TEST(EventStoreVdir, EveryOutsideEditIsNoticedAtOnceWhateverTheFolderHolds)
{
    WatchedTree watched(4100);
    VdirTree& tree = watched.tree;
    EventStore& store = *watched.store;
    const QString last = "list/t999.ics";  // sorts last of the folder's files
    struct Edit {
        const char* what;
        std::function<void()> make;
        std::function<void()> check;
    };
    const std::vector<Edit> edits{
        {"rewritten in place", [&] { tree.item(last, "BEGIN:VTODO\r\nUID:t999\r\nSUMMARY:In place\r\nEND:VTODO\r\n"); },
         [&] { EXPECT_EQ(store.reminder("t999")->title, "In place"); }},
        {"replaced by rename",
         [&] {
             tree.item("list/.t999.tmp", "BEGIN:VTODO\r\nUID:t999\r\nSUMMARY:Renamed over\r\nEND:VTODO\r\n");
             ASSERT_EQ(::rename(QFile::encodeName(tree.root() + "/list/.t999.tmp").constData(),
                                QFile::encodeName(tree.root() + "/" + last).constData()), 0);
         },
         [&] { EXPECT_EQ(store.reminder("t999")->title, "Renamed over"); }},
        {"added", [&] { tree.item("list/new.ics", "BEGIN:VTODO\r\nUID:new\r\nSUMMARY:New\r\nEND:VTODO\r\n"); },
         [&] { EXPECT_EQ(store.reminder("new")->title, "New"); }},
        {"removed", [&] { QFile::remove(tree.root() + "/list/t0.ics"); }, [&] { EXPECT_FALSE(store.reminder("t0")); }},
        {"an event rewritten in place",
         [&] {
             tree.item("calendar/e.ics", "BEGIN:VEVENT\r\nUID:e\r\nSUMMARY:Moved talk\r\nDTSTART:20250310T090000Z\r\n"
                                         "DTEND:20250310T100000Z\r\nEND:VEVENT\r\n");
         },
         [&] { EXPECT_EQ(store.event("e")->title, "Moved talk"); }},
        {"a folder added with a file", [&] {
             tree.folder("later", "Later");
             tree.item("later/l.ics", "BEGIN:VTODO\r\nUID:l\r\nSUMMARY:Later\r\nEND:VTODO\r\n");
         },
         [&] { EXPECT_EQ(store.reminder("l")->title, "Later"); }},
        {"a file of the added folder rewritten in place",
         [&] { tree.item("later/l.ics", "BEGIN:VTODO\r\nUID:l\r\nSUMMARY:Later still\r\nEND:VTODO\r\n"); },
         [&] { EXPECT_EQ(store.reminder("l")->title, "Later still"); }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        const int before = watched.notices;
        edit.make();
        ASSERT_TRUE(spinFor([&] { return watched.notices > before; })) << "no notice";
        edit.check();
        watched.settle();
    }
    // Reading what changed is no change.
    const int afterReads = watched.notices;
    (void)store.fetchReminders(ReminderPredicate::remindersInCalendars());
    watched.settle();
    EXPECT_EQ(watched.notices, afterReads);
}

TEST(EventStoreVdir, TheReadAheadIsWaitedForWithoutBlockingOrReadTwice)
{
    VdirTree tree;
    tree.folder("list", "Inbox");
    for (int i = 0; i < 200; ++i)
        tree.item(QStringLiteral("list/t%1.ics").arg(i), "BEGIN:VTODO\r\nUID:t" + QByteArray::number(i) + "\r\nSUMMARY:T\r\nEND:VTODO\r\n");
    EventStoreOptions options;
    options.readAhead = true;
    options.timeZone = [] { return QTimeZone("Europe/Berlin"); };

    // A waiter is called back once the read is over, on the store's thread, not before returning.
    EventStore store(tree.root(), options);
    bool called = false;
    store.whenReadAhead(&store, [&] { called = true; });
    EXPECT_FALSE(called);
    ASSERT_TRUE(spinFor([&] { return called; }));
    bool again = false;
    store.whenReadAhead(&store, [&] { again = true; });
    EXPECT_TRUE(again) << "with the read over, at once";

    // A read asked for while the read ahead runs waits for it and sees the whole tree.
    EventStore busy(tree.root(), options);
    EXPECT_EQ(busy.fetchReminders(ReminderPredicate::remindersInCalendars())->size(), 200u);
    EXPECT_EQ(busy.calendars(EntityType::reminder).front().title, "Inbox");
}

TEST(EventStoreVdir, TemporaryFilesOfAnyProgramAreNeitherWatchedNorCounted)
{
    VdirTree tree;
    tree.folder("list", "Inbox");
    tree.item("list/a.ics", "BEGIN:VTODO\r\nUID:a\r\nSUMMARY:One\r\nEND:VTODO\r\n");
    // Mid-write files of other programs and of our own: renamed over their item a moment later.
    tree.write("list/tmpk3j2h1x9", "BEGIN:VCALENDAR\r\n");
    tree.write("list/b.ics.Ab12Cd", "BEGIN:VCALENDAR\r\n");
    const VdirStore files(tree.root(), [] { return QTimeZone("Europe/Berlin"); });
    const VdirStore::WatchTargets targets = files.watchTargets({tree.root() + "/list"});
    EXPECT_EQ(targets.directories, (QStringList{tree.root(), tree.root() + "/list"}));
    EXPECT_EQ(targets.unwatched, (QStringList{tree.root() + "/list/a.ics", tree.root() + "/list/displayname"}));
    EXPECT_EQ(targets.itemFiles, 2) << "temporary files never count";
}

TEST(EventStoreVdir, EveryEditAPeerCaresAboutRaisesTheSequence)
{
    VdirTree tree;
    tree.folder("list");
    tree.folder("calendar");
    tree.item("list/weekly.ics", "BEGIN:VTODO\r\nUID:weekly@example.org\r\nSUMMARY:Weekly review\r\nDTSTART:20250303T090000Z\r\n"
                                 "DUE:20250303T090000Z\r\nRRULE:FREQ=WEEKLY\r\nSEQUENCE:2\r\nEND:VTODO\r\n");
    tree.item("calendar/standup.ics", "BEGIN:VEVENT\r\nUID:standup@example.org\r\nSUMMARY:Standup\r\n"
                                      "DTSTART:20250310T090000Z\r\nDTEND:20250310T091500Z\r\nRRULE:FREQ=DAILY;COUNT=5\r\nEND:VEVENT\r\n");
    ManualClock clock(dateIn("UTC", 2025, 3, 10, 12));
    const auto store = tree.store(&clock);

    Reminder created;
    created.calendar = store->calendar("list");
    created.title = "Call the bank";
    store->saveReminder(created);
    const QString id = created.calendarItemIdentifier;
    QString file;
    for (const QString& name : tree.files("list")) {
        if (name != "weekly.ics")
            file = "list/" + name;
    }
    ASSERT_FALSE(file.isEmpty());
    EXPECT_EQ(sequenceIn(tree.read(file), ICAL_VTODO_COMPONENT), std::nullopt) << "a new item is its first version";

    struct Edit {
        const char* what;
        std::function<void(Reminder&)> change;
        std::optional<int> sequence;
    };
    const Edit edits[] = {
        {"title", [](Reminder& r) { r.title = "Call the bank again"; }, 1},
        {"notes", [](Reminder& r) { r.notes = QStringLiteral("ask about the fee"); }, 2},
        {"priority", [](Reminder& r) { r.priority = 1; }, 3},
        {"due date",
         [](Reminder& r) {
             r.dueDateComponents = DueDateComponents{};
             r.dueDateComponents->components.year = 2025;
             r.dueDateComponents->components.month = 3;
             r.dueDateComponents->components.day = 14;
         },
         4},
        {"completion", [](Reminder& r) { r.isCompleted = true; }, 5},
        {"nothing", [](Reminder&) {}, 5},
    };
    for (const Edit& edit : edits) {
        Reminder reminder = *store->reminder(id);
        edit.change(reminder);
        store->saveReminder(reminder);
        EXPECT_EQ(sequenceIn(tree.read(file), ICAL_VTODO_COMPONENT), edit.sequence) << edit.what;
    }

    // A repeating task completed in Mirn moves on to its next occurrence: a new version too.
    Reminder weekly = *store->reminder("weekly@example.org");
    weekly.isCompleted = true;
    store->saveReminder(weekly);
    const QByteArray movedOn = tree.read("list/weekly.ics");
    EXPECT_TRUE(movedOn.contains("\r\nDUE:20250310T090000Z\r\n")) << movedOn.toStdString();
    EXPECT_EQ(sequenceIn(movedOn, ICAL_VTODO_COMPONENT), 3);

    // Deleting one occurrence of a series adds its EXDATE and raises the series' SEQUENCE.
    const std::vector<CalendarEvent> occurrences =
        store->events({dateIn("UTC", 2025, 3, 11), dateIn("UTC", 2025, 3, 12), QStringList{"calendar"}});
    ASSERT_EQ(occurrences.size(), 1u);
    store->removeEvent(occurrences.front());
    const QByteArray series = tree.read("calendar/standup.ics");
    EXPECT_TRUE(series.contains("EXDATE")) << series.toStdString();
    EXPECT_EQ(sequenceIn(series, ICAL_VEVENT_COMPONENT), 1);
}
