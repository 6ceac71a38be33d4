#pragma once

#include "model/Habit.h"
#include "model/UserPreferences.h"
#include "model/WeeklyAvailability.h"
#include "platform/Calendar.h"
#include "platform/Date.h"
#include "platform/Logger.h"

#include <QString>
#include <QTimeZone>
#include <QVariantMap>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace mirn::platform {
class FileManager;
class ModelContext;
}

namespace mirn {

class TaskMeta;

// One JSON file of what the planner keeps and has learned about the person beside their tasks and
// calendars: the record kept for every task, the learned speed profile, the practices with their
// sessions, and the main preferences with the weekly hours. Nothing reads it back.
class DataExporter {
public:
    DataExporter() = delete;

    static constexpr int kFormatVersion = 1;
    static constexpr const char* kSchemaVersion = "V6";
    static constexpr const char* kSavePanelTitle = "Export My Data";
    static constexpr const char* kUnknownVersion = "unknown";

    struct SpeedProfileSnapshot {
        double highLoadRatio = 0;
        qint64 highLoadSamples = 0;
        double medLoadRatio = 0;
        qint64 medLoadSamples = 0;
        double lowLoadRatio = 0;
        qint64 lowLoadSamples = 0;
        QString lastUpdated;
        std::vector<double> urgencyCorrectionsPredicted;
        std::vector<double> urgencyCorrectionsCorrected;
        QStringList recurringKeys;
        std::vector<double> recurringRatios;
        std::vector<qint64> recurringSamples;
        QStringList recurringLastUpdated;
        QStringList conceptKeys;
        std::vector<double> conceptRatios;
        std::vector<qint64> conceptSamples;
        QStringList conceptLastUpdated;
        bool operator==(const SpeedProfileSnapshot&) const = default;
    };

    struct TaskSnapshot {
        QString reminderID;
        std::optional<QString> title;
        double estimatedDuration = 0;
        std::optional<double> lastActualDuration;
        std::vector<double> completionHistory;
        double learningBias = 0;
        QString notes;
        std::optional<QString> userCategory;
        std::optional<double> cognitiveLoad;
        std::optional<double> totalCognitiveLoad;
        std::optional<double> personalSpeedRatio;
        std::optional<double> pressureScore;
        std::optional<QString> durationSource;
        bool durationUserSet = false;
        bool operator==(const TaskSnapshot&) const = default;
    };

    struct PracticesSnapshot {
        std::vector<Habit> active;
        std::vector<Habit> archived;
        bool operator==(const PracticesSnapshot&) const = default;
    };

    struct PreferencesSnapshot {
        QString chronotype;
        bool chronotypeManuallyOverridden = false;
        double endOfWorkHour = 0;
        bool weekendSchedulingEnabled = false;
        bool hasCompletedOnboarding = false;
        std::optional<bool> isStudent;
        bool autoDecideEveningOnOpen = true;
        std::optional<WeeklyAvailability> availability;
        bool operator==(const PreferencesSnapshot&) const = default;
    };

    struct ExportBundle {
        int formatVersion = kFormatVersion;
        QString appVersion;
        QString schemaVersion = QString::fromLatin1(kSchemaVersion);
        QString generatedAt;
        std::optional<SpeedProfileSnapshot> learnedSpeedProfile;
        std::vector<TaskSnapshot> tasks;
        PracticesSnapshot practices;
        PreferencesSnapshot preferences;
        bool operator==(const ExportBundle&) const = default;
    };

    // Where the gathering reads from, taken at the moment of saving.
    struct Sources {
        // The object store's main context; none gives no tasks and no speed profile.
        platform::ModelContext* context = nullptr;
        // The task list's reminder titles by reminder identifier.
        std::map<QString, QString> titles;
        std::vector<Habit> activePractices;
        std::vector<Habit> archivedPractices;
        UserPreferences preferences;
        // The weekly hours in force (stored, else derived from the waking hours).
        WeeklyAvailability availability;
        platform::Calendar calendar;
        // The bundle's info dictionary, for "CFBundleShortVersionString".
        QVariantMap info;
    };

    static ExportBundle makeBundle(const Sources& sources, platform::Date now);
    static TaskSnapshot taskSnapshot(const TaskMeta& record, const std::map<QString, QString>& titles);
    // Pretty-printed JSON with sorted keys and `generatedAt` set from `now`; "{}" (logged) when a
    // value cannot be encoded.
    static QString buildExport(const ExportBundle& bundle, platform::Date now);
    // "Mirn-Export-yyyy-MM-dd.json" in the zone.
    static QString exportFileName(platform::Date now, const QTimeZone& zone);
    // Where the save dialog starts: the name in the person's documents folder, or in their home when
    // there is none (never the process's working directory).
    static QString proposedPath(const QString& proposedName);
    // UTC internet date-time with milliseconds ("2026-03-05T08:00:00.000Z").
    static QString timestamp(platform::Date date);
    // The same with whole seconds, for the dates inside practices.
    static QString recordDate(platform::Date date);

    // What became of one export, for the screen to say.
    struct Outcome {
        enum class Status { cancelled, saved, failed };
        Status status = Status::cancelled;
        QString path;
        // The sentence to show: where the file went, or why nothing was saved.
        QString message;
        explicit operator bool() const { return status == Status::saved; }
    };

    // The action: asks where to save (nothing happens when the person cancels), gathers, encodes,
    // writes atomically and reveals the file. A failed write is logged and said in the outcome;
    // whatever stood at the chosen name stays as it was.
    struct Actions {
        std::function<std::optional<QString>(const QString& proposedName)> chooseLocation;
        std::function<Sources()> gather;
        std::function<void(const QString& path)> reveal;
        QTimeZone zone = QTimeZone::systemTimeZone();
        // Where the file is written; none is the process's own.
        platform::FileManager* files = nullptr;
    };
    static Outcome exportUserData(const Actions& actions, platform::Date now);

    // Writes the text in UTF-8 through a synced temporary renamed over the path, never through a link
    // at the path; logs and answers why on failure, none on success.
    static std::optional<QString> write(const QString& path, const QString& text,
                                        platform::FileManager& files);

    // Removes what an export cut short left (the temporary beside the chosen file, or beside an
    // export of the proposed name in the proposed folder), once it is a minute old; nothing else.
    static void removeLeftTemporaries(const QString& path, platform::FileManager& files);

    static const platform::Logger& logger();
};

}  // namespace mirn
