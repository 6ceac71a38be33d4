/*
 * Turns the person's records into one JSON file at a path they pick. exportUserData drives it: it
 * asks for the path, gathers the sources, has makeBundle copy them into plain snapshots, has
 * buildExport encode those, sweeps old temporaries, then writes. The helpers at the top each
 * encode one kind of snapshot and know nothing of the store or the disk. The functions are static
 * and share nothing but the logger, so order matters only inside exportUserData. Read errors in
 * the store shrink the export, while a file error comes back as a sentence to show.
 */
#include "diagnostics/DataExporter.h"

#include "model/PersonalSpeedProfile.h"
#include "model/TaskMeta.h"
#include "platform/FileManager.h"
#include "platform/Json.h"
#include "platform/ModelContext.h"
#include "platform/RawEnum.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStandardPaths>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace mirn {

namespace {

namespace json = platform::json;

QJsonArray doubleArray(const std::vector<double>& values)
{
    QJsonArray array;
    for (double value : values)
        array.append(json::fromDouble(value));
    return array;
}

QJsonArray intArray(const std::vector<qint64>& values)
{
    QJsonArray array;
    for (qint64 value : values)
        array.append(value);
    return array;
}

// Gives one text per date in the same order, so position i still lines up with position i of the
// lists exported beside it.
QStringList timestamps(const std::vector<platform::Date>& dates)
{
    QStringList texts;
    for (platform::Date date : dates)
        texts.append(DataExporter::timestamp(date));
    return texts;
}

// An absent value leaves its key out of the object; no null is written. A reader has to treat a
// missing key as "not known", which differs from a stored 0.
void insertIfPresent(QJsonObject& object, const char* key, const std::optional<double>& value)
{
    if (value)
        object.insert(QString::fromLatin1(key), json::fromDouble(*value));
}

void insertIfPresent(QJsonObject& object, const char* key, const std::optional<QString>& value)
{
    if (value)
        object.insert(QString::fromLatin1(key), *value);
}

// Characters that reorder or break the text around them when the file is shown (an override can make
// a title read backwards), written as JSON escapes like the control characters; they only ever stand
// inside strings, so the file reads back the same.
bool isDirectionControl(char16_t c)
{
    // Every code listed lies below 0x10000 and outside the surrogate range, so testing single
    // UTF-16 units is enough and half of a surrogate pair can never match.
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)
           || c == 0x2028 || c == 0x2029;
}

// Must run on the finished JSON text. Applied to a value before encoding, the backslash added here
// would itself be escaped and the file would read back as the literal characters of the escape.
QString escapedDirectionControls(const QString& text)
{
    // Text without such characters is returned as it came, sharing its data, so the usual export
    // pays for one scan and no rebuild.
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return isDirectionControl(c.unicode()); }))
        return text;
    QString escaped;
    // Each escape turns one character into six, a growth of five, so the spare 32 covers six
    // escapes; beyond that the string simply grows again.
    escaped.reserve(text.size() + 32);
    for (const QChar c : text) {
        if (isDirectionControl(c.unicode()))
            escaped += QStringLiteral("\\u%1").arg(static_cast<uint>(c.unicode()), 4, 16, QLatin1Char('0'));
        else
            escaped += c;
    }
    return escaped;
}

// A practice as its own coder writes it, with its dates turned into record dates.
QJsonObject practiceJson(const Habit& habit)
{
    QJsonObject object = habit.toJson();
    // insert replaces a key that is already there, so this overrides the date as toJson wrote it.
    // A date field added to Habit or HabitSession later keeps its toJson form unless it is
    // overridden here too.
    object.insert(QStringLiteral("createdAt"), DataExporter::recordDate(habit.createdAt));
    // The log is rebuilt in full from the sessions, in their stored order, and then replaces
    // whatever toJson put under the same key.
    QJsonArray log;
    for (const HabitSession& session : habit.practiceLog) {
        QJsonObject entry = session.toJson();
        entry.insert(QStringLiteral("startedAt"), DataExporter::recordDate(session.startedAt));
        log.append(entry);
    }
    object.insert(QStringLiteral("practiceLog"), log);
    return object;
}

QJsonArray practicesJson(const std::vector<Habit>& habits)
{
    QJsonArray array;
    for (const Habit& habit : habits)
        array.append(practiceJson(habit));
    return array;
}

// Every key is written even when its list is empty, unlike the optional fields of a task. The
// dates arrive here already as text, formatted by makeBundle.
QJsonObject speedProfileJson(const DataExporter::SpeedProfileSnapshot& profile)
{
    QJsonObject object;
    object.insert(QStringLiteral("highLoadRatio"), json::fromDouble(profile.highLoadRatio));
    object.insert(QStringLiteral("highLoadSamples"), profile.highLoadSamples);
    object.insert(QStringLiteral("medLoadRatio"), json::fromDouble(profile.medLoadRatio));
    object.insert(QStringLiteral("medLoadSamples"), profile.medLoadSamples);
    object.insert(QStringLiteral("lowLoadRatio"), json::fromDouble(profile.lowLoadRatio));
    object.insert(QStringLiteral("lowLoadSamples"), profile.lowLoadSamples);
    object.insert(QStringLiteral("lastUpdated"), profile.lastUpdated);
    object.insert(QStringLiteral("urgencyCorrectionsPredicted"), doubleArray(profile.urgencyCorrectionsPredicted));
    object.insert(QStringLiteral("urgencyCorrectionsCorrected"), doubleArray(profile.urgencyCorrectionsCorrected));
    object.insert(QStringLiteral("recurringKeys"), QJsonArray::fromStringList(profile.recurringKeys));
    object.insert(QStringLiteral("recurringRatios"), doubleArray(profile.recurringRatios));
    object.insert(QStringLiteral("recurringSamples"), intArray(profile.recurringSamples));
    object.insert(QStringLiteral("recurringLastUpdated"), QJsonArray::fromStringList(profile.recurringLastUpdated));
    object.insert(QStringLiteral("conceptKeys"), QJsonArray::fromStringList(profile.conceptKeys));
    object.insert(QStringLiteral("conceptRatios"), doubleArray(profile.conceptRatios));
    object.insert(QStringLiteral("conceptSamples"), intArray(profile.conceptSamples));
    object.insert(QStringLiteral("conceptLastUpdated"), QJsonArray::fromStringList(profile.conceptLastUpdated));
    return object;
}

// Fields that are optional in the snapshot go through insertIfPresent and may be missing from the
// file; the others are written for every task, including empty notes and an empty history.
QJsonObject taskJson(const DataExporter::TaskSnapshot& task)
{
    QJsonObject object;
    object.insert(QStringLiteral("reminderID"), task.reminderID);
    insertIfPresent(object, "title", task.title);
    object.insert(QStringLiteral("estimatedDuration"), json::fromDouble(task.estimatedDuration));
    insertIfPresent(object, "lastActualDuration", task.lastActualDuration);
    object.insert(QStringLiteral("completionHistory"), doubleArray(task.completionHistory));
    object.insert(QStringLiteral("learningBias"), json::fromDouble(task.learningBias));
    object.insert(QStringLiteral("notes"), task.notes);
    insertIfPresent(object, "userCategory", task.userCategory);
    insertIfPresent(object, "cognitiveLoad", task.cognitiveLoad);
    insertIfPresent(object, "totalCognitiveLoad", task.totalCognitiveLoad);
    insertIfPresent(object, "personalSpeedRatio", task.personalSpeedRatio);
    insertIfPresent(object, "pressureScore", task.pressureScore);
    insertIfPresent(object, "durationSource", task.durationSource);
    object.insert(QStringLiteral("durationUserSet"), task.durationUserSet);
    return object;
}

QJsonObject preferencesJson(const DataExporter::PreferencesSnapshot& preferences)
{
    QJsonObject object;
    object.insert(QStringLiteral("chronotype"), preferences.chronotype);
    object.insert(QStringLiteral("chronotypeManuallyOverridden"), preferences.chronotypeManuallyOverridden);
    object.insert(QStringLiteral("endOfWorkHour"), json::fromDouble(preferences.endOfWorkHour));
    object.insert(QStringLiteral("weekendSchedulingEnabled"), preferences.weekendSchedulingEnabled);
    object.insert(QStringLiteral("hasCompletedOnboarding"), preferences.hasCompletedOnboarding);
    // Three states reach the file: true, false, and no key when the question was never answered.
    // insertIfPresent has no overload for a bool, hence the test in place.
    if (preferences.isStudent)
        object.insert(QStringLiteral("isStudent"), *preferences.isStudent);
    object.insert(QStringLiteral("autoDecideEveningOnOpen"), preferences.autoDecideEveningOnOpen);
    if (preferences.availability)
        object.insert(QStringLiteral("availability"), preferences.availability->toJson());
    return object;
}

}  // namespace

const platform::Logger& DataExporter::logger()
{
    // Created on the first call, so it does not depend on the order in which static objects of
    // other files are built.
    static const platform::Logger instance(QStringLiteral("DataExporter"));
    return instance;
}

QString DataExporter::timestamp(platform::Date date)
{
    // The Z in the pattern is a quoted literal that Qt copies without checking, so the conversion
    // to UTC has to come first. A moment at 09:00 in a zone one hour ahead prints as
    // 08:00:00.000Z; without toUTC it could print 09:00 and still claim UTC.
    return date.toQDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

QString DataExporter::recordDate(platform::Date date)
{
    // Milliseconds are cut off, not rounded: 08:00:00.900 prints as 08:00:00Z.
    return date.toQDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QString DataExporter::exportFileName(platform::Date now, const QTimeZone& zone)
{
    // The day is the one in the given zone, not in UTC: 23:30 UTC on 2026-03-05 gives 2026-03-06
    // one hour ahead. The C locale keeps the digits plain whatever the system language. Two
    // exports on one day propose the same name.
    const QString day = QLocale::c().toString(now.toQDateTime().toTimeZone(zone).date(), QStringLiteral("yyyy-MM-dd"));
    return QStringLiteral("Mirn-Export-%1.json").arg(day);
}

DataExporter::TaskSnapshot DataExporter::taskSnapshot(const TaskMeta& record, const std::map<QString, QString>& titles)
{
    TaskSnapshot task;
    task.reminderID = record.reminderID();
    const auto live = titles.find(task.reminderID);
    // A title in the current list wins over the one cached in the record, even when it is empty.
    // With neither, the title stays absent and taskJson leaves the key out.
    task.title = live != titles.end() ? std::optional<QString>(live->second) : record.cachedTitle();
    task.estimatedDuration = record.estimatedDuration();
    task.lastActualDuration = record.lastActualDuration();
    task.completionHistory = record.completionHistory();
    task.learningBias = record.learningBias();
    task.notes = record.notes();
    if (const auto category = record.userCategory())
        task.userCategory = toRaw(*category);
    task.cognitiveLoad = record.cognitiveLoad();
    task.totalCognitiveLoad = record.totalCognitiveLoad();
    task.personalSpeedRatio = record.personalSpeedRatio();
    task.pressureScore = record.pressureScore();
    task.durationSource = record.durationSource();
    task.durationUserSet = record.durationUserSet();
    return task;
}

DataExporter::ExportBundle DataExporter::makeBundle(const Sources& sources, platform::Date now)
{
    ExportBundle bundle;
    // Without a context both store parts keep their defaults, no profile and no tasks, and the
    // rest of the bundle is filled as usual.
    if (sources.context) {
        // A store that cannot be read gives empty parts, never a failed export.
        try {
            const auto profiles = sources.context->fetch<PersonalSpeedProfile>();
            // With no stored profile the optional stays empty and buildExport omits the key.
            // Otherwise the first one fetched is exported.
            if (!profiles.empty()) {
                const PersonalSpeedProfile& profile = *profiles.front();
                SpeedProfileSnapshot snapshot;
                snapshot.highLoadRatio = profile.highLoadRatio();
                snapshot.highLoadSamples = profile.highLoadSamples();
                snapshot.medLoadRatio = profile.medLoadRatio();
                snapshot.medLoadSamples = profile.medLoadSamples();
                snapshot.lowLoadRatio = profile.lowLoadRatio();
                snapshot.lowLoadSamples = profile.lowLoadSamples();
                snapshot.lastUpdated = timestamp(profile.lastUpdated());
                snapshot.urgencyCorrectionsPredicted = profile.urgencyCorrectionsPredicted();
                snapshot.urgencyCorrectionsCorrected = profile.urgencyCorrectionsCorrected();
                snapshot.recurringKeys = profile.recurringKeys();
                snapshot.recurringRatios = profile.recurringRatios();
                snapshot.recurringSamples = profile.recurringSamples();
                snapshot.recurringLastUpdated = timestamps(profile.recurringLastUpdated());
                snapshot.conceptKeys = profile.conceptKeys();
                snapshot.conceptRatios = profile.conceptRatios();
                snapshot.conceptSamples = profile.conceptSamples();
                snapshot.conceptLastUpdated = timestamps(profile.conceptLastUpdated());
                // Assigned only once the snapshot is complete, so an exception part way through
                // leaves no profile instead of a half-filled one.
                bundle.learnedSpeedProfile = snapshot;
            }
        } catch (const std::exception&) {
        }
        // A separate try from the profile's, so that failing to read one kind of record does not
        // cost the other.
        try {
            for (const auto& record : sources.context->fetch<TaskMeta>())
                bundle.tasks.push_back(taskSnapshot(*record, sources.titles));
        } catch (const std::exception&) {
            // Drops the tasks already copied when a later one throws, so the list is either
            // complete or empty and never silently partial.
            bundle.tasks.clear();
        }
    }
    // By title (absent as empty), then reminder identifier: code-point order after normalisation.
    const auto key = [](const TaskSnapshot& task) {
        // Normalising makes an accented letter compare equal whether stored as one character or as
        // a letter plus a combining mark. It affects the sort key only; the exported title keeps
        // its stored form.
        return task.title.value_or(QString()).normalized(QString::NormalizationForm_C);
    };
    // The order ignores language rules: "Zoo" comes before "apple" because Z (0x5A) is below a
    // (0x61), and untitled tasks come first. It therefore does not change with the system locale.
    std::stable_sort(bundle.tasks.begin(), bundle.tasks.end(), [&key](const TaskSnapshot& a, const TaskSnapshot& b) {
        const int byTitle = QString::compare(key(a), key(b), Qt::CaseSensitive);
        if (byTitle != 0)
            return byTitle < 0;
        // Reached only for equal titles. Should the identifiers match as well, the stable sort
        // keeps the order of the fetch.
        return QString::compare(a.reminderID.normalized(QString::NormalizationForm_C),
                                b.reminderID.normalized(QString::NormalizationForm_C), Qt::CaseSensitive)
               < 0;
    });

    // Oldest first; practices created at the same instant keep the order of their source, since
    // the sorts are stable. The lists sorted are the bundle's copies, so the sources stay
    // untouched.
    const auto byCreation = [](const Habit& a, const Habit& b) { return a.createdAt < b.createdAt; };
    bundle.practices.active = sources.activePractices;
    bundle.practices.archived = sources.archivedPractices;
    std::stable_sort(bundle.practices.active.begin(), bundle.practices.active.end(), byCreation);
    std::stable_sort(bundle.practices.archived.begin(), bundle.practices.archived.end(), byCreation);

    const UserPreferences& preferences = sources.preferences;
    bundle.preferences.chronotype = toRaw(preferences.chronotype);
    bundle.preferences.chronotypeManuallyOverridden = preferences.chronotypeManuallyOverridden;
    bundle.preferences.hasCompletedOnboarding = preferences.hasCompletedOnboarding;
    bundle.preferences.isStudent = preferences.isStudent;
    bundle.preferences.autoDecideEveningOnOpen = preferences.autoDecideEveningOnOpen;
    // These two are derived from the weekly hours, not from the preferences, so they agree with
    // the availability block written beside them.
    bundle.preferences.endOfWorkHour = sources.availability.endOfWorkHour(sources.calendar);
    bundle.preferences.weekendSchedulingEnabled = sources.availability.hasWeekendHours(sources.calendar);
    bundle.preferences.availability = sources.availability;

    const QVariant version = sources.info.value(QStringLiteral("CFBundleShortVersionString"));
    // The type is checked because toString would turn a missing entry into empty text and a number
    // 3 into "3"; both give "unknown" here.
    bundle.appVersion = version.typeId() == QMetaType::QString ? version.toString() : QString::fromLatin1(kUnknownVersion);
    bundle.generatedAt = timestamp(now);
    return bundle;
}

QString DataExporter::buildExport(const ExportBundle& bundle, platform::Date now)
{
    try {
        QJsonObject root;
        root.insert(QStringLiteral("formatVersion"), bundle.formatVersion);
        root.insert(QStringLiteral("appVersion"), bundle.appVersion);
        root.insert(QStringLiteral("schemaVersion"), bundle.schemaVersion);
        // Taken from the argument and not from bundle.generatedAt, so a bundle built earlier
        // carries the date of its encoding. exportUserData passes the same moment to both steps.
        root.insert(QStringLiteral("generatedAt"), timestamp(now));
        if (bundle.learnedSpeedProfile)
            root.insert(QStringLiteral("learnedSpeedProfile"), speedProfileJson(*bundle.learnedSpeedProfile));
        QJsonArray tasks;
        for (const TaskSnapshot& task : bundle.tasks)
            tasks.append(taskJson(task));
        // Written even when empty, so the key is present in every encoded bundle, whereas the
        // speed profile's key can be missing.
        root.insert(QStringLiteral("tasks"), tasks);
        QJsonObject practices;
        practices.insert(QStringLiteral("active"), practicesJson(bundle.practices.active));
        practices.insert(QStringLiteral("archived"), practicesJson(bundle.practices.archived));
        root.insert(QStringLiteral("practices"), practices);
        root.insert(QStringLiteral("preferences"), preferencesJson(bundle.preferences));
        // QJsonObject keeps its keys sorted, writes "/" as it is and every other character as UTF-8.
        return escapedDirectionControls(QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented)));
    } catch (const std::exception&) {
        logger().error("DataExporter.buildExport: JSON encoding failed");
        return QStringLiteral("{}");
    }
}

QString DataExporter::proposedPath(const QString& proposedName)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A folder that is not there would send the dialog to the working directory.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    // Only joins the folder and the name; nothing is created or checked on disk.
    return QDir(folder).filePath(proposedName);
}

std::optional<QString> DataExporter::write(const QString& path, const QString& text, platform::FileManager& files)
{
    try {
        files.writeAtomically(path, text.toUtf8());
        return std::nullopt;
    } catch (const platform::FileError& error) {
        logger().error("failed to write data export: %{public}s", error.description());
        const QString name = QFileInfo(path).fileName();
        // The system's own text for this code speaks of symbolic link levels, which would not tell
        // the person that another name solves it.
        if (error.errorNumber() == ELOOP)
            return QStringLiteral("Not saved: “%1” is a link to another file, and Mirn never writes through a link. "
                                  "Choose another name.")
                .arg(name);
        // A zero error number means there is no system error to describe, and strerror(0) would
        // report success as the reason, so the exception's own description is used. strerror
        // answers in the locale's encoding, hence fromLocal8Bit.
        const QString reason = error.errorNumber() != 0 ? QString::fromLocal8Bit(std::strerror(error.errorNumber()))
                                                        : error.description();
        // Both values go into one arg call, which fills the places in a single pass; with chained
        // calls a "%2" inside the reason would be replaced by the name.
        return QStringLiteral("Not saved: %1. Anything already at “%2” is unchanged.").arg(reason, name);
    }
}

void DataExporter::removeLeftTemporaries(const QString& path, platform::FileManager& files)
{
    const QString chosenName = QFileInfo(path).fileName();
    // Decides by the name a temporary was meant to become. Exports of other days match by prefix
    // and ending, as "Mirn-Export-2026-03-05.json" does; "notes.json" matches only if it is the
    // name chosen now.
    const auto ours = [&chosenName](const QString& target) {
        return target == chosenName
            || (target.startsWith(QLatin1String("Mirn-Export")) && target.endsWith(QLatin1String(".json")));
    };
    // The proposed folder is searched even when the person saves elsewhere, as an earlier export
    // may have been cut short there. When both are the same folder, removing duplicates leaves one
    // search.
    QStringList folders = {QFileInfo(path).absolutePath(), QFileInfo(proposedPath(chosenName)).absolutePath()};
    folders.removeDuplicates();
    for (const QString& folder : std::as_const(folders)) {
        // The try sits inside the loop so that a folder that cannot be searched does not keep the
        // other from being swept. Failures are logged and the export goes on.
        try {
            const platform::StaleTemporaries swept = files.removeStaleTemporaries(folder, ours);
            for (const QString& name : swept.removed)
                logger().notice("removed the temporary of an export cut short: %{public}s", name);
            for (const QString& name : swept.failed)
                logger().error("could not remove the temporary of an export cut short: %{public}s", name);
        } catch (const platform::FileError& error) {
            logger().error("could not look for temporaries of exports cut short: %{public}s", error.description());
        }
    }
}

DataExporter::Outcome DataExporter::exportUserData(const Actions& actions, platform::Date now)
{
    Outcome outcome;
    // The outcome starts as cancelled, so returning early here, or after a dismissed dialog,
    // reports that without further work.
    if (!actions.chooseLocation || !actions.gather)
        return outcome;
    const std::optional<QString> path = actions.chooseLocation(exportFileName(now, actions.zone));
    if (!path || path->isEmpty())
        return outcome;
    // Set before anything can fail, so a failed outcome names the path as well.
    outcome.path = *path;
    // Gathering waits until a path is chosen, so cancelling costs nothing and the data is as fresh
    // as the save. The whole text exists in memory before the disk is touched.
    const QString text = buildExport(makeBundle(actions.gather(), now), now);
    platform::FileManager& files = actions.files ? *actions.files : platform::FileManager::defaultManager();
    // Comes before the write, so this export's own temporary does not exist yet while old ones are
    // looked for.
    removeLeftTemporaries(*path, files);
    if (const std::optional<QString> failure = write(*path, text, files)) {
        outcome.status = Outcome::Status::failed;
        outcome.message = *failure;
        return outcome;
    }
    outcome.status = Outcome::Status::saved;
    const QFileInfo saved(*path);
    QString folder = QDir::toNativeSeparators(saved.absolutePath());
    const QString home = QDir::homePath();
    // The slash in the test keeps a sibling folder out: with home /home/u, "/home/u/Documents"
    // becomes "~/Documents", while "/home/u2" stays whole instead of turning into "~2".
    if (folder == home || folder.startsWith(home + QLatin1Char('/')))
        folder.replace(0, home.size(), QStringLiteral("~"));
    outcome.message = QStringLiteral("Saved “%1” in %2.").arg(saved.fileName(), folder);
    // Runs only after a successful write, and is optional: without it the file is saved all the
    // same.
    if (actions.reveal)
        actions.reveal(*path);
    return outcome;
}

}  // namespace mirn
