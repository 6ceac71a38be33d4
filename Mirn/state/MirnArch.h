#pragma once

#include "calendar/CalendarManager.h"
#include "focus/FocusClock.h"
#include "focus/FocusTimerSession.h"
#include "letters/LetterFacts.h"
#include "model/DateInterval.h"
#include "model/FoundationModelStatus.h"
#include "model/Habit.h"
#include "model/ReminderListState.h"
#include "model/ScheduledBlock.h"
#include "model/SchedulingPreferencesSnapshot.h"
#include "model/UserPreferences.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/DefaultsStore.h"
#include "platform/EventStoreItems.h"
#include "platform/Logger.h"
#include "platform/ModelContext.h"
#include "platform/NotificationCenter.h"
#include "platform/RawEnum.h"
#include "platform/Timing.h"
#include "practices/CultivationPacer.h"
#include "rhythm/SpeedHint.h"
#include "reading/BackgroundTaskClassifier.h"
#include "reading/CognitiveClassifier.h"
#include "reading/TaskAnchor.h"
#include "reading/VectorProjection.h"
#include "scheduling/DragAdvisory.h"
#include "scheduling/IntraDayReplanEngine.h"
#include "scheduling/ReplanTrigger.h"
#include "scheduling/SchedulingEngine.h"
#include "scheduling/SurprisingDecision.h"
#include "scheduling/UnifiedTask.h"
#include "scheduling/WeeklyPacingEngine.h"
#include "scheduling/WindowComposer.h"
#include "state/EveningCommitDue.h"
#include "state/HistoryEntry.h"
#include "state/OfferRecords.h"
#include "state/ScheduleAnimationEvent.h"
#include "state/ScheduleRecords.h"
#include "state/TaskChange.h"
#include "state/UnsavedChanges.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <QUuid>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mirn {

namespace platform {
class SessionEvents;
class StoreError;
}  // namespace platform

class EnergyProfileManager;
class FatigueTracker;
struct ExternalChangeJudgement;
struct TaskChangeFacts;
struct RecurrenceKind;
class PersonalSpeedProfile;
class TaskMeta;
class WeeklyGoal;
struct DayPlacementRequest;
class HabitStore;
struct CultivationJob;
struct DayPlanJob;
struct DayPlanResult;
struct WindowCompositionJob;
struct WindowCompositionResult;
struct GoalProgress;
struct RemedyProposal;
struct DragPushRequest;
struct DragPushOutcome;
class LetterboxStore;
struct LearnedLoadModel;
struct LearnedDurationModel;
struct TaskParseResult;
class NotificationScheduler;
struct TimerEvent;
struct LoggedSessionSpan;

// The application's activation, resignation and termination, as the state object hears them.
// `forApplication` follows the running Qt application; tests emit the signals themselves.
class ApplicationLifecycleEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Follows QGuiApplication's state and QCoreApplication::aboutToQuit; owned by `parent`.
    static ApplicationLifecycleEvents* forApplication(QObject* parent);

Q_SIGNALS:
    void didBecomeActive();
    void willResignActive();
    // Delivered synchronously while the application is about to quit.
    void willTerminate();
};

// The variants of a plan offered to the screens.
enum class ScheduleSpecies { frontLoader, flowMax, balanced };

template <>
struct RawValues<ScheduleSpecies> {
    static constexpr std::pair<ScheduleSpecies, std::string_view> table[] = {
        {ScheduleSpecies::frontLoader, "Front-Loader"},
        {ScheduleSpecies::flowMax, "Flow-Max"},
        {ScheduleSpecies::balanced, "Balanced"},
    };
};

// The one shared state object and controller of the program. Every screen holds the same instance,
// reads its published properties (getter, setter that emits only on change, `…Changed` signal;
// `objectWillChange` goes out before any of them changes) and calls its operations; the engines and
// services of the other subsystems are reached through it. Its operations live in files by topic
// beside this one (MirnArch+<Topic>.cpp). Main thread only; an operation that the program waits for
// takes a `done` continuation that runs once, on the main thread, when it is over.
class MirnArch final : public QObject {
    Q_OBJECT
public:
    using DragSchedulePreview = mirn::DragSchedulePreview;
    using CompletionPullOffer = mirn::CompletionPullOffer;
    using DueTodayDragOffer = mirn::DueTodayDragOffer;
    using TimerAlert = mirn::TimerAlert;
    using PushedByDrag = mirn::PushedByDrag;
    using MoveUndoState = mirn::MoveUndoState;
    using WindowPlanningFacts = mirn::WindowPlanningFacts;
    using ReplanLetterRecord = mirn::ReplanLetterRecord;
    using HistoryEntry = mirn::HistoryEntry;

    // What the state object reaches outside itself. `live()` gives the program's own; tests give a
    // manual clock, in-memory stores and a store of their own.
    struct Services {
        platform::Clock* clock = nullptr;
        std::function<platform::Calendar()> calendar;  // the current calendar, asked each time
        platform::DefaultsStore* defaults = nullptr;
        platform::NotificationCenter* notifications = nullptr;
        CalendarManager* calendarManager = nullptr;
        LaunchAccessRequesting* launchAccessRequester = nullptr;  // the calendar manager when none
        FatigueTracker* fatigueTracker = nullptr;
        EnergyProfileManager* energyProfile = nullptr;
        std::shared_ptr<const VectorProjection> vectorizer;
        // The person's current preferences (the preferences manager's published value in the program).
        std::function<UserPreferences()> preferences;
        // Starts the composition step of a window plan (its read of the window's events off the main
        // thread and the composition after it); none starts it at once, as the program does. Tests
        // hold the step to keep a regeneration pass in flight.
        std::function<void(std::function<void()> composition)> compositionRunner;
        // Runs a window composition job, which reads only its own copies of the state, on a worker
        // thread (the program's worker threads in `live()`); none runs it at once on the calling thread.
        // The result comes back to the main thread.
        std::function<void(std::function<void()> job)> compositionWorker;
        // Starts a share of the records of a large import's first-seen tasks (made and classified from
        // their text, in no context) on a worker thread; several may run at once (the program's thread
        // pool in `live()`). None makes every record on the main thread, in slices.
        std::function<void(std::function<void()> share)> firstSightWorker;
        // Crash-capture breadcrumbs; nothing is recorded when none.
        std::function<void(const QString& message, platform::Date moment)> recordBreadcrumb;
        // Marks the session as ended cleanly (crash capture); nothing when none.
        std::function<void()> markCleanExit;
        // Whether the on-device language model can be used; the platform's answer when none.
        std::function<FoundationModelStatus()> foundationModelStatus;
        // The load of a practice title for the cultivation pacer; the default load classifier when none.
        std::function<double(const QString& title)> practiceLoad;

        // The shared services of the process (its clock, calendar, defaults, notification center,
        // calendar manager, fatigue tracker, energy profile, keyword classifier and crash capture).
        static Services live();
    };

    static constexpr const char* kWriteFailureMessage = "Couldn't sync that change. It's still here. Try again in a moment.";
    // The write-failure toast for a failed reminder write: its cause where the folder refused the write for
    // good (read-only, full), where trying again in a moment would not help; else `kWriteFailureMessage`.
    static QString reminderWriteFailureMessage(const platform::EventStoreError& error);
    static constexpr const char* kPracticeWriteFailureMessage = "Could not save that practice. Try again.";
    // %1: why the store refused them; %2: what would let them be written; for changes held aside for the
    // next launch.
    static constexpr const char* kPreferencesNotSavedMessage =
        "Mirn couldn't save your changes (%1). They stay here while Mirn is open and are saved as soon as %2.";
    // %1: why the store refused them; for changes that nothing keeps past the session.
    static constexpr const char* kChangesLostAtQuitMessage =
        "Mirn couldn't save your changes (%1). They stay here while Mirn is open, but they're lost if Mirn quits "
        "before they're saved.";
    // %1: why the preferences file (which also keeps the sealed plans) could not be written; %2: what
    // would let it be written.
    static constexpr const char* kPreferencesHeldInMemoryMessage =
        "Mirn couldn't save your changes (%1). They stay here while Mirn is open and are saved as soon as %2; if "
        "Mirn quits before then, they're lost.";
    static constexpr const char* kPreferencesSavedAgainMessage = "Your changes are saved again.";
    static constexpr const char* kFocusCalendarNotWrittenMessage =
        "Your plan couldn't be written to the Mirn calendar. It's kept here and written again shortly.";
    static constexpr const char* kFocusCalendarWrittenAgainMessage = "Your plan is in the Mirn calendar again.";
    static constexpr platform::TimeInterval kWriteFailureToastSeconds = 5.0;
    static constexpr const char* kDragAdvisoryKey = "mirn.dragAdvisory";
    static constexpr const char* kDragAdvisoryLifecycleKey = "mirn.dragAdvisoryLifecycle";
    static constexpr const char* kWeekendSchedulingEnabledKey = "weekendSchedulingEnabled";
    static constexpr const char* kWorkAheadEnabledKey = "workAheadEnabled";
    // The spacing of regeneration runs, from the end of one to the start of the next.
    static constexpr platform::TimeInterval kRegenerationSpacing = 1.5;
    // A sitting shorter than this (an accidental start and finish) teaches nothing about durations.
    static constexpr double kShortestLearnedSeconds = 60.0;
    static constexpr int kRegenerationWindowDays = 14;

    // Every missing service is taken from `Services::live()`.
    explicit MirnArch(Services services, QObject* parent = nullptr);
    ~MirnArch() override;

    // The one instance of the process: the one installed by the composition root, else one created
    // on first use with the live services. Never released.
    static MirnArch& shared();
    // Installs the instance `shared()` gives (before its first use); the caller keeps it alive.
    static void setShared(MirnArch* instance);

    const Services& services() const { return services_; }
    platform::Clock& clock() const { return *services_.clock; }
    platform::Calendar calendar() const { return services_.calendar(); }
    platform::DefaultsStore& defaults() const { return *services_.defaults; }
    CalendarManager& calendarManager() const { return *services_.calendarManager; }
    LaunchAccessRequesting& launchAccessRequester() const { return *services_.launchAccessRequester; }
    const VectorProjection& vectorizer() const { return *services_.vectorizer; }
    FatigueTracker& fatigueTracker() const { return *services_.fatigueTracker; }
    UserPreferences preferences() const { return services_.preferences(); }
    // The scheduling view of the current preferences at the present moment.
    SchedulingPreferencesSnapshot schedulingPreferences() const;

    // Category "Scheduling": regeneration, planning, seals, drags, replans.
    static const platform::Logger& schedulingLogger();
    // Category "Permissions".
    static const platform::Logger& permissionsLogger();
    // Category "Tasks".
    static const platform::Logger& tasksLogger();

    // ---- Engines and services held by the state object

    const std::shared_ptr<SchedulingEngine>& schedulingEngine() const { return schedulingEngine_; }
    const WeeklyPacingEngine& weeklyEngine() const { return weeklyEngine_; }
    IntraDayReplanEngine& replanEngine() const { return *replanEngine_; }
    FocusClock& focusClock() const { return *focusClock_; }
    // Built on first read with the configuration of the central state, the same value afterwards.
    const CultivationPacer& cultivationPacer();
    // The process's one client of the on-device language model, made on first read and kept: the inert
    // one under a test host, else the model client over the platform's model (which on this platform
    // reports itself unavailable, so every request answers nothing).
    BackgroundTaskClassifier& foundationClassifier();
    // The main model context of the object store, handed over by the launch bootstrap; none before.
    platform::ModelContext* modelContext() const { return modelContext_; }
    void setModelContext(platform::ModelContext* context) { modelContext_ = context; }

    // ---- Learning from finished work (MirnArch+Learning.cpp)

    // The store's speed profile: the first one fetched, else a new one inserted and saved; none
    // without a model context.
    std::shared_ptr<PersonalSpeedProfile> ensurePersonalSpeedProfile();
    // Teaches the profile a finished task's actual seconds against its estimate, then saves. With key
    // learning the title and its first keyword learn as well as the load band.
    void learnDurationFromCompletion(const platform::Reminder& reminder, TaskMeta& meta, bool learnKeys, double actualSeconds);
    // The minutes shown for a task and the hint when its history corrected them.
    SpeedHint speedHint(const QString& title, const TaskMeta* meta);
    // Sets the task's load; a load the person set is also learned for the title. Does not save.
    void setTaskLoad(double load, bool inferred, TaskMeta& meta, const std::optional<QString>& title);

    // ---- Published properties

    // Task list
    const std::vector<UnifiedTask>& unifiedTasks() const { return unifiedTasks_; }
    void setUnifiedTasks(const std::vector<UnifiedTask>& value);
    // Adds a task the list does not hold yet.
    void appendUnifiedTask(const UnifiedTask& task);
    // The plan
    const std::vector<ScheduledBlockRef>& ghostBlocks() const { return ghostBlocks_; }
    void setGhostBlocks(const std::vector<ScheduledBlockRef>& value);
    int scheduleRevision() const { return scheduleRevision_; }
    void setScheduleRevision(int value);
    const std::optional<ScheduleAnimationEvent>& scheduleAnimationEvent() const { return scheduleAnimationEvent_; }
    void setScheduleAnimationEvent(const std::optional<ScheduleAnimationEvent>& value);
    platform::Date calendarDayKey() const { return calendarDayKey_; }
    void setCalendarDayKey(platform::Date value);
    const std::map<ScheduleSpecies, std::vector<ScheduledBlockRef>>& geneticResults() const { return geneticResults_; }
    void setGeneticResults(const std::map<ScheduleSpecies, std::vector<ScheduledBlockRef>>& value);
    // Sealed days, locks, set-asides and the week plan
    const std::set<QString>& mustDoTaskIDs() const { return mustDoTaskIDs_; }
    void setMustDoTaskIDs(const std::set<QString>& value);
    const std::set<QString>& lockedInForTomorrow() const { return lockedInForTomorrow_; }
    void setLockedInForTomorrow(const std::set<QString>& value);
    const std::set<QString>& setAsideForTomorrow() const { return setAsideForTomorrow_; }
    void setSetAsideForTomorrow(const std::set<QString>& value);
    const std::map<platform::Date, std::vector<QString>>& kanbanWeekPlan() const { return kanbanWeekPlan_; }
    void setKanbanWeekPlan(const std::map<platform::Date, std::vector<QString>>& value);
    const std::optional<platform::Date>& calledItADayDate() const { return calledItADayDate_; }
    void setCalledItADayDate(const std::optional<platform::Date>& value);
    const std::optional<platform::Date>& ritualDuskHandledDate() const { return ritualDuskHandledDate_; }
    void setRitualDuskHandledDate(const std::optional<platform::Date>& value);
    // Window planning results and planning switches
    const std::vector<QString>& lastUnplacedTaskIDs() const { return lastUnplacedTaskIDs_; }
    void setLastUnplacedTaskIDs(const std::vector<QString>& value);
    const std::optional<bool>& weekendOverrideForCurrentWeek() const { return weekendOverrideForCurrentWeek_; }
    void setWeekendOverrideForCurrentWeek(const std::optional<bool>& value);
    // Week drag
    bool weekViewIsVisible() const { return weekViewIsVisible_; }
    void setWeekViewIsVisible(bool value);
    const std::optional<DragAdvisoryDecision>& dragAdvisory() const { return dragAdvisory_; }
    void setDragAdvisory(const std::optional<DragAdvisoryDecision>& value);
    const std::optional<DragAdvisoryLifecycle>& dragAdvisoryLifecycle() const { return dragAdvisoryLifecycle_; }
    void setDragAdvisoryLifecycle(const std::optional<DragAdvisoryLifecycle>& value);
    bool showMoveUndoToast() const { return showMoveUndoToast_; }
    void setShowMoveUndoToast(bool value);
    const std::optional<QString>& undoMovedTaskID() const { return undoMovedTaskID_; }
    void setUndoMovedTaskID(const std::optional<QString>& value);
    const std::optional<DueTodayDragOffer>& dueTodayDragOffer() const { return dueTodayDragOffer_; }
    void setDueTodayDragOffer(const std::optional<DueTodayDragOffer>& value);
    // Launch
    bool hasCompletedFirstLoad() const { return hasCompletedFirstLoad_; }
    void setHasCompletedFirstLoad(bool value);
    // Task fetch, capture and classification
    const std::optional<QString>& lastError() const { return lastError_; }
    void setLastError(const std::optional<QString>& value);
    const std::set<QString>& refiningTaskIDs() const { return refiningTaskIDs_; }
    void setRefiningTaskIDs(const std::set<QString>& value);
    // Replanning during the day
    bool isSettling() const { return isSettling_; }
    void setIsSettling(bool value);
    const std::optional<QString>& settlingConsideredTaskID() const { return settlingConsideredTaskID_; }
    void setSettlingConsideredTaskID(const std::optional<QString>& value);
    const std::optional<platform::Date>& settlingConsideredOccurrence() const { return settlingConsideredOccurrence_; }
    void setSettlingConsideredOccurrence(const std::optional<platform::Date>& value);
    bool settlingPreviewAllBlocks() const { return settlingPreviewAllBlocks_; }
    void setSettlingPreviewAllBlocks(bool value);
    const std::optional<CompletionPullOffer>& completionPullOffer() const { return completionPullOffer_; }
    void setCompletionPullOffer(const std::optional<CompletionPullOffer>& value);
    bool isReplanning() const { return isReplanning_; }
    void setIsReplanning(bool value);
    const std::set<QString>& affectedReplanTaskIDs() const { return affectedReplanTaskIDs_; }
    void setAffectedReplanTaskIDs(const std::set<QString>& value);
    int replanCount() const { return replanCount_; }
    void setReplanCount(int value);
    const std::vector<SurprisingDecision>& recentSurprisingDecisions() const { return recentSurprisingDecisions_; }
    void setRecentSurprisingDecisions(const std::vector<SurprisingDecision>& value);
    // Navigation requests
    bool showQuickAdd() const { return showQuickAdd_; }
    void setShowQuickAdd(bool value);
    bool navigateToNowRequested() const { return navigateToNowRequested_; }
    void setNavigateToNowRequested(bool value);
    bool navigateToCalendarRequested() const { return navigateToCalendarRequested_; }
    void setNavigateToCalendarRequested(bool value);
    // Focus timer
    const ScheduledBlockRef& activeTimerBlock() const { return activeTimerBlock_; }
    void setActiveTimerBlock(const ScheduledBlockRef& value);
    const std::optional<platform::Date>& timerStartTime() const { return timerStartTime_; }
    void setTimerStartTime(const std::optional<platform::Date>& value);
    bool isTimerPaused() const { return isTimerPaused_; }
    void setIsTimerPaused(bool value);
    TimerPauseReason timerPauseReason() const { return timerPauseReason_; }
    void setTimerPauseReason(TimerPauseReason value);
    const std::optional<Habit>& activePracticeHabit() const { return activePracticeHabit_; }
    void setActivePracticeHabit(const std::optional<Habit>& value);
    bool pendingTimerResumePrompt() const { return pendingTimerResumePrompt_; }
    void setPendingTimerResumePrompt(bool value);
    bool stillOnTaskCheckIn() const { return stillOnTaskCheckIn_; }
    void setStillOnTaskCheckIn(bool value);
    const std::optional<TimerAlert>& showTimerAlert() const { return showTimerAlert_; }
    void setShowTimerAlert(const std::optional<TimerAlert>& value);
    // Completion, history and undo
    const std::optional<QString>& intentionAffirmationText() const { return intentionAffirmationText_; }
    void setIntentionAffirmationText(const std::optional<QString>& value);
    bool showUndoToast() const { return showUndoToast_; }
    void setShowUndoToast(bool value);
    const std::optional<QString>& undoDeletedTaskID() const { return undoDeletedTaskID_; }
    void setUndoDeletedTaskID(const std::optional<QString>& value);
    const std::vector<HistoryEntry>& completedHistory() const { return completedHistory_; }
    void setCompletedHistory(const std::vector<HistoryEntry>& value);
    const std::vector<ScheduledBlockRef>& completedTodayBlocks() const { return completedTodayBlocks_; }
    void setCompletedTodayBlocks(const std::vector<ScheduledBlockRef>& value);
    const std::vector<HistoryEntry>& deletedHistory() const { return deletedHistory_; }
    void setDeletedHistory(const std::vector<HistoryEntry>& value);
    // Write-failure toast
    bool showEventKitWriteFailedToast() const { return showEventKitWriteFailedToast_; }
    void setShowEventKitWriteFailedToast(bool value);
    const QString& writeFailureToastMessage() const { return writeFailureToastMessage_; }
    void setWriteFailureToastMessage(const QString& value);
    bool writeFailureToastWraps() const { return writeFailureToastWraps_; }
    void setWriteFailureToastWraps(bool value);
    // The toast tells of changes not saved yet: it stays until something is saved or the person
    // dismisses it.
    bool writeFailureToastStays() const { return writeFailureToastStays_; }
    void setWriteFailureToastStays(bool value);

    // Stored in the defaults store under "weekendSchedulingEnabled" and "workAheadEnabled", true when
    // nothing is stored.
    bool weekendSchedulingEnabled() const;
    void setWeekendSchedulingEnabled(bool value);
    bool workAheadEnabled() const;
    void setWorkAheadEnabled(bool value);

    // ---- Stored state that is not published (kept by the topics named in their files)

    // Marker-chip cache of the task lists; emptied on every change announcement.
    std::optional<std::map<platform::Date, std::vector<ReminderMarkerSupport::DayChip>>> markerChipIndexCache;
    std::set<QString> markerChipIndexListIDs;
    std::optional<platform::Calendar> markerChipIndexCalendar;

    // The day index of `ghostBlocks`.
    std::optional<std::map<platform::Date, std::vector<ScheduledBlockRef>>> ghostDayIndexCache;
    quint64 ghostDayIndexGeneration = 0;
    std::vector<platform::Date> ghostDayIndexTimeStamp;
    std::optional<platform::Calendar> ghostDayIndexCalendar;

    std::vector<ScheduledBlockRef> lastPresentedSchedule;
    platform::Date lastScheduleRefresh = platform::Date::distantPast();
    std::optional<platform::Date> lastKnownDayKey;
    QTimeZone lastKnownTimeZone;

    static constexpr const char* sealedSchedulesKey = "mirn.sealedSchedules.v3";
    static constexpr const char* sealedSchedulesWriterKey = "mirn.sealedSchedules.v3.writer";
    static constexpr const char* sealedSchedulesZoneKey = "mirn.sealedSchedules.v3.zone";
    std::map<platform::Date, std::vector<ScheduledBlockRef>> sealedSchedules;
    // The zone each day was sealed in, where a build before this one kept it (day key → zone id): read
    // at launch, then removed.
    static constexpr const char* sealedSchedulesDayZonesKey = "mirn.sealedSchedules.v3.dayZones";
    // A day sealed by another zone's hours keeps its open work that may still move, each task with its
    // minutes, at the same wall-clock times of the same date here (the person's hours are wall-clock
    // hours), after what stands at its instant where the two meet. What happened or is under way, and
    // what stands at its instant, keeps its moment.
    void relayWorkSealedElsewhere(std::vector<ScheduledBlockRef>& blocks, const QTimeZone& sealedIn) const;
    std::set<QString> tasksAddedByHandForTomorrow;
    std::optional<platform::Date> tasksAddedByHandDay;
    std::map<QString, std::set<QString>> setAsideByDay;  // day key → task identifiers
    std::map<QString, std::set<QString>> lockedByDay;    // day key → task identifiers
    static constexpr const char* kanbanPlanKey = "mirn.kanban.plan.v1";
    static constexpr const char* kanbanWeekStartKey = "mirn.kanban.weekStart.v1";
    static constexpr const char* kanbanZoneKey = "mirn.kanban.zone.v1";

    QString lastReplanConservationSummary;
    std::vector<QString> lastWindowShortfallIDs;
    std::vector<QString> dueTodayCeilingSkippedIDs;
    std::optional<std::vector<QString>> todayEdgeDeferredSnapshot;
    std::optional<WindowPlanningFacts> lastWindowPlanningFacts;
    std::map<QString, double> bannedArrivalSecondsByTask;

    QString calendarVisitID;  // one per process run
    std::function<void(const QString& taskID, platform::Date fromDay, platform::Date fromStart, platform::Date toDay,
                       platform::Date toStart)>
        putBackTravelHandler;
    std::optional<MoveUndoState> moveUndoState;
    int moveUndoGeneration = 0;
    // The lock the carry in progress lifted: the commit's undo record holds it as the lock before the move.
    std::optional<SuspendedLock> suspendedLock;
    std::optional<QString> pendingUserDragTaskID;

    // Regeneration driver and launch.
    bool didStartLaunchScheduleBootstrap = false;
    bool regenInFlight = false;
    bool regenTrailingPending = false;
    std::optional<platform::Date> lastRegenCompletion;
    int scheduleEditEpoch = 0;
    int regenStartEpoch = 0;
    bool regenPerformInProgress = false;
    bool regenHasCommitted = false;
    // Counts the assignments of the task list; the pass under way and the last committed pass note the
    // count they composed from, so a follow-up can tell whether a plan already holds a task list.
    quint64 unifiedTasksRevision = 0;
    quint64 passTasksRevision = 0;
    quint64 committedTasksRevision = 0;
    // The calendar and reminder access those passes composed with (see `accessMask`), -1 for none.
    int passAccessMask = -1;
    int committedAccessMask = -1;
    // Counts the changes of what the tasks say: the list's content, or a task's record edited in place.
    // A pass notes the count its composition read; its plan is not taken once the count has moved.
    quint64 taskEditSerial = 0;
    quint64 passTaskEditSerial = 0;
    // Wait for the end of the run of passes under way (a plan asked for meanwhile is its plan).
    std::vector<std::function<void()>> regenRunWaiters;
    // Counts requests for a new plan; a composition whose count changed while it ran is dropped.
    quint64 compositionRequestSerial = 0;
    // The composition that just finished was dropped (a newer request, or quitting).
    bool lastCompositionDropped = false;
    // Tells the composition on the worker to stop; a new flag for each composition.
    std::shared_ptr<std::atomic<bool>> compositionAbandon_;
    bool compositionsStopped_ = false;
    // The change passes waiting for the worker's judgement, by serial.
    std::map<quint64, std::function<void(const ExternalChangeJudgement&)>> storeChangeJudgementsAwaited_;
    quint64 storeChangeJudgementSerial_ = 0;
    // The tasks as the last change pass left them (or as first listed), moved on by every write of the
    // program's own since: the next pass compares with these, so that another program's edit a list
    // read took in between (a capture's, an edit's) is still judged as that program's edit, and what
    // the program wrote itself is never judged as another's. None until the list is first read.
    std::shared_ptr<std::vector<TaskChangeFacts>> storeChangeBaseline_;
    QMetaObject::Connection storeChangeBaselineWatch_;
    // The lists the change passes under way compare with, while their reads of the task list run.
    std::vector<std::weak_ptr<std::vector<TaskChangeFacts>>> storeChangePassesReading_;
    // Tells the day plans on the worker to stop (quitting).
    std::shared_ptr<std::atomic<bool>> dayPlansAbandon_;

    // Task fetch, capture, classification and re-pouring.
    bool fetchTasksInFlight = false;
    bool fetchTasksTrailingPending = false;
    // The read under way was made with reminder access.
    bool fetchTasksReadAuthorized = false;
    std::vector<std::function<void()>> fetchTasksWaiters;
    std::optional<QString> lastCreatedTaskID;
    // Hashed: a first import numbers tens of thousands of tasks at once.
    std::unordered_map<QString, int> refineGeneration;
    // Typed tasks the quick placement found no room for, with the list revision their pass started from
    // at the capture: a follow-up with the record unchanged would only compose that plan again.
    std::unordered_map<QString, quint64> capturePassRevision;
    std::optional<platform::Date> dailyLetterAttemptDay;
    bool loadSweepInFlight = false;
    bool loadSweepConverged = false;
    std::optional<bool> lastSeenModelAvailability;
    bool hasQueuedFirstLoadSweep = false;
    struct PendingSpreadCheck {
        std::map<platform::Date, double> before;
        double todaySeconds = 0.0;
    };
    std::map<QString, PendingSpreadCheck> pendingSpreadChecks;
    std::map<QString, int> repouringTaskEpochs;

    // Mirror into the program's own calendar.
    std::optional<platform::Clock::TimerId> focusCalendarSyncTask;
    std::set<platform::Date> pendingFocusCalendarSyncDays;
    QMetaObject::Connection calendarChangeObserver;

    // Replanning during the day.
    std::optional<platform::Clock::TimerId> staleRescheduleTimer;
    std::set<QString> lapsedAndRescheduledTaskIDs;
    std::optional<platform::Clock::TimerId> lapsedBlockTimer;
    std::map<QString, double> lastGridOverAllocationSeconds;
    std::set<QString> rejectedSessionIDs;
    int completionPullOfferGeneration = 0;
    std::optional<platform::Clock::TimerId> settlingBeatTask;
    std::vector<ScheduledBlockRef> preReplanSnapshot;
    ReplanLetterRecord noRoomLettersWrittenByThisReplan;
    std::optional<QString> lastNewTaskReplanID;
    std::optional<platform::Date> lastNewTaskReplanAt;
    std::set<QString> newTaskReplanTrailingPending;

    // Focus timer.
    std::optional<FocusTimerSession> focusSession;
    std::optional<FocusTimerSession> practiceFocusSession;
    double idleCheckInThresholdSeconds = 900.0;
    std::optional<platform::Date> pendingIdleStart;
    bool screenIsLocked = false;
    std::optional<platform::Clock::TimerId> idlePollCancellable;
    std::optional<platform::Clock::TimerId> timerCancellable;
    bool hasShownGentleReminder = false;
    bool hasShownFirmReminder = false;
    static constexpr const char* timerProgressKey = "mirn.timerProgress";
    static constexpr const char* focusSnapshotKey = "mirn.focusSnapshot";
    bool didAttemptFocusRestore = false;

    // Completion, history and undo.
    ScheduledBlockRef deletedBlock;
    static constexpr const char* completedHistoryKey = "mirnCompletedHistory";
    static constexpr const char* deletedHistoryKey = "mirnDeletedHistory";

    int writeFailureToastGeneration = 0;

    // ---- Write-failure toast (MirnArch.cpp)

    // Shows the toast with its text and hides it 5 s later, unless a newer toast came meanwhile.
    void showWriteFailureToast(const QString& message, bool wraps);
    // The toast for changes that are not saved yet, which stays until something is saved (the next
    // toast takes its place) or the person dismisses it.
    void showUnsavedChangesToast(const QString& message);
    void dismissWriteFailureToast();
    // Writes the drag advisory and its lifecycle under their keys (a key is removed when its record
    // is absent or cannot be encoded).
    void persistDragAdvisory();

    // ---- Record writes a full disk refuses (MirnArch+RecordWrites.cpp)

    // Saves the model context. A save the store refuses keeps the changes in the context, where every
    // fetch sees them: the person is told once (the preferences' words), the save is tried again after
    // a wait that doubles (2 s up to 5 min), with the next save and at quit, and the person hears when
    // the changes are on disk. False when nothing was saved (also without a model context).
    bool saveRecords();
    // What a close would do to record changes the store has not taken (it tries them once more first):
    // held aside when they are beside the store for the next launch.
    UnsavedChanges unsavedRecordsAtClose();
    // What a close would do to every change not on disk: the records' and each added source's, the one
    // that loses most.
    UnsavedChanges unsavedChangesAtClose();
    // Another keeper of changes (the preferences) that a close asks and a quit logs.
    void addUnsavedChangesSource(UnsavedChanges::Source source) { unsavedChangesSources_.push_back(std::move(source)); }
    // Tries the changes a refused save left once more; false when they are still unsaved.
    bool saveHeldRecords();
    // Saves what the model context holds unsaved at launch (changes an earlier session held aside):
    // told and tried again as any refused save is.
    void catchUpHeldRecords();
    // A refused save as the app's messages tell it: why (their parentheses), and what would let the
    // changes be written (after "as soon as").
    static UnsavedChanges recordWriteRefusal(const platform::StoreError& error);
    static constexpr platform::TimeInterval kRecordWriteFirstRetry = 2.0;
    static constexpr platform::TimeInterval kRecordWriteLongestRetry = 300.0;

    // ---- Ghost-block day index and start of tomorrow (MirnArch+GhostIndex.cpp)

    // Whether the cached day index may be returned for this calendar; may confirm it.
    bool isGhostDayIndexValid(const platform::Calendar& calendar);
    // `ghostBlocks` by the start of their day in the calendar, from the cache when it is valid.
    const std::map<platform::Date, std::vector<ScheduledBlockRef>>& ghostBlocksByDay(const platform::Calendar& calendar);
    // The start of the day after today (calendar arithmetic, right on daylight-saving days).
    platform::Date startOfTomorrow() const;

    // ---- Block tests (MirnArch+Predicates.cpp)

    // A planned piece of work whose start has passed and that nobody has started a timer on.
    bool isStaleBlock(const ScheduledBlock& block, platform::Date now) const;
    // Whether the block may be dragged on the week grid on that day (MirnArch+DragEligibility.cpp).
    bool isDraggable(const ScheduledBlock& block, platform::Date day) const;
    // An event with a time of day overlaps one of the blocks.
    static bool timedEventsOverlap(const std::vector<platform::CalendarEvent>& events,
                                   const std::vector<ScheduledBlockRef>& blocks);

    // ---- Regeneration (MirnArch+Regeneration.cpp)

    // The one entry through which the whole plan of the window is rebuilt. A request while a run is
    // under way (or a trailing pass waits) becomes one further pass of that run; one that comes less
    // than 1.5 s after the last run ended is deferred into a run at that mark; any other starts a run
    // at once. `done` runs when the run this call started has ended, or at once when it was folded
    // into another or deferred.
    void forceRegenerateSchedule(std::function<void()> done = {});
    // `forceRegenerateSchedule` in a turn of its own, after the caller's turn is over.
    void forceRegenerateScheduleNextTurn();
    // One pass: fetch tasks when there are none, plan and seal the window, publish unless today's plan
    // was edited meanwhile. Run only by the driver.
    void regenerateOnce(std::function<void()> done);
    // The signature of today's plan: today's sealed blocks, else today's ghost blocks.
    QString todayPlanFingerprint() const;
    // Counts an edit of today's plan; an edit during a pass's composition asks for one more pass.
    void bumpScheduleEditEpoch();
    // Bumps the edit epoch when today's signature differs from the one taken before an edit.
    void noteTodayEdit(const QString& fingerprintBefore);
    // Replans the rest of today when a block of the plan went stale.
    void reflowStaleToday();
    // Makes sure today has a plan, as cheaply as possible (the Now screen asks it when shown).
    void ensureTodayScheduled(std::function<void()> done = {});

    // ---- Day and window planning (MirnArch+Planning.cpp)

    // Plans the window of `days` days from today; today, when already sealed, keeps its sealed blocks
    // (moved off events that turned up under them) and the window after it is planned around them. Gives the blocks after the set-aside filter.
    void composeAndSealWindow(int days, std::function<void(std::vector<ScheduledBlockRef>)> done);
    // The blocks of one day: sealed or planned, not completed, without set-aside work; for a past day
    // only what can no longer move.
    std::vector<ScheduledBlockRef> blocks(platform::Date day);
    // Drops set-aside work from a plan (and records nothing else yet: re-homing is not built).
    std::vector<ScheduledBlockRef> filterSetAside(const std::vector<ScheduledBlockRef>& blocks);
    // Whether the task may be set aside on the day: not on or after its due day.
    bool canSetAside(const QString& taskID, platform::Date day) const;
    // Every set-aside still allowed, by task, as day starts.
    std::map<QString, std::set<platform::Date>> setAsideDaysByTask() const;
    static bool blockSurvivesSetAside(const ScheduledBlock& block, const std::map<QString, std::set<platform::Date>>& asideDays,
                                      const platform::Calendar& calendar);

    // ---- The scheduling view, locks in force, window composition, the due-today rescue and one day
    //      planned alone (MirnArch+Planning.cpp, MirnArch+Window.cpp)

    using WindowComposition = mirn::WindowComposition;
    // The tasks of the last fetch that are not completed, in order.
    std::vector<UnifiedTask> incompleteTasks() const;
    // The open tasks of work lists, in order.
    std::vector<UnifiedTask> openWorkTasks() const;
    // Open work: not done, and in a list that is neither just reminders nor hidden from the Tasks page.
    static bool isOpenWork(const UnifiedTask& task, const UserPreferences& prefs);
    // Days after today and within 14 days that have a sealed plan (or, sealed empty, a lock).
    std::set<platform::Date> committedDaysAhead() const;
    // The tasks a sealed day keeps: those of its sealed work and those locked to it. Other work that
    // reaches a committed day is turned away from it.
    std::set<QString> tasksSealedDayKeeps(platform::Date day) const;
    // The day each open work task is held to by its lock, within 14 days from today.
    std::map<QString, platform::Date> lockedDayByTask() const;
    // The open work sealed on each committed day ahead, there: fixed times of the plan.
    std::vector<HardReservation> sealedDayShares(const SchedulingPreferencesSnapshot& preferences) const;
    // Today and the 13 following days, day by day.
    std::vector<ScheduledBlockRef> blocksForNextDays();
    // Composes a window over the central state's locks, set-asides, must-do marks and weekend choice.
    WindowComposition composeWindow(const std::vector<UnifiedTask>& tasks, platform::Date windowStart, int days,
                                    const std::set<QString>& extraMustDoIDs, const SchedulingPreferencesSnapshot& preferences,
                                    const std::optional<LearnedDurationModel>& learnedDurations, double dailyCeilingSeconds,
                                    const WeeklyPacingEngine::DayCapacities& capacities,
                                    const std::vector<CalendarEventSnapshot>& events,
                                    const std::map<QString, double>& plannedOutsideWindow);
    // Tasks already copied for a composition job (WindowCompositionJob::detachedTasks).
    struct DetachedTasks {
        std::vector<UnifiedTask> copies;
    };
    // The composition of a window as a job that reads only its own copies of the state: the tasks
    // copied by the caller, the rest copied here.
    std::shared_ptr<WindowCompositionJob> windowCompositionJob(DetachedTasks tasks, platform::Date windowStart,
                                                               int days, const std::set<QString>& extraMustDoIDs,
                                                               const SchedulingPreferencesSnapshot& preferences,
                                                               const std::optional<LearnedDurationModel>& learnedDurations,
                                                               double dailyCeilingSeconds,
                                                               const WeeklyPacingEngine::DayCapacities& capacities,
                                                               const std::vector<CalendarEventSnapshot>& events,
                                                               const std::map<QString, double>& plannedOutsideWindow);
    // Copies the tasks for a composition job, over a long list a slice a turn (copying thirty thousand
    // in one turn held the window for well over 100 ms). `done` gets the copies, or none when a newer
    // request for a plan came (or compositions stopped) before the last slice: the copies would be
    // stale, and that request composes again.
    void copyTasksForComposition(std::vector<UnifiedTask> tasks,
                                 std::function<void(std::optional<std::vector<UnifiedTask>> copies, qint64 copyMs)> done);
    // How many tasks one turn copies for a composition job: about 20 ms of copying, so that the pass
    // waits on few turns of the window between its slices.
    static constexpr std::size_t kCompositionCopySlice = 10000;
    std::size_t compositionCopySlice = kCompositionCopySlice;
    // Takes a finished job's engine state and the week's mark back into the central state.
    WindowComposition adoptCompositionResult(WindowCompositionResult& result);
    // Runs the job through the composition worker; `finish` gets its result on the main thread, unless
    // the state object is gone by then.
    void runCompositionJob(std::shared_ptr<WindowCompositionJob> job, std::function<void(WindowCompositionResult&)> finish);
    // A request for a new plan: a composition in flight is stale and stops.
    void noteCompositionRequest();
    // Stops the composition in flight and starts no other (the program is quitting).
    void abandonCompositions();
    // Plans the open work tasks (less `excludedTaskIDs`) over `days` days from `anchor`'s day, against
    // the events of the person's calendars (read off the main thread); publishes what did not fit.
    void planWindow(platform::Date anchor, int days, const std::set<QString>& extraMustDoIDs,
                    const std::set<QString>& excludedTaskIDs, const std::map<QString, double>& plannedOutsideWindow,
                    std::function<void(std::vector<ScheduledBlockRef>)> done);
    // Tasks due today, overdue, chosen for or locked to today that turned up after today was sealed, fitted
    // into today's free time under the ten-hour ceiling; `done` gets the new blocks by start.
    void rescueDueToday(const std::vector<ScheduledBlockRef>& todayBlocks, const std::set<QString>& pileTaskIDs,
                        platform::Date today, std::function<void(std::vector<ScheduledBlockRef>)> done);
    // The steps of rescueDueToday, in its order.
    struct DueTodayRescue;
    std::vector<UnifiedTask> dueTodayRescueCandidates(platform::Date today) const;
    std::shared_ptr<const DueTodayRescue> gatherDueTodayRescue(const std::vector<ScheduledBlockRef>& todayBlocks,
                                                               const std::set<QString>& pileTaskIDs, platform::Date today);
    std::vector<ScheduledBlockRef> placeDueTodayRescue(const DueTodayRescue& rescue,
                                                       const std::vector<CalendarEventSnapshot>& events);
    std::vector<HardReservation> fixedTimesAhead(platform::Date dayStart, const SchedulingPreferencesSnapshot& preferences,
                                                 const std::vector<CalendarEventSnapshot>& events) const;
    int forceDueTodayWork(const DueTodayRescue& rescue, const WeeklyPacingEngine::DayMap& capacities,
                          const std::set<QString>& placedIDs, std::vector<DateInterval>& busy, double total,
                          std::vector<ScheduledBlockRef>& result);
    void keepWhatAClosedTodayTakes(DueTodayRescue& rescue) const;
    struct PileFilter {
        std::vector<UnifiedTask> allowed;
        std::vector<QString> deferredIDs;
        std::map<QString, QString> names;
    };
    // Whether today's sealed `pile` lets the task join it (the pile filter's answer for the task alone).
    bool joinsSealedToday(const UnifiedTask& task, const std::vector<ScheduledBlockRef>& pile) const;
    // Work the filter would defer to tomorrow stays allowed where `noDayBeforeItsDue` says no later day
    // before its due takes it.
    static PileFilter sealedPileFilter(const std::vector<UnifiedTask>& candidates, const std::set<QString>& pileTaskIDs,
                                       platform::Date now, const platform::Calendar& calendar,
                                       const std::function<bool(const UnifiedTask&)>& noDayBeforeItsDue = {});
    // Work due after today whose every day from tomorrow to its due is committed without it: put off to
    // tomorrow, it finds no room before its due.
    bool hasNoDayBeforeItsDue(const UnifiedTask& task) const;
    // One day planned alone (not sealed, not published); refreshes the couldn't-fit list.
    std::vector<ScheduledBlockRef> planDay(platform::Date day, const std::set<QString>& chosenIDs,
                                           std::optional<double> edgeHours,
                                           const std::optional<std::vector<CultivationPacer::CultivationPortion>>& practicePortions,
                                           const std::set<QString>& heldIDs);
    // A day planned on the worker: its blocks, and the day's paced practice portions (before the
    // practices it holds intent blocks for are taken out), paced there too.
    struct DayPlanLanding {
        std::vector<ScheduledBlockRef> blocks;
        std::vector<CultivationPacer::CultivationPortion> pacedPractices;
    };
    // planDay with its planning and its practice pacing on the composition worker, from copies gathered
    // here; taken back on the main thread and handed to `done`, or nothing in its place when `wanted`
    // says no more. `done` is not called once quitting began.
    void planDayOffMain(platform::Date day, const std::set<QString>& chosenIDs, const std::set<QString>& heldIDs,
                        std::function<bool()> wanted, std::function<void(std::optional<DayPlanLanding>)> done);
    // Runs a gathered job in place, or (`offMain`) copies its open work a slice a turn and plans it on
    // the composition worker; `wanted` and `done` as for planDayOffMain.
    void runDayPlanJob(std::shared_ptr<DayPlanJob> job, bool offMain, std::function<bool()> wanted,
                       std::function<void(std::optional<DayPlanLanding>)> done);
    // What planDay reads, gathered; `offMain` makes copies that share nothing with the central state.
    std::shared_ptr<DayPlanJob> dayPlanJob(platform::Date day, const std::set<QString>& chosenIDs, std::optional<double> edgeHours,
                                           const std::optional<std::vector<CultivationPacer::CultivationPortion>>& practicePortions,
                                           const std::set<QString>& heldIDs, bool offMain);
    void detachDayPlanJob(DayPlanJob& job, const platform::Calendar& current) const;
    std::vector<ScheduledBlockRef> takeDayPlan(DayPlanJob& job, DayPlanResult& result);
    std::map<QString, double> secondsPlannedOnOtherDays(platform::Date besides, const std::set<QString>& excluding);
    // After one day was planned: the couldn't-fit list, the pruned window shortfall and the facts.
    // The job's open tasks and the result's open ids are taken into the facts kept for the audit.
    void accountDayShortfall(DayPlanJob& job, DayPlanResult& result);
    // The ids that still owe more than `tolerance` seconds beyond the work blocks of `otherDays` and then
    // `day`; an id that owes nothing known is kept.
    static std::vector<QString> pruneWindowShortfall(const std::vector<QString>& ids, const std::vector<ScheduledBlockRef>& otherDays,
                                                     const std::vector<ScheduledBlockRef>& day, const QHash<QString, double>& owed,
                                                     double tolerance);
    // `couldntFit`, then the ids of `shortfall` that `nameable` says may still be named, each once.
    static std::vector<QString> dayUnplacedIDs(const std::vector<QString>& couldntFit, const std::vector<QString>& shortfall,
                                               const QHash<QString, bool>& nameable);
    // Adds to `named` each task of `blocks` whose open work was moved off the time the person gave it,
    // once; with `openIDs`, only those among them.
    static void nameMovedOffItsTime(std::vector<QString>& named, const std::vector<ScheduledBlockRef>& blocks,
                                    const std::set<QString>* openIDs = nullptr);
    // Added blocks joined to a day; breathing room they overlap is cut, pieces under the minimum dropped.
    static std::vector<ScheduledBlockRef> mergeAddedBlocks(const std::vector<ScheduledBlockRef>& dayBlocks,
                                                           const std::vector<ScheduledBlockRef>& added, double minimumPieceSeconds);
    // The tasks whose planned seconds leave at most their tolerance of their remaining demand.
    static std::set<QString> coveredTaskIDs(const std::map<QString, double>& planned, const std::map<QString, double>& remaining,
                                            const std::map<QString, double>& minimumPortion, double floorTolerance);
    // Seconds of task work per task (no breaks, breathing room, events or completed blocks).
    static std::map<QString, double> plannedSecondsByTask(const std::vector<ScheduledBlockRef>& blocks);
    std::map<QString, int> repourEpochsSettled(const std::map<QString, int>& epochs) const;
    std::map<QString, int> repourEpochsPending(const std::map<QString, int>& epochs) const;
    // The window's events read off the main thread (none, at once, without access or calendars to read).
    void fetchEventSnapshotsInBackground(const DateInterval& interval, std::function<void(std::vector<CalendarEventSnapshot>)> done);
    // Brings the deadline-shortfall letters in line with a composed window (nothing past the day's edge).
    void updateShortfallLetters(const WindowComposition& composition, const std::vector<UnifiedTask>& windowTasks,
                                const std::vector<UnifiedTask>& openWork, const std::set<QString>& excludedTaskIDs,
                                const SchedulingPreferencesSnapshot& preferences);
    // Whether a block of an anchored task may start then (minutes counted in the start's working day).
    static bool anchorAdmitsStart(platform::Date start, int clockMinutes, int earlyToleranceMin, bool hasHardFloor,
                                  bool isDoneBy, const SchedulingPreferencesSnapshot& preferences,
                                  const platform::Calendar& calendar);

    // ---- Publishing plans (MirnArch+Replanning.cpp, +Publication.cpp, +OverlapRepair.cpp,
    //      +AllocationAudit.cpp, +Rehoming.cpp, +SetAsides.cpp)

    // Publishes a regenerated plan: set-aside filter with preserve-rehome, `ghostBlocks`, the one
    // genetic result, re-homing of the sealed days ahead, the count of publications, and the change
    // announcement. No previous blocks: the current `ghostBlocks`; no open tasks: the open tasks of
    // the current list.
    void publishPlannedBlocks(const std::vector<ScheduledBlockRef>& planned,
                              const std::optional<std::vector<ScheduledBlockRef>>& previousBlocks = std::nullopt,
                              const std::optional<std::vector<UnifiedTask>>& openTasks = std::nullopt);
    // Announces a change of plan: the animation event (when a task is affected; the tasks are derived
    // from the two lists when none are given), the schedule revision, the mirror queue, the overlap
    // repair when blocks of the new plan overlap, and the over-allocation audit, in that order.
    void publishScheduleChange(const std::set<QString>& affectedTaskIDs, bool showsUndoBanner,
                               const std::vector<ScheduledBlockRef>& previousBlocks,
                               const std::vector<ScheduledBlockRef>& newBlocks);
    // Clears the animation event only when it is still the one with this id.
    void clearScheduleAnimationEvent(const QUuid& id);
    // Keeps copies of the blocks the week grid presents; a block equal in every field to the copy kept
    // at its place keeps that copy.
    void presentSchedule(const std::vector<ScheduledBlockRef>& blocks);
    // Equal in every field but the id.
    static bool sameBlockContent(const ScheduledBlock& a, const ScheduledBlock& b);
    // The blocks of each task, in input order within a task.
    static std::map<QString, std::vector<ScheduledBlockRef>> blocksByTask(const std::vector<ScheduledBlockRef>& blocks);
    // Seconds of open blocks (no break, breathing room, event or completed block) per task.
    static std::map<QString, double> openSecondsByTask(const std::vector<ScheduledBlockRef>& blocks);
    // Queues every day holding a block of either list (no breaks, breathing room or events) into
    // `pendingFocusCalendarSyncDays` and restarts the 0.3 s wait after which the days are mirrored one
    // at a time, earliest first, through `focusCalendarMirror`. Nothing without calendar access.
    void scheduleFocusCalendarSync(const std::vector<ScheduledBlockRef>& previous, const std::vector<ScheduledBlockRef>& next);
    static constexpr platform::TimeInterval kFocusCalendarSyncDelay = 0.3;
    // Mirrors one day (its start) into the own calendar and calls `done` when the seal returned; the
    // construction sets it to `seal`. While unset, queued days stay pending.
    std::function<void(platform::Date dayStart, std::function<void()> done)> focusCalendarMirror;
    // Bumped by every restart of the wait; a pass of an older generation stops after its current seal.
    quint64 focusCalendarSyncGeneration = 0;
    void mirrorNextPendingDay(quint64 generation);
    // The quit: every day still waiting for the mirror (or for its retry) is written whole now, so that
    // what other programs read after the quit is the plan as the person left it.
    void mirrorPendingDaysNow();
    // A day whose own-calendar writes failed is told once and mirrored again after a wait that
    // doubles with each failure (30 s up to 10 min); its first clean seal tells that it caught up.
    void noteFocusCalendarWrites(platform::Date dayStart, bool failed);
    static constexpr platform::TimeInterval kFocusCalendarFirstRetry = 30.0;
    static constexpr platform::TimeInterval kFocusCalendarLongestRetry = 600.0;
    std::set<platform::Date> focusCalendarFailedDays;
    std::optional<platform::Clock::TimerId> focusCalendarRetryTask;
    platform::TimeInterval focusCalendarRetryDelay = 0.0;

    // Pairs of overlapping open blocks (markers, events and completed blocks ignored).
    static qint64 overlapPairCount(const std::vector<ScheduledBlockRef>& blocks);
    struct OverlapRepair {
        std::vector<ScheduledBlockRef> kept;
        std::vector<ScheduledBlockRef> refused;
    };
    // Fixed blocks, the block under way (`protecting`) and the blocks of sealed days ahead keep their
    // time; open work blocks are laid down protected first, then by start, score and id, and one that
    // collides with time already claimed is refused. Nothing moves.
    static OverlapRepair repairOverlaps(const std::vector<ScheduledBlockRef>& blocks, const std::optional<QUuid>& protecting,
                                        const std::set<QUuid>& sealedAhead = {});
    // Carries a repair of the new plan into the published blocks, the genetic results, the sealed days
    // concerned, the unplaced list and the no-room letters.
    void applyOverlapRepair(const std::vector<ScheduledBlockRef>& newBlocks, qint64 pairCount);
    // Logs the tasks whose work blocks of the next 14 days draw more than the task's work.
    void auditOverAllocation();

    // Re-seals the sealed days after today within the horizon from the published blocks; on a committed
    // day only sealed or locked tasks may arrive, other arrivals' seconds go to
    // `bannedArrivalSecondsByTask`.
    void rehomeLockedBlocks(const std::vector<ScheduledBlockRef>& published, int horizonDays);
    struct PreservedPlan {
        std::vector<ScheduledBlockRef> blocks;
        std::vector<QString> unplacedTaskIDs;
    };
    // Puts back previous future work of open tasks that the new plan lost, where it still fits.
    PreservedPlan preserveRehome(const std::vector<ScheduledBlockRef>& newBlocks, const std::vector<ScheduledBlockRef>& previousBlocks,
                                 platform::Date now, const SchedulingPreferencesSnapshot& preferences,
                                 const std::optional<std::vector<UnifiedTask>>& openTasks);
    // The block starts in the work window of its working day and ends at or before its work end.
    bool endsWithinWorkWindow(const ScheduledBlock& block, const SchedulingPreferencesSnapshot& preferences) const;
    // The set-aside filter of a new plan against the previous one, with preserve-rehome between.
    std::vector<ScheduledBlockRef> filterSetAside(const std::vector<ScheduledBlockRef>& newBlocks,
                                                  const std::vector<ScheduledBlockRef>& previousBlocks,
                                                  const std::optional<std::vector<UnifiedTask>>& openTasks = std::nullopt);
    // Replans the rest of today (coalescing, not persisting), then seals today.
    void replanToday(const ReplanTrigger& trigger);

    // ---- Task list (MirnArch+Tasks.cpp)

    // Refreshes `unifiedTasks`; requests while a pass runs wait for one trailing pass and resume
    // together, in arrival order.
    void fetchUnifiedTasks(std::function<void()> done = {});
    // Joins the task list load under way without asking for another read, or fetches when none runs.
    void awaitTaskList(std::function<void()> done);
    // Calendar access in bit 0, reminder access in bit 1.
    int accessMask() const;
    // Whether an open reminder belongs in the list: not completed in the program today, unless it
    // repeats and its series has moved on to a later day.
    bool isPlannable(const platform::Reminder& reminder, const std::set<CalendarManager::CompletionStamp>& stamps,
                     platform::Date now) const;
    // A task met for the first time: its identifier, the title it is learned and refined by, its notes.
    struct FirstSightEntry {
        QString taskID;
        QString learningTitle;
        std::optional<QString> notes;
    };
    struct UnifiedTaskBuild {
        std::vector<UnifiedTask> tasks;
        qint64 titleChanges = 0;
        std::vector<FirstSightEntry> firstSight;
    };
    // A load joins each reminder with its record (made and classified from its text when there is none
    // yet). When the records are every record of the store a missing record is inserted without a
    // look-up and saved with its slice.
    // How many reminders met for the first time one slice of a list load makes records for before the
    // main thread turns to its events again (each is read and classified from its text).
    static constexpr std::size_t kFirstSightSlice = 150;
    // ... or, once it has made the minimum, for this long at most (the slice's save has a turn of its own).
    static constexpr std::size_t kFirstSightSliceMinimum = 50;
    static constexpr qint64 kFirstSightSliceMilliseconds = 15;
    // How many reminders that already have their records one slice lists at most: a read of ten
    // thousand known tasks made in one turn held the window for a long moment.
    static constexpr std::size_t kKnownTaskSlice = 1000;
    // A new record of the reminder (estimate 1800 s) inserted into the context, not saved yet.
    std::shared_ptr<TaskMeta> newTaskRecord(const platform::Reminder& reminder);
    // The same record in no context: any thread may make one.
    static std::shared_ptr<TaskMeta> unattachedTaskRecord(const platform::Reminder& reminder);
    // From this many first-seen tasks on, a load with a first-sight worker makes their records there.
    static constexpr std::size_t kOffMainFirstSights = 200;
    // The program's first-sight worker: the share runs on the process's thread pool.
    static void startFirstSightShare(std::function<void()> share);
    // How many records made off the main thread one slice inserts at most (its save has a turn of its own).
    static constexpr std::size_t kMadeRecordSlice = 400;
    // Classifies a record that has no classification yet from the reading of its title; a length the
    // task was given by another program is taken as the person's explicit duration. True when it did.
    static bool classifyOnFirstSight(TaskMeta& meta, const TaskParseResult& parse, const std::optional<QString>& notes,
                                     std::optional<double> learnedLoad,
                                     std::optional<platform::TimeInterval> declaredDuration = std::nullopt);

    // ---- Task record upkeep (MirnArch+TaskRecords.cpp)

    // The minutes of a typed line, corrected by the learned pace when a speed profile exists.
    int estimateDuration(const TaskParseResult& parse);

    // ---- Calendar (MirnArch+Calendar.cpp)

    // With a plan in place: regenerates when a timed event of the window now overlaps a planned block.
    void refreshGhostWeekForCalendar(std::function<void()> done = {});
    // The events of the interval in the person's selected calendars (none without calendar access).
    std::vector<platform::CalendarEvent> fetchEvents(const DateInterval& interval) const;
    // The same events read away from the main thread; `done` runs on the main thread, unless the state
    // object is gone by then.
    void fetchEventsInBackground(const DateInterval& interval, std::function<void(std::vector<platform::CalendarEvent>)> done);

    // ---- Lifecycle handlers (MirnArch+Lifecycle.cpp)

    static constexpr const char* kInstallDateKey = "mirnInstallDate";
    // The main window hands over the model context when it is first shown: restores what the state
    // object keeps between launches, asks for notification permission, starts the launch task and
    // follows outside store changes. Runs once per process: later calls do nothing, so live state is
    // never overwritten by stored state.
    void bootstrapLaunch(platform::ModelContext* context);
    // The application became active again. `done` runs when the awaited steps are over.
    void refreshOnForeground(std::function<void()> done = {});
    // The person's preferences changed (debounced by the subscription).
    void preferencesDidChange();
    // Builds the first plan once tasks and access exist; `reason` is only logged.
    void regenerateAfterAuthorization(const QString& reason, std::function<void()> done = {});
    // More than 30 s after the last refresh: fetch the tasks again, then regenerate when there is no
    // plan, or check the plan against the calendar with calendar access.
    void foregroundTaskRefresh(std::function<void()> done = {});
    // Replace the histories with the stored ones (a list that does not decode leaves the history as is).
    void loadCompletedHistory();
    void loadDeletedHistory();
    // Re-arms the planning reminder when preferences change; the shared one when none outside a test host.
    NotificationScheduler* notificationScheduler = nullptr;
    NotificationScheduler* activeNotificationScheduler() const;
    // The task-start notifications of the sealed `days` follow their sealed blocks (cleared with task
    // starts off). With `armedOnly`, only a day that holds a pending start is armed again: a sealed
    // day's edit keeps the starts the lock-in or the preferences gave it, and gives none to another.
    void armTaskStarts(const std::set<platform::Date>& days, bool armedOnly);
    // Every sealed day.
    std::set<platform::Date> sealedDays() const;
    bool didRunLaunchBootstrap = false;

    // ---- Subscriptions and timers (MirnArch+Subscriptions.cpp)

    // Connects the object to its regeneration trigger, the calendar manager's authorization flags,
    // the application's lifecycle and preference changes, and starts the minute timers. Under a test
    // host only the links that the test host keeps are made and no timer starts. Once per object.
    void startSubscriptions(ApplicationLifecycleEvents* application, bool testHost);
    // Notes a change of the current calendar's time zone since the last check and announces it. The
    // desktop tells the process nothing when the zone changes, so the minute timer asks.
    void checkSystemTimeZone();
    // The current calendar's time zone as last seen by `checkSystemTimeZone`.
    QByteArray lastSeenSystemTimeZoneID;

    // ---- Background load sweep (MirnArch+LoadSweep.cpp)

    // Queues a sweep that asks the on-device model to classify the tasks it has not classified yet.
    // Needs the model: without it (always, on this platform) only the availability is noted.
    void scheduleLoadSweep(bool includeFamilyReconcile);
    // The records a sweep would send to the model: not yet classified by it, not being refined.
    std::vector<std::shared_ptr<TaskMeta>> loadSweepCandidates(platform::ModelContext& context,
                                                               const std::set<QString>& excluding) const;
    // What one sweep did.
    struct LoadSweepOutcome {
        qint64 scanned = 0;
        qint64 classified = 0;
        qint64 moved = 0;
        qint64 reconciled = 0;
        bool didReplan = false;
        bool reconcileSawTitles = false;
        bool operator==(const LoadSweepOutcome&) const = default;
    };
    static constexpr const char* kLoadFamilyReconcileDoneKey = "mirn.loadFamilyReconcileDone";
    // Asks the model about each candidate in turn, writes the answers with the learned-load rule, and
    // replans around the last task whose load moved. `done` gets the outcome on the main thread.
    void runLoadSweep(bool includeFamilyReconcile, std::function<void(LoadSweepOutcome)> done = {});
    // The title a record is classified by: its cached title, else its reminder's, cleaned by the parser.
    std::optional<QString> loadSweepTitle(const TaskMeta& meta, const std::map<QString, QString>& titles) const;
    struct FamilyReconcile {
        qint64 changed = 0;
        bool sawEveryTitle = false;
        std::optional<QString> lastChangedID;
    };
    FamilyReconcile reconcileLoadFamilies(platform::ModelContext& context, LearnedLoadModel& learnedLoads,
                                          const std::map<QString, QString>& titles);

    // ---- Replan timers (MirnArch+ReplanTimers.cpp)

    // Every 60 s, the day rollover check and the stale-today check (replaces a running timer).
    void startStaleRescheduleTimer();
    // More than 300 s after the last refresh and with a stale block today: replans today.
    void checkStaleToday();
    // Every 60 s, the lapsed-block check (replaces a running timer and forgets which tasks lapsed).
    void startLapsedBlockTimer();
    // Hands every work block that ended 300 s ago with less than half of it worked back to the replan,
    // once per task; nothing lapses while a focus timer runs.
    void rescheduleLapsedBlocks();
    // The lapse test of one block: a work block, not completed, its task not lapsed yet, less than
    // `progressRatio` of its duration logged, and ended more than `grace` seconds before now.
    bool isLapsedBlock(const ScheduledBlock& block, platform::Date now, double progressRatio, platform::TimeInterval grace) const;

    // ---- Intra-day replan (MirnArch+Replan.cpp, ReplanPass.cpp, +ReplanConservation.cpp, +PlanBookkeeping.cpp)

    // The tasks of the lists that are not work lists (just reminders, or hidden from the tasks page).
    std::set<QString> nonWorkTaskIDs() const;
    // The free time of `days` as the window composition builds it: the person's hours, the events, the
    // fixed times of the open work (a lock on a share of `shown`, the plan the person sees, keeps its
    // length) and the times `held` by day.
    FreeTimeModel freeTimeOf(const std::set<platform::Date>& days, const SchedulingPreferencesSnapshot& preferences,
                             const std::vector<CalendarEventSnapshot>& events, const std::vector<ScheduledBlockRef>& shown,
                             const std::map<platform::Date, std::vector<DateInterval>>& held = {}) const;
    // One pass of the replan of the rest of today, after its gate and coalescing, stage by stage (ReplanPass.cpp).
    struct ReplanPass;
    void runReplanPass(const ReplanTrigger& trigger, bool persist);
    // The block on the timer, when it runs past the start of another task's lock later today, gives
    // way to a copy ending where the lock begins; the pass's conservation carries the rest. The task
    // of the block cut, if one was.
    std::optional<QString> cutStartedBlockAtNextLock(std::vector<ScheduledBlockRef>& todayBlocks, platform::Date now);
    // What the conservation of one pass works from.
    struct ReplanConservationInput {
        const std::vector<ScheduledBlockRef>* before = nullptr;
        std::set<QString> handedIDs;
        std::set<QString> ownTaskIDs;
        std::set<QString> otherDayTaskIDs;
        std::set<QString> keptOtherDayTaskIDs;
        std::set<QString> nonWorkTaskIDs;
        platform::Date today;
        platform::Date now;
        // Today's and tomorrow's free time, and that of the days of the pass's lapsed work.
        const FreeTimeModel* freeTime = nullptr;
        const SchedulingPreferencesSnapshot* preferences = nullptr;
        const std::optional<LearnedDurationModel>* learned = nullptr;
        QStringList todayDeferredByEdge;
    };
    struct ReplanConservation {
        std::set<QString> unplaceable;
        std::map<QString, double> remainingShortfall;
        std::set<QString> deferSet;
        bool tomorrowSealChanged = false;
    };
    // Makes sure no planned work silently leaves the plan: what a pass took away is offered to
    // tomorrow, then to the rest of today, then kept where it was; the rest is reported.
    ReplanConservation conserveReplan(std::vector<ScheduledBlockRef>& plan, const ReplanConservationInput& input);
    // Lowers each task's shortfall to what it still owes beyond what `plan` holds for it; drops what
    // falls under a minute.
    void capShortfallAtRemainingWork(std::map<QString, double>& shortfall, const std::vector<ScheduledBlockRef>& plan,
                                     const LearnedDurationModel* learned) const;
    // Planned seconds lost per task from `before` to `after` (60 s or more), excluded tasks left out.
    static std::map<QString, double> shortfallByTask(const std::vector<ScheduledBlockRef>& before,
                                                     const std::vector<ScheduledBlockRef>& after,
                                                     const std::set<QString>& excluding);
    // The candidates, by start, that overlap nothing open in the plan nor each other.
    static std::vector<ScheduledBlockRef> neverVanishFit(const std::vector<ScheduledBlockRef>& candidates,
                                                         const std::vector<ScheduledBlockRef>& plan);
    struct NeverVanishRehome {
        std::vector<ScheduledBlockRef> plan;
        std::map<QString, double> refused;
    };
    // Unplaceable tasks get tomorrow's blocks, else keep their previous blocks that still fit (lapsed
    // work outside the hours `freeTime` gives its day aside).
    NeverVanishRehome neverVanishRehome(const std::vector<ScheduledBlockRef>& plan, const std::vector<ScheduledBlockRef>& tomorrow,
                                        const std::vector<ScheduledBlockRef>& before, const std::set<QString>& unplaceable,
                                        const FreeTimeModel& freeTime) const;
    // "%04d-%02d-%02d" of the date's day in the calendar.
    static QString dayKey(platform::Date date, const platform::Calendar& calendar);
    // The identifiers in `among` without positive placed seconds, in order.
    static std::vector<QString> unplacedTaskIDs(const std::vector<QString>& taskIDs, const std::set<QString>& among,
                                                const std::map<QString, double>& placedSeconds);
    // The identifiers without positive placed seconds, in order.
    static std::vector<QString> unplacedTaskIDs(const std::vector<QString>& taskIDs, const std::map<QString, double>& placedSeconds);
    static std::vector<Habit> pacedPractices(const std::vector<Habit>& practices);

    // ---- Sealed schedules, locks, set-asides, day rollover, time-zone re-keying, timer progress
    //      (MirnArch+Seals.cpp, MirnArch+DayKeys.cpp, MirnArch+Locks.cpp, MirnArch+SetAsides.cpp,
    //      MirnArch+WorkCredit.cpp)

    // Writes `sealedSchedules` with its zone and writer stamp; never replaces stored days by none.
    void persistSealedSchedules();
    // Launch: reads the sealed days back (re-keyed into the current zone, days before yesterday
    // dropped, yesterday only what can no longer move) with their timer progress and must-do marks.
    void restoreSealedSchedules();
    // The running build's info dictionary for the writer stamp; the main bundle's when none.
    std::function<QVariantMap()> sealedScheduleWriterInfo;

    // The work of the plan on screen, kept for the next launch (MirnArch+ShownPlan.cpp): a plan is
    // composed keeping what the plan on screen gave, and the first plan of a launch keeps what the
    // last run showed, so that a relaunch with nothing changed shows the same plan.
    static constexpr const char* shownWorkKey = "mirn.shownWork.v1";
    std::vector<WindowCompositionInput::PreviousWork> shownWork() const;
    // What of `shown` a composition may keep: today's other work gives up its times where it lies ahead
    // of work owed now, and the rest of today is laid afresh where work owed now still has to find its time.
    std::vector<WindowCompositionInput::PreviousWork> keptInDayOrder(std::vector<WindowCompositionInput::PreviousWork> shown) const;
    void persistShownWork();
    void restoreShownWork();

    static constexpr const char* lockedByDayKey = "mirn.lockedByDay.v1";
    static constexpr const char* lockedByDayMigratedKey = "mirn.lockedByDay.v1.migrated";
    static constexpr const char* doneTiesKey = "mirn.lockedByDay.v1.doneTies";
    static constexpr const char* asideTiesKey = "mirn.lockedByDay.v1.asideTies";
    static constexpr const char* setAsideByDayKey = "mirn.setAsideByDay.v1";
    // Locks `ids` to the date's day (moving them off any other day); persists.
    void lockTasks(const std::set<QString>& ids, platform::Date day);
    // Releases the task on that day, or on every day without one; persists when something went.
    void unlockTask(const QString& taskID, std::optional<platform::Date> day = std::nullopt);
    // Takes the task out of the must-do marks and out of tomorrow's lock-in.
    void releaseMustDoAndTomorrow(const QString& taskID);
    std::set<QString> lockedIDs(platform::Date day) const;
    // The start of the earliest day the task is locked to.
    std::optional<platform::Date> lockedDay(const QString& taskID) const;
    std::map<QString, std::set<QString>> lockEntries(const QString& taskID) const;
    // Remembers the task's earliest locked day under the tie key (nothing when it is not locked).
    void recordLockTie(const QString& taskID, const QString& key);
    // Consumes a remembered lock tie and locks the task again on its day.
    void restoreLockTie(const QString& taskID, const QString& key, std::optional<QString> dayKey = std::nullopt);
    void dropLockTie(const QString& taskID, const QString& key);
    void persistLockedByDay();
    // Launch, after the sealed schedules and set-asides: past days and ties go; migrates once.
    void restoreLockedByDay();
    bool lockedByDayDiffersFromStore() const;
    // Day rollover: drops past locks and past ties.
    void pruneLockTies();
    // Lenient: "2026-3-4" and "2026--03-04" parse; anything but three numbers gives none.
    static std::optional<platform::Date> dateForDayKey(const QString& key, const platform::Calendar& calendar);
    static std::map<QString, std::set<QString>> dropPastDays(const std::map<QString, std::set<QString>>& map,
                                                             const QString& todayKey);
    static std::map<QString, std::set<QString>> keepEarliestLock(const std::map<QString, std::set<QString>>& map);
    static std::map<QString, QString> dropPastTies(const std::map<QString, QString>& ties, const QString& todayKey);

    // Sets the task aside on the day when allowed (releasing that day's lock into a tie).
    bool setAside(const QString& taskID, platform::Date day);
    // Ends that day's set-aside and brings back the lock it released.
    void undoSetAside(const QString& taskID, platform::Date day);
    void clearSetAside(const QString& taskID);
    // The ids set aside on the day that may still be set aside there.
    std::set<QString> setAsideIDs(platform::Date day) const;
    void persistSetAsideByDay();
    void restoreSetAsideByDay();

    // When `now` lies on another day than `lastKnownDayKey`: moves the state object to the new day.
    void checkDayRollover(platform::Date now);
    // Counts a deferral once per day on the records of tasks left unfinished past the day's edge.
    void carryForwardUnfinished();
    // After the records were rolled back: the next carry works everything out again.
    void forgetCarryInputs() { carriedFrom_.reset(); }
    // The edge in force at a moment (the scheduling engine's, set at construction); none when the day
    // has none.
    std::function<std::optional<platform::Date>(platform::Date now)> edgeInForce;

    // When the current calendar's zone differs from `lastKnownTimeZone`: re-keys the day collections.
    void rekeyForTimeZoneChange(platform::Date now);
    // Moves pinned days of task records and intent block days into the new zone; saves when changed.
    void rekeyIntentBlocks(const QTimeZone& from, const QTimeZone& to);
    // The start, in `to`, of the calendar date the day has in `from`.
    platform::Date rekeyedDay(platform::Date day, const QTimeZone& from, const QTimeZone& to) const;
    // Writes the week plan after a re-key; nothing when none (the week plan store is not built yet).
    std::function<void()> persistKanbanWeekPlanHandler;

    // Work credit (task records) and the timer progress map of planned blocks.
    void creditWork(const QString& taskID, double seconds);
    void setDurationMark(const QString& taskID, double seconds);
    void markLoggedSecondsSeen(const QString& taskID);
    void reconcileDurationMarks();
    void recordTimerProgress(const ScheduledBlock& block, double seconds);
    // Puts stored progress back onto `ghostBlocks`; with `prune`, drops entries of blocks gone.
    void restoreTimerProgress(bool prune);
    // The sealed blocks of the block's day when there are any, else its day's ghost blocks.
    std::vector<ScheduledBlockRef> dayBlocks(const ScheduledBlock& block) const;
    static QString timerProgressMapKey(const ScheduledBlock& block, const std::vector<ScheduledBlockRef>& blocks,
                                       const platform::Calendar& calendar);
    // The stored map, or none when it is missing or holds anything but numbers.
    std::optional<std::map<QString, double>> storedTimerProgress() const;

    // ---- Focus snapshot, sleep and wake, focus restore (MirnArch+Focus.cpp)

    // Writes `focusSession` with the current time under `focusSnapshotKey`; the value is on disk when
    // this returns, so the will-terminate handler may call it directly. Nothing without a session or
    // when the session cannot be encoded (the older snapshot stays).
    void persistFocusSnapshot();
    // Once per process, as soon as today has blocks: puts the stored session back on its block of
    // today, paused at the active seconds it had when stored; resumed at once after an absence of at
    // most 300 s, else waiting for the person (`pendingTimerResumePrompt`). A stored session whose
    // block is gone is removed. The time away never counts as work.
    void restoreFocusTimer();
    // Follows sleep, wake, screen lock and unlock of the session: away on sleep and lock, back on wake
    // and unlock. Once per object.
    void startSleepWakeObservation(platform::SessionEvents& events);
    // The handlers of the session events. Away: pause as away when the person was active in the last
    // minute (`idleSeconds` none when unknown). Return: resume an away pause, then the day rollover.
    void sessionWillLeave(std::optional<platform::TimeInterval> idleSeconds);
    void sessionDidReturn();
    void screenDidLock(std::optional<platform::TimeInterval> idleSeconds);
    void screenDidUnlock();

    // A timer is on a block and not paused.
    bool isTimerRunning() const { return activeTimerBlock_ && !isTimerPaused_; }

    // Timer operations that sleep, wake and the restore rely on.
    // Pauses a running timer or resumes a paused one (also one restored after a long absence).
    void togglePause();
    // Pauses a running timer as away when the person was active less than 60 s before `at`.
    void awayPause(std::optional<platform::TimeInterval> idleSeconds, platform::Date at);
    // Resumes only an away pause; the time away is not counted.
    void awayResume(platform::Date at);

    // Appends a row to the activity log (the shared activity database, set at construction).
    std::function<void(const TimerEvent&)> timerEventRecorder;
    // Starts the one-second tick and the idle poll (`startTimerTick`, set at construction).
    std::function<void()> focusTickStarter;
    bool didStartSleepWakeObservation = false;

    // The anchor of a reminder: its due time or title words, and the person's chosen time semantic.
    std::optional<TaskAnchor> taskAnchor(const platform::Reminder& reminder, const TaskMeta* meta) const;
    // The anchor of the task of a block; none when the task is not loaded.
    std::optional<TaskAnchor> taskAnchor(const ScheduledBlock& block) const;
    // The tasks of the blocks that must be done by their anchor time.
    std::set<QString> doneByTaskIDs(const std::vector<ScheduledBlockRef>& blocks) const;

    // ---- Outside changes of the reminders and calendar store (MirnArch+StoreChanges.cpp)

    // Store changes start at most one change pass per this many seconds (the latest one wins).
    static constexpr platform::TimeInterval kStoreChangeThrottleSeconds = 2.0;

    // Listens to the calendar manager's outside changes, throttled to one change pass per 2 s; a
    // second call replaces the first subscription.
    void observeStoreChanges();
    // One change pass: refetches the tasks, compares the work tasks before and after, logs the
    // outcome and carries out every reaction it found (events-only checks run on their own later).
    // `done` runs when the awaited reactions are over.
    void runStoreChangePass(std::function<void()> done = {});
    // Judges the change from the facts of the list before and after it (on the composition worker
    // when there is one), then `then` with the judgement on this thread.
    void judgeStoreChange(const std::shared_ptr<std::pair<std::vector<TaskChangeFacts>, std::vector<TaskChangeFacts>>>& facts,
                          const std::set<QString>& nonWork, std::function<void(const ExternalChangeJudgement&)> then);
    // Logs the judged change and carries out its reactions over the list as it was before and after.
    void carryOutStoreChange(const ExternalChangeJudgement& judgement, const std::vector<UnifiedTask>& beforeTasks,
                             const std::vector<UnifiedTask>& afterTasks, std::function<void()> done);

    // The lists the change passes compare with take in a write of the program's own: the task as
    // written (none: removed). A pass reading the list meanwhile reads it again after the write.
    void moveStoreChangeBaseline(const QString& taskID, const std::optional<TaskChangeFacts>& written);
    // Replans today for the given tasks another program edited, clearing time locks that the new due
    // day left stale. Gives the identifiers replanned.
    std::vector<QString> handleExternalEdits(const std::vector<QString>& taskIDs,
                                             const std::map<QString, std::optional<platform::DueDateComponents>>& dueBefore,
                                             const std::vector<UnifiedTask>& tasks);
    // Drops the task's time lock from its record, its first displayed block and all its sealed blocks;
    // false when the task or its record is unknown.
    bool clearStaleLock(const QString& taskID);

    // Settles a work task that a change pass no longer finds: an outside completion is credited,
    // anything else leaves the plan. `reminder` and `meta` are the task as it was before the change.
    void handleGoneTask(const QString& taskID, const std::shared_ptr<platform::Reminder>& reminder,
                        const std::shared_ptr<TaskMeta>& meta, std::function<void()> done = {});
    void dropGoneTaskFromPlan(const QString& taskID, std::function<void()> done = {});
    // Work tasks that left or joined the work lists when the non-work lists changed from `before`
    // to `after` leave the plan or are placed.
    void reconcileWorkListChange(const std::set<QString>& before, const std::set<QString>& after,
                                 std::function<void()> done = {});

    // Regenerates when the events in the span of the plan now touch it.
    void handleCalendarChange(std::function<void()> done = {});

    // What the reactions need of topics that are not built yet. An unset one does nothing (a missing
    // `dropTaskFromSchedule` removes nothing, a missing `completedByProgram` answers false).
    struct StoreChangeSeams {
        // The task as it was before its reminder was completed elsewhere.
        std::function<void(const UnifiedTask& task)> handleExternalCompletion;
        std::function<void(const std::set<QString>& excluding, platform::Date now)> refreshNoRoomLetters;
        // Removes the task's blocks from the plan and the sealed days; whether any was removed.
        std::function<bool(const QString& taskID)> dropTaskFromSchedule;
        // Whether the program itself completed the reminder on the day starting at `dayStart`.
        std::function<bool(const QString& reminderID, platform::Date dayStart)> completedByProgram;
        // Stores a reminder list's state through the preferences manager (saved and announced).
        std::function<void(ReminderListState state, const QString& listID)> setListState;
    };
    StoreChangeSeams storeChangeSeams;
    std::unique_ptr<platform::Throttler> calendarChangeThrottle;

    // Puts a reminder list into a state and settles the tasks that join or leave the work lists.
    void applyReminderListChange(ReminderListState state, const QString& listID, std::function<void()> done = {});

    // ---- Reminder writes (MirnArch+ReminderWrites.cpp)

    enum class StoreWriteOperation { save, remove };
    // The one commit point of reminder writes: saves or removes at once, and moves the list the change
    // passes compare with by what it wrote, so that a write of the program's own is never judged as
    // another program's. Throws the store's platform::EventStoreError unchanged.
    void commitStoreWrite(platform::Reminder& reminder, StoreWriteOperation operation);
    // Folds a link into the notes and commits. A refused
    // write is logged, puts the reminder's fields back as they were handed in, shows the write-failure
    // toast and answers false.
    bool saveReminder(platform::Reminder& reminder, bool replanAfterSave);
    // Moves the reminder to another list; a refused move is reported to the person and undone.
    void moveTask(platform::Reminder& reminder, const platform::StoreCalendar& target);
    // The rule of a typed recurrence: interval 1, no end.
    static platform::RecurrenceRule recurrenceRule(const RecurrenceKind& kind);
    // Clears the due date (unless the reminder repeats) and alarms, drops a legacy link to an event and
    // that event when it is the program's own, saves, and refreshes the reminders.
    void unscheduleTask(platform::Reminder& reminder);

    // ---- Reminder lists for capture (MirnArch+ReminderLists.cpp)

    static constexpr const char* kLastCaptureDestinationKey = "mirn.lastCaptureDestinationCalendarIdentifier.v1";
    // The lists as offered in the pickers, in order, in the colours the interface shows them in
    // (ReminderListColouring); each list's own colour until the interface has set its colouring.
    static std::vector<ReminderListOption> reminderListOptions(const std::vector<platform::StoreCalendar>& lists,
                                                               const std::map<QString, QString>& overrides);
    // The colour shown for the reminder's list; blue for a reminder without a list.
    QColor listColor(const platform::Reminder& reminder) const;
    // The first task of the list with this id, none when no task has it (an index made once a revision).
    const UnifiedTask* firstListedTask(const QString& taskID) const;
    static std::vector<ReminderListOption> writableListOptions(const std::vector<ReminderListOption>& options);
    // The preferred list when writable, else the first writable, else the first list; none without lists.
    static std::optional<platform::StoreCalendar> writableReminderList(const std::optional<platform::StoreCalendar>& preferred,
                                                                       const std::vector<platform::StoreCalendar>& lists);
    static std::optional<QString> existingListID(const std::optional<QString>& listID,
                                                 const std::vector<ReminderListOption>& options);
    void setLastCaptureDestination(const std::optional<QString>& listID);

    // ---- Time locks taken by hand (MirnArch+LockSuspension.cpp)

    // A drag of a time-locked block began: the lock leaves the record (saved) and every block.
    void suspendLock(const QString& taskID);
    // A carry ended without a move (no legal slot, no preview, the commit refused): the lock it lifted
    // goes back on the record and its block.
    void resumeSuspendedLock();
    // "Let Mirn place this": the lock leaves the record, the first shown block and every sealed block,
    // and today is replanned.
    void unlock(const QString& taskID);

    // ---- Task capture and task state (MirnArch+Capture.cpp, +TaskFollowUps.cpp, +TaskEdits.cpp,
    //      +TaskDelete.cpp, +OrphanSweep.cpp, +NoRoomLetters.cpp)

    // Creates the reminder of a typed line in the chosen (else the default) list, writes its record
    // from the reading and starts the list refresh and the refinement. False on every failure, with
    // `lastError` set; a saved reminder is never left without its record when a context exists.
    bool captureTask(const TaskParseResult& parse);
    // Takes a just-captured task into the list and the plan on screen at once: due today, by the replan
    // its follow-up would run; else laid into the room the plan leaves (the day placer over the first
    // unsealed day of the window that takes it, the plan's blocks held where they are) and shown until
    // the full pass that follows replaces the plan (MirnArch+FirstPlacement.cpp).
    void placeCapturedTaskAtOnce(const UnifiedTask& task);
    // The writable list a capture without a chosen list lands in; none without one.
    std::optional<ReminderListOption> defaultCaptureListOption() const;
    // The record of the reminder: the first fetched, else a new one (estimate 1800 s) inserted and
    // saved; none without a model context.
    std::shared_ptr<TaskMeta> ensureTaskMeta(const platform::Reminder& reminder);
    // The first record whose reminder identifier is `taskID`; none when there is none or the fetch fails.
    std::shared_ptr<TaskMeta> taskMetaRecord(const QString& taskID) const;
    // Asks the on-device model for a better reading of the task and writes it when this refinement is
    // still the task's latest; then (after 0.5 s without an answer) runs the due-date follow-up.
    void refineCapturedTask(const QString& taskID, int generation, const QString& title, const std::optional<QString>& notes,
                            bool pauseWhenUnanswered, const ReplanDueDateSource& dueSource);
    std::optional<double> storedCognitiveLoad(const QString& taskID) const;
    void applyRefinement(const ModelClassification& answer, const QString& taskID, const std::optional<QString>& title,
                         const ReplanDueDateSource& dueSource);
    // The writing half of `applyRefinement`: false (nothing written) without a context or record.
    bool writeRefinement(const ModelClassification& answer, const QString& taskID, const std::optional<QString>& title);
    void finishRefinement(const QString& taskID, int generation);
    // The refinements of the tasks one load pass met for the first time, each as `refineCapturedTask`
    // with the pause and `lookUpByIdentifier`, but followed up together once all have answered: an
    // import of thousands of tasks costs one replan of today, not one per task.
    struct FirstSightRefinement {
        QString taskID;
        int generation = 0;
        QString title;
        std::optional<QString> notes;
    };
    // `listedRevision`: the `unifiedTasksRevision` of the list that met them.
    void refineFirstSightTasks(const std::vector<FirstSightRefinement>& entries, quint64 listedRevision);
    // `finishRefinement` for many tasks, with one change of `refiningTaskIDs` per slice: a whole import's
    // batch is taken a slice a turn (thirty thousand in one turn held the window for about 100 ms).
    void finishRefinements(std::vector<FirstSightRefinement> finished);
    // How many refinements one turn marks as begun or finished.
    static constexpr std::size_t kRefinementSlice = 2000;
    std::size_t refinementSlice = kRefinementSlice;
    // The model's answer over the record; what the person set by hand stays.
    static void writeModelAnswer(const ModelClassification& answer, TaskMeta& meta);
    // The same, moving the load at most 0.3 and following the title's family; true when the load moved.
    bool writeModelAnswerLearning(const ModelClassification& answer, TaskMeta& meta, const QString& title,
                                  LearnedLoadModel& learnedLoads);
    // The learning key of a title: lower-cased words joined by single spaces.
    static QString learningKey(const QString& title);
    static constexpr platform::TimeInterval kRefinementPauseSeconds = 0.5;

    // The replan of the rest of today: repeats for one task within 0.6 s fold into one trailing pass;
    // `persist` writes the sealed days the pass rewrote (MirnArch+Replan.cpp).
    void replan(const ReplanTrigger& trigger, bool coalesce, bool persist);
    void replanForReminderDueDate(const QString& taskID);
    void replanForDueDate(const QString& taskID, std::optional<platform::Date> dueDate);
    void followUpTaskChange(const QString& taskID, std::optional<platform::Date> dueDate, bool userExplicitlyChoseToday);
    // `replanForReminderDueDate` for many tasks at once (none chosen for today by the person): at most
    // one replan of today, one regeneration and one re-seal of today, whatever their number. Due dates
    // come from the published task list, else from the store.
    // With `composedSince`, tasks not due today ask for no regeneration when a pass composed from that
    // task list (or a later one) has committed or is under way: their records did not change since.
    void replanForReminderDueDates(const std::vector<QString>& taskIDs, std::optional<quint64> composedSince = std::nullopt);
    // Starts the pass for added tasks due after today (or undated) at once rather than after the
    // first-sight refinement's pause; the follow-up after the pause then finds the plan composed.
    void composeForWorkDueLater(const std::vector<QString>& taskIDs);
    // Gives the first plan block of each task its reason, then seals today again with the current plan.
    void resealTodayWithReasons(const std::map<QString, QString>& reasons, platform::Date today);
    // A work block (not a break, breathing room or event) that starts on the day.
    static bool isTodayWorkBlock(const ScheduledBlock& block, platform::Date day, const platform::Calendar& calendar);
    // Runs the follow-up of a task change as its own main-thread task; `done` runs when it is over.
    void requestTaskChangeFollowUp(const TaskChange& change, std::function<void()> done = {});
    // The reminder's due date in the current calendar; none without components or when they form no date.
    std::optional<platform::Date> reminderDueDate(const platform::Reminder& reminder) const;

    // Task edits: the live task of `unifiedTasks` is edited when there is one, saved, and followed up
    // (re-pour of owed minutes, the general follow-up, or only a stamp).
    void commitTaskEdit(platform::Reminder& reminder, const std::shared_ptr<TaskMeta>& meta, bool scheduleRelevant,
                        const std::function<void(platform::Reminder&)>& apply);
    void commitTaskRecordEdit(platform::Reminder& reminder, const std::shared_ptr<TaskMeta>& meta, bool scheduleRelevant);
    void commitCompletionToggle(platform::Reminder& reminder, const std::shared_ptr<TaskMeta>& meta, bool scheduleRelevant);
    static constexpr const char* kDoneWorkOccurrenceKey = "mirn.doneWorkOccurrence.v1";
    void stampDoneWorkOccurrence(const platform::Reminder& reminder, const TaskMeta* meta);
    // Re-spreads an edited open work task's owed seconds over the blocks it holds today and on its later
    // days, places what today still wants, and asks for a regeneration when owed work stays unplaced or
    // the due date moved (MirnArch+Repour.cpp).
    void repourEditedTask(platform::Reminder& reminder, const std::shared_ptr<TaskMeta>& meta, bool dueChanged,
                          std::optional<platform::Date> previousDue);
    // One re-pour, stage by stage (RepourPass.cpp).
    struct RepourPass;
    // What the sizing of one block needs to know.
    struct RepourContext {
        ScheduledBlockRef activeTimerBlock;
        platform::Date now;
        std::optional<TaskAnchor> anchor;
        SchedulingPreferencesSnapshot snapshot;
        std::optional<platform::Date> timedDue;
        platform::Calendar calendar;
    };
    // A work block of the task: not a break, breathing room, event, practice or intent block.
    static bool isTaskWorkBlock(const ScheduledBlock& block, const QString& taskID);
    static bool isRunningTimerBlock(const ScheduledBlock& block, const ScheduledBlockRef& active);
    // The seconds a block keeps in place (0 when it would be dropped).
    static double repourKeptSeconds(const ScheduledBlock& block, const RepourContext& context);
    static bool anchorPermitsStart(platform::Date start, const TaskAnchor& anchor, const SchedulingPreferencesSnapshot& snapshot,
                                   const platform::Calendar& calendar);
    static double repourRoomAfter(const ScheduledBlock& block, const std::vector<ScheduledBlockRef>& among,
                                  const std::vector<ScheduledBlockRef>& alongside, platform::Date day, platform::Date workEnd,
                                  std::optional<platform::Date> timedDue, const platform::Calendar& calendar);
    // The length of the union of the blocks' intervals.
    static double occupiedSeconds(const std::vector<ScheduledBlockRef>& blocks);
    // The day's breathing room cut around the re-poured blocks (pieces under 300 s dropped); the blocks
    // unchanged when the day has no breathing room or nothing was re-poured.
    static std::vector<ScheduledBlockRef> refreshBreathingRoom(const std::vector<ScheduledBlockRef>& blocks,
                                                               const platform::Calendar& calendar, platform::Date day,
                                                               const std::vector<ScheduledBlockRef>& around);
    // New blocks of the task today for `wanted` seconds, within today's free time, halving the request
    // while nothing fits.
    std::vector<ScheduledBlockRef> recomputeTodayWindow(const platform::Reminder& reminder, const std::shared_ptr<TaskMeta>& meta,
                                                        const DayFreeTime& today, platform::Date now,
                                                        const std::vector<ScheduledBlockRef>& dayBlocks,
                                                        const LearnedDurationModel& learned, double wanted);
    // The "spread:" letter saying where a re-poured task's minutes went, or its take-down.
    void reportRepourOutcome(const QString& taskID, const std::map<platform::Date, double>& before, LetterboxStore& letters,
                             double todaySeconds);
    static std::vector<platform::Date> spreadGainDays(const std::map<platform::Date, double>& after,
                                                      const std::map<platform::Date, double>& before);

    // Reclassification and the hand-set load.
    bool reclassifyTask(const QString& taskID, const QString& title, const std::optional<QString>& notes,
                        std::optional<platform::Date> dueDate);
    static bool applyParseResult(const TaskParseResult& parse, TaskMeta& meta, std::optional<double> learnedLoad);
    void setUserLoad(std::optional<double> load, TaskMeta& meta, const std::optional<QString>& title);
    QString learningTitle(const QString& title) const;

    // The snapshot a deletion keeps in the history.
    HistoryEntry historyEntry(const platform::Reminder& reminder, const TaskMeta* meta, platform::Date date) const;
    // The completed-history entry of a finished block: its title (else `taskTitle`), must-do mark and
    // load, the record's list and category, and the seconds the work took.
    static HistoryEntry completionEntry(const ScheduledBlock& block, const QString& taskTitle, const TaskMeta* meta,
                                        platform::Date date, double seconds);
    // Removes the task's blocks from the plan and every sealed day; true when one lay on or after tomorrow.
    bool dropTaskFromSchedule(const QString& taskID);
    // Deletes the task's first record and saves; false when there was none or the save failed.
    bool deleteTaskMeta(const QString& taskID);
    void saveDeletedHistory();

    // Records whose reminder went missing are stamped, and deleted a week later.
    static constexpr platform::TimeInterval kOrphanGraceSeconds = 604800.0;
    void sweepOrphanTaskMeta(platform::ModelContext& context);
    // The same sweep over records already fetched from `context` (those deleted since are passed over).
    void sweepOrphanTaskMeta(platform::ModelContext& context, const std::vector<std::shared_ptr<TaskMeta>>& records);
    // The first sweep of a launch also takes the own calendar's events of tasks that are gone.
    bool hasSweptOrphanFocusEvents_ = false;

    // No-room letters: the letterbox brought in line with one set of facts; the light take-down pass
    // after a task left the open list. The shared letterbox unless one is given here.
    LetterboxStore* letterbox = nullptr;
    LetterboxStore& activeLetterbox() const;
    std::set<QString> reconcileNoRoomLetters(const std::vector<QString>& flaggedIDs, const std::vector<UnifiedTask>& openTasks,
                                             const std::vector<ScheduledBlockRef>& blocks,
                                             const std::map<QString, double>& noRoomSeconds,
                                             const std::map<QString, double>& pastDueByTask,
                                             const std::set<QString>& consideredIDs, platform::Date now, bool pastEdge,
                                             const std::optional<SchedulingPreferencesSnapshot>& preferences,
                                             std::function<void()> then = {});
    // With `then`, the letters of at least this many facts are planned on the composition worker and
    // merged when it is done (nothing is returned then); `then` follows the merge, or its dropping when
    // a newer reconciliation came meanwhile.
    static constexpr std::size_t kOffMainNoRoomTasks = 64;
    struct NoRoomLetterWork;
    std::set<QString> mergeNoRoomLetters(NoRoomLetterWork& work);
    void keepOpenNoRoomFacts(NoRoomLetterWork& work) const;
    quint64 noRoomLetterSerial_ = 0;
    // What the last reconciliation planned from when it changed no letter; see reconcileNoRoomLetters.
    struct NoRoomLetterQuiet;
    std::shared_ptr<const NoRoomLetterQuiet> noRoomLetterQuiet_;
    void refreshNoRoomLetters(const std::set<QString>& excluding, platform::Date now);
    // A replan over a long list reconciles its no-room letters a turn later, from the inputs it had;
    // any other reconciliation, and the quit, run the waiting ones first, in the order they came.
    struct ReplanNoRoomLetters {
        std::vector<QString> flagged;
        std::map<QString, double> shortfall;
        std::set<QString> considered;
        std::vector<ScheduledBlockRef> blocks;  // the plan the letters are worked out against
        std::vector<ScheduledBlockRef> published;  // the plan the replan left, for its record
        platform::Date now;
        bool pastEdge = false;
        SchedulingPreferencesSnapshot preferences;
    };
    std::vector<std::shared_ptr<ReplanNoRoomLetters>> pendingReplanNoRoomLetters_;
    bool flushingReplanNoRoomLetters_ = false;
    bool flushesReplanNoRoomLettersAtQuit_ = false;
    void deferReplanNoRoomLetters(std::shared_ptr<ReplanNoRoomLetters> pending);
    void flushReplanNoRoomLetters();
    ReplanLetterRecord runReplanNoRoomLetters(const ReplanNoRoomLetters& pending);

    // ---- Daily letter (MirnArch+DailyLetter.cpp)

    // Once a day, the look-ahead letter from today's facts: skipped when today was attempted or any
    // letter is dated today; otherwise the model's offer when the letter validator accepts it, else the
    // deterministic template line (or the facts' summary line). Written by a main-thread task.
    void writeDailyLetterIfNeeded(const LetterFacts& facts);
    // After today's seal: today's facts, the morning notification armed with their summary line, and
    // the letter.
    void dailyLetterAfterSealingToday();
    // Today's look-ahead letter says what today's plan now holds: its line is written again from the
    // plan's facts when they read otherwise than when it was written. Called after each plan change.
    void followDailyLetter();
    // Today's look-ahead letter as written: its id, its day, the template line of the facts it was
    // written from, and the deadline at risk then.
    struct DailyLetterKept {
        QUuid id;
        platform::Date day;
        QString plainLine;
        std::optional<LetterFacts::DeadlineRisk> risk;
    };
    std::optional<DailyLetterKept> dailyLetterKept_;
    // Today's look-ahead letter in the letterbox, as an earlier launch wrote it, looked for once a day;
    // whether one was found.
    bool findTodaysLetter(const platform::Calendar& current, platform::Date now);
    std::optional<platform::Date> dailyLetterSought;
    // Replaces the on-device model client (a scripted one in tests).
    void setFoundationClassifier(std::unique_ptr<BackgroundTaskClassifier> client);

    // ---- Tasks page row actions (MirnArch+RowActions.cpp)
    // Completes the task: its pending block (and with it the task) when the plan holds one, else the
    // task alone; a refused save leaves it open (the save reports the failure).
    void completeTask(const UnifiedTask& task);

    // ---- Sealing days, the week plan, tomorrow's choices, today's state, the shortfall audit and the
    //      own-calendar mirror (MirnArch+Sealing.cpp, +WeekPlan.cpp, +DayState.cpp, +ShortfallAudit.cpp,
    //      +Mirror.cpp, +Calendar.cpp)

    // Seals the day with copies of the blocks (set-aside work left out) and brings the plan in line.
    // For tomorrow the must-do flags follow `lockedIn` (the locked-in set when absent), which is
    // emptied afterwards when `clearingLockIn`. Today's or tomorrow's seal replaces the must-do marks.
    void sealDay(const std::vector<ScheduledBlockRef>& blocks, platform::Date day,
                 const std::optional<std::set<QString>>& lockedIn, bool clearingLockIn);
    // Replaces each given sealed day by copies of the blocks starting on it; never seals a new day.
    void resealDays(const std::set<platform::Date>& days, const std::vector<ScheduledBlockRef>& blocks);
    // Adds copies of the blocks to their sealed days; gives the inserted copies.
    std::vector<ScheduledBlockRef> insertPushedBlocks(const std::vector<ScheduledBlockRef>& blocks);
    // Removes these very objects from their sealed days.
    void removePushedBlocks(const std::vector<ScheduledBlockRef>& blocks);

    static constexpr const char* kExplicitlyLockedPlanDayKey = "mirn.explicitlyLockedPlanDay";
    // The zone the locked plan day was written in, so that another zone reads the same calendar date.
    static constexpr const char* kExplicitlyLockedPlanDayZoneKey = "mirn.explicitlyLockedPlanDay.zone";
    // Marks the task must-do (never a task of a non-work list), flagging its blocks sealed today.
    void markMustDo(const QString& taskID);
    // The Monday of the current week, whatever the calendar's first weekday.
    platform::Date currentWeekStart() const;
    void persistKanbanWeekPlan();
    static std::vector<ScheduledBlockRef> openBlocks(const std::vector<ScheduledBlockRef>& blocks,
                                                     const std::set<QString>& excludingTaskIDs);
    void toggleTomorrowChoice(const QString& taskID);
    void toggleTomorrowByHand(const QString& taskID);
    // Seals the evening's plan of the day and locks its open task blocks to it (a lock on another
    // day wins unless the task was added by hand).
    void sealHandPlannedDay(const std::vector<ScheduledBlockRef>& blocks, platform::Date day,
                            const std::optional<std::set<QString>>& lockedIn, bool clearingLockIn);
    std::set<QString> sealedTaskIDs(platform::Date day) const;
    // Commits a chosen day from the evening: plans it from the chosen tasks, seals it, arms its
    // task-start notifications and, when the day has tasks set aside, asks for a full regeneration.
    // The planning runs on the composition worker and the rest when it lands; a later commit, or a
    // change to what it planned from, takes the place of one still planning.
    void commitEveningPlan(platform::Date day, const std::set<QString>& chosenIDs, bool handPlanned);
    // The same commit done at once, on the calling thread; `regenerate` false asks for no regeneration.
    void commitEveningPlanNow(platform::Date day, const std::set<QString>& chosenIDs, bool handPlanned, bool regenerate = true);
    // Commits tomorrow `delay` seconds from now, unless `ready` (asked then) says no. A quit before
    // then commits at once; a request made once quitting began is dropped (the quit committed).
    void commitEveningPlanAfter(double delay, std::set<QString> chosenIDs, bool handPlanned, std::function<bool()> ready);
    // The evening ritual on screen: what closing it now would commit (nothing while it loads). The quit
    // commits it, as the ritual's own closing comes after the quit.
    std::function<std::optional<std::set<QString>>()> eveningRitualChoice;
    // The quit: what waits to be committed is committed now, the latest request last.
    void settleEveningCommits();
    // The latest evening commit asked for and not sealed yet, kept until it lands.
    static constexpr const char* eveningCommitDueKey = "mirn.eveningCommitDue.v1";
    // The launch: the commit a killed session asked for and never sealed is finished, as it would have
    // been, while its day is still tomorrow; else it is let go.
    void finishEveningCommitLeftDue();
    // Later days' unpinned work of these tasks beyond what each still owes leaves the plan; `dayBlocks`,
    // when given, are the day's blocks about to be sealed, reckoned in place of those it holds now.
    void dropWorkBeyondWhatIsOwed(platform::Date day, const std::set<QString>& taskIDs,
                                  const std::vector<ScheduledBlockRef>* dayBlocks = nullptr);
    std::optional<platform::Date> explicitlyLockedPlanDay() const;
    void setExplicitlyLockedPlanDay(std::optional<platform::Date> day);
    static std::vector<QString> orderedIDs(const std::vector<QString>& ids, const std::set<QString>& excluding);

    // Today's state.
    bool coreWinsDone() const;
    bool isDayComplete();
    std::vector<TodayRequiredWork> todayRequiredWork();
    bool isPressingDeadline(const platform::Reminder& reminder, const TaskMeta* meta, platform::Date today) const;
    std::optional<platform::Date> daylightEdge(platform::Date day) const;
    bool isPastEdge(platform::Date moment, const SchedulingPreferencesSnapshot& preferences) const;
    bool isPastEdgeNow() const;
    bool isOffTheClock() const { return isPastEdgeNow(); }
    bool isScholeEvening();
    bool shouldOpenRitualAtDusk(bool alreadyHandled);
    bool hasCalledItADayToday() const;
    void callItADay();
    bool hasHandledRitualDuskToday() const;
    void markRitualDuskHandled();
    std::set<QString> completedTaskIDs() const;
    struct TodayBlockFact {
        QString taskID;
        platform::Date start;
        bool completed = false;
    };
    std::vector<TodayBlockFact> todayBlockFacts();
    std::set<QString> afterEdgeTaskIDs();

    // A chosen day's plan: copies of its sealed plan when that already holds every chosen task, else
    // the day planned afresh around what it shows. Seals nothing.
    std::vector<ScheduledBlockRef> planChosenDay(platform::Date day, const std::set<QString>& chosenIDs);
    // What planning a chosen day reads, or the copies of its sealed plan when that holds every chosen task.
    struct ChosenDayPlanning {
        std::optional<std::vector<ScheduledBlockRef>> sealedCopies;
        platform::Date dayStart;
        std::set<QString> candidates;
        std::vector<CultivationPacer::CultivationPortion> portions;
        std::set<QString> held;
    };
    ChosenDayPlanning chosenDayPlanning(platform::Date day, const std::set<QString>& chosenIDs);
    std::set<QString> heldTaskIDs(platform::Date day, const std::set<QString>& ids);
    static std::vector<CultivationPacer::CultivationPortion> practicePortions(const std::vector<ScheduledBlockRef>& blocks);

    // After a plan was committed: turns its shortfalls into no-room letters (once per plan's facts).
    // With `then`, the letters may be merged later (see reconcileNoRoomLetters); `then` follows them.
    void auditDeadlineShortfall(const std::vector<ScheduledBlockRef>& blocks, const std::set<QString>& settledIDs,
                                std::function<void()> then = {});
    // Seconds of the reminder's open work planned after its deadline (0 once the deadline passed).
    double secondsAfterDue(const platform::Reminder& reminder, const std::vector<ScheduledBlockRef>& blocks,
                           platform::Date now) const;

    // The own-calendar mirror: the changes that bring a day's focus events in line with its blocks.
    using MirnFocusBlockSnapshot = mirn::MirnFocusBlockSnapshot;
    using MirnFocusSyncAction = mirn::MirnFocusSyncAction;
    static std::vector<MirnFocusSyncAction> focusSyncActions(const std::vector<MirnFocusEventSnapshot>& existing,
                                                             const std::vector<MirnFocusBlockSnapshot>& desired);
    static std::vector<std::size_t> indicesByStart(const std::vector<std::size_t>& positions,
                                                   const std::vector<MirnFocusBlockSnapshot>& list);
    // Mirrors the day's open work blocks (its sealed entry when there is one) into the own calendar and
    // marks the mirrored blocks sealed. `done` runs when it is over.
    void seal(platform::Date day, std::function<void()> done = {});
    // The open work blocks the week grid files under a day, the ones its mirror holds: a sealed day's
    // own blocks wherever they now fall, else the plan's blocks starting on the day that no sealed day holds.
    std::vector<ScheduledBlockRef> mirroredBlocks(platform::Date dayStart);
    // The zone of the mirror's last pass in this process: a first pass, or one in another zone, mirrors
    // the whole horizon, whose events an earlier run or zone wrote by other days.
    std::optional<QByteArray> focusMirrorZone_;
    // A work plan overlaps a timed event, or the events were not yet taken into the plan.
    static bool eventsConflictWithPlan(const std::vector<ScheduledBlockRef>& blocks,
                                       const std::vector<platform::CalendarEvent>& events);
    // After calendar changes: re-checks the day and regenerates (today) or replans the sealed day.
    void reconcileCalendarChange(platform::Date day, std::function<void()> done = {});
    // Replans a sealed later day, keeping what may not move; days before today are left alone.
    void replanDayForCalendar(platform::Date day, std::function<void()> done = {});
    // Today's sealed work that a timed event now lies over, or that the day's hours no longer hold, moves
    // to the first free stretch of the hours after now; work with no such stretch leaves the day and is
    // named as not fitting.
    // The person's own times stay. Whether anything changed.
    bool moveSealedTodayOffEvents(platform::Date today);
    // Today's seal that lays other work ahead of work owed now, none of it locked to today by the person,
    // is laid again in the day's order: a path's mistake is mended, not carried forward. Whether it was.
    bool putSealedTodayInOrder(platform::Date today);


Q_SIGNALS:
    // A reason for regeneration; debounced by 300 ms into `regenerateAfterAuthorization`.
    void authRegenTrigger(const QString& reason);
    // The system time zone differs from the one last seen (checked on activation and every minute).
    void systemTimeZoneDidChange();
    // Another program changed the calendars or task lists (the calendar manager's `calendarDidChange`:
    // never the program's own writes coming back), as soon as heard, ahead of the change pass's throttle.
    void calendarStoreChanged();
    // Sent before any published property changes.
    void objectWillChange();
    // Task list
    void unifiedTasksChanged();
    // The plan
    void ghostBlocksChanged();
    void scheduleRevisionChanged();
    void scheduleAnimationEventChanged();
    void calendarDayKeyChanged();
    void geneticResultsChanged();
    // Sealed days, locks, set-asides and the week plan
    void mustDoTaskIDsChanged();
    void lockedInForTomorrowChanged();
    void setAsideForTomorrowChanged();
    void kanbanWeekPlanChanged();
    void calledItADayDateChanged();
    void ritualDuskHandledDateChanged();
    // Window planning results and planning switches
    void lastUnplacedTaskIDsChanged();
    void weekendOverrideForCurrentWeekChanged();
    // Week drag
    void weekViewIsVisibleChanged();
    void dragAdvisoryChanged();
    void dragAdvisoryLifecycleChanged();
    void showMoveUndoToastChanged();
    void undoMovedTaskIDChanged();
    void dueTodayDragOfferChanged();
    // Launch
    void hasCompletedFirstLoadChanged();
    // Task fetch, capture and classification
    void lastErrorChanged();
    void refiningTaskIDsChanged();
    // Replanning during the day
    void isSettlingChanged();
    void settlingConsideredTaskIDChanged();
    void settlingConsideredOccurrenceChanged();
    void settlingPreviewAllBlocksChanged();
    void completionPullOfferChanged();
    void isReplanningChanged();
    void affectedReplanTaskIDsChanged();
    void replanCountChanged();
    void recentSurprisingDecisionsChanged();
    // Navigation requests
    void showQuickAddChanged();
    void navigateToNowRequestedChanged();
    void navigateToCalendarRequestedChanged();
    // Focus timer
    void activeTimerBlockChanged();
    void timerStartTimeChanged();
    void isTimerPausedChanged();
    void timerPauseReasonChanged();
    void activePracticeHabitChanged();
    void pendingTimerResumePromptChanged();
    void stillOnTaskCheckInChanged();
    void showTimerAlertChanged();
    // Completion, history and undo
    void intentionAffirmationTextChanged();
    void showUndoToastChanged();
    void undoDeletedTaskIDChanged();
    void completedHistoryChanged();
    void completedTodayBlocksChanged();
    void deletedHistoryChanged();
    // Write-failure toast
    void showEventKitWriteFailedToastChanged();
    void writeFailureToastMessageChanged();
    void writeFailureToastWrapsChanged();
    void writeFailureToastStaysChanged();
    void weekendSchedulingEnabledChanged();
    void workAheadEnabledChanged();

private:
    // What a carry of unfinished work is worked out from. The carry with the same inputs again finds
    // nothing to change, so the minute's check skips it; a rollback of the records forgets them.
    struct CarryInputs {
        platform::Date today;
        bool pastEdge = false;
        quint64 tasksRevision = 0;
        // Which tasks are done and which records they carry, as these change in place.
        quint64 tasksState = 0;
        std::vector<QString> planned;
        std::vector<QString> deferred;
        bool operator==(const CarryInputs&) const = default;
    };
    CarryInputs carryInputs(platform::Date now, bool pastEdge);
    // Of today's planned work and edge-deferred tasks, those not done.
    std::set<QString> unfinishedOf(const CarryInputs& inputs) const;
    std::optional<CarryInputs> carriedFrom_;
    // Announces the change and stores the value; false (and nothing sent) when it is unchanged.
    template <class T>
    bool assign(T& field, const T& value);
    void announceChange();
    // Runs after every assignment of `ghostBlocks`.
    void ghostBlocksDidChange();
    void restoreDragAdvisory();
    bool storedFlag(const char* key) const;
    // Adds the tasks of open blocks moved off the time the person gave them to the unplaced names.
    void nameWorkMovedOffItsTime(const std::vector<ScheduledBlockRef>& blocks);
    // Names the open tasks whose locked time ahead no block of the plan holds any more (the person's
    // hours closed over it, say): the plan moved them, and the person is told.
    void nameTimeLocksNotKept(const std::vector<ScheduledBlockRef>& blocks);

    // Regeneration driver.
    struct RegenerationRun;
    void runRegenerationLoop(std::function<void()> done);
    void runPasses(const std::shared_ptr<RegenerationRun>& run);
    bool continueAfterPass(const std::shared_ptr<RegenerationRun>& run);
    // Publishes the pass's plan; `then` once its letters are in too.
    void commitPass(const std::vector<ScheduledBlockRef>& blocks, std::function<void()> then);
    void finishCommittedPass(const std::vector<ScheduledBlockRef>& blocks);
    void adoptComposedWindow(const std::vector<ScheduledBlockRef>& blocks, bool reflow);
    void keepRunningBlockInPlan();
    void composeAndAdopt(bool reflow, std::function<void()> done);
    std::vector<ScheduledBlockRef> todayOpenWorkBlocks() const;

    // Task list. A load that meets many tasks for the first time builds the list in slices, one per
    // turn of the event loop; `then` runs once the list is published (or the load was given up).
    struct TaskListLoad;
    void loadUnifiedTasks(std::function<void()> then);
    void continueTaskListLoad(const std::shared_ptr<TaskListLoad>& load);
    // The load reads the task records a page a turn, then lists the tasks.
    void readTaskRecordPage(const std::shared_ptr<TaskListLoad>& load, std::optional<qint64> after);
    // Matches the read reminders with their records once every page is in, and goes on with the list.
    void startTaskListBuild(const std::shared_ptr<TaskListLoad>& load);
    // A page of 1,000 records took 35 ms of the main thread's time, and 70-250 ms on a busy machine.
    static constexpr int kTaskRecordPage = 250;
    // Publishes the load's list; settleTaskList then logs the import, credits logged work and weeds the
    // plan of tasks that are gone or done.
    void finishTaskListLoad(TaskListLoad& load);
    void settleTaskList(const TaskListLoad& load);
    // Marks the next slice of the load's first-seen tasks as refining; once all are marked their
    // refinement is asked for. True when none is left.
    bool markFirstSightRefinements(TaskListLoad& load);
    // Takes the refinements [from, to) of `finished` out of `refiningTaskIDs`.
    void finishRefinementSlice(const std::vector<FirstSightRefinement>& finished, std::size_t from, std::size_t to);
    // Joins the reminders from `load.next` on to the build, stopping after a slice of first sights;
    // true when every reminder is in.
    bool buildUnifiedTaskSlice(TaskListLoad& load);
    // Makes the records of the load's first-seen reminders on the first-sight workers, then goes on
    // with the load on the main thread.
    void makeFirstSightRecordsOffMain(const std::shared_ptr<TaskListLoad>& load, std::vector<std::size_t> unseen);
    // The slice of a load whose first-seen records were made off the main thread: inserts them into
    // the context; true when every reminder is in.
    bool insertMadeRecordSlice(TaskListLoad& load);
    void resumeFetchWaiters();

    // Subscriptions.
    void observeAuthorizationFlag(bool (CalendarManager::*flag)() const, void (CalendarManager::*changed)(),
                                  const char* message, const QString& reason);
    void runLaunchTask();
    bool didStartSubscriptions_ = false;
    QString pendingAuthRegenReason_;
    std::unique_ptr<platform::Debouncer> authRegenDebouncer_;
    std::unique_ptr<platform::Debouncer> preferencesDebouncer_;

    Services services_;
    platform::ModelContext* modelContext_ = nullptr;
    std::shared_ptr<SchedulingEngine> schedulingEngine_;
    WeeklyPacingEngine weeklyEngine_;
    std::unique_ptr<IntraDayReplanEngine> replanEngine_;
    std::unique_ptr<FocusClock> focusClock_;
    std::unique_ptr<BackgroundTaskClassifier> foundationClassifier_;
    std::optional<CultivationPacer> cultivationPacer_;

    // Task list
    std::vector<UnifiedTask> unifiedTasks_;
    // Each entry of `unifiedTasks_` as (hash of its id, position), ordered, made once for the list of one
    // revision: each turn of the mirror looks a day's tasks up in a list of tens of thousands. Flat, so
    // that making and dropping it allocates once rather than a node and a copied id per task.
    mutable std::optional<std::pair<quint64, std::vector<std::pair<std::size_t, std::size_t>>>> unifiedTaskPositions_;
    // The plan
    std::vector<ScheduledBlockRef> ghostBlocks_;
    // The shown work the last run kept, until this run publishes its own plan.
    std::vector<WindowCompositionInput::PreviousWork> shownWorkAtLaunch_;
    int scheduleRevision_ = 0;
    std::optional<ScheduleAnimationEvent> scheduleAnimationEvent_;
    platform::Date calendarDayKey_;
    std::map<ScheduleSpecies, std::vector<ScheduledBlockRef>> geneticResults_;
    // Sealed days, locks, set-asides and the week plan
    std::set<QString> mustDoTaskIDs_;
    // Evening commits (MirnArch+EveningCommit.cpp).
    // Counts the compositions whose engine state was taken back (what a day's planning reads of it changed).
    quint64 compositionsAdopted_ = 0;
    struct EveningCommitMark {
        quint64 tasks = 0;
        quint64 compositions = 0;
        int schedule = 0;
        std::optional<std::vector<ScheduledBlockRef>> sealedDay;
        std::map<QString, std::set<platform::Date>> aside;
        std::map<QString, platform::Date> locked;
        std::set<QString> mustDo;
        std::set<QString> byHand;
        std::set<QString> refining;
        std::vector<std::pair<QString, qint64>> intents;
        bool operator==(const EveningCommitMark&) const = default;
    };
    struct EveningCommitPlanning {
        quint64 generation = 0;
        platform::Date day;
        std::set<QString> chosenIDs;
        bool handPlanned = false;
        EveningCommitMark mark;
    };
    struct DueEveningCommit {
        quint64 token = 0;
        std::set<QString> chosenIDs;
        bool handPlanned = false;
        std::function<bool()> ready;
    };
    EveningCommitMark eveningCommitMark(platform::Date dayStart);
    void sealEveningPlan(const std::vector<ScheduledBlockRef>& blocks, platform::Date day, const std::set<QString>& chosenIDs,
                         bool handPlanned, bool regenerate);
    quint64 eveningCommitGeneration_ = 0;
    std::optional<EveningCommitPlanning> eveningCommitPlanning_;
    // The day the evening last sealed and the choice it sealed there.
    std::optional<std::pair<platform::Date, std::set<QString>>> eveningSealedChoice_;
    std::vector<DueEveningCommit> eveningCommitsDue_;
    quint64 eveningCommitTokens_ = 0;
    // What the preferences hold under `eveningCommitDueKey`.
    std::optional<EveningCommitDue> eveningCommitDue_;
    void keepEveningCommitDue(platform::Date day, const std::set<QString>& chosenIDs, bool handPlanned);
    // Forgets the kept commit when it is this one.
    void forgetEveningCommitDue(platform::Date day, const std::set<QString>& chosenIDs, bool handPlanned);
    void dropEveningCommitDue();
    std::set<QString> lockedInForTomorrow_;
    std::set<QString> setAsideForTomorrow_;
    std::map<platform::Date, std::vector<QString>> kanbanWeekPlan_;
    std::optional<platform::Date> calledItADayDate_;
    std::optional<platform::Date> ritualDuskHandledDate_;
    // Window planning results and planning switches
    std::vector<QString> lastUnplacedTaskIDs_;
    std::optional<bool> weekendOverrideForCurrentWeek_;
    // Week drag
    bool weekViewIsVisible_ = false;
    std::optional<DragAdvisoryDecision> dragAdvisory_;
    std::optional<DragAdvisoryLifecycle> dragAdvisoryLifecycle_;
    bool showMoveUndoToast_ = false;
    std::optional<QString> undoMovedTaskID_;
    std::optional<DueTodayDragOffer> dueTodayDragOffer_;
    // Launch
    bool hasCompletedFirstLoad_ = false;
    // Task fetch, capture and classification
    std::optional<QString> lastError_;
    std::set<QString> refiningTaskIDs_;
    // Replanning during the day
    bool isSettling_ = false;
    std::optional<QString> settlingConsideredTaskID_;
    std::optional<platform::Date> settlingConsideredOccurrence_;
    bool settlingPreviewAllBlocks_ = false;
    std::optional<CompletionPullOffer> completionPullOffer_;
    bool isReplanning_ = false;
    std::set<QString> affectedReplanTaskIDs_;
    int replanCount_ = 0;
    std::vector<SurprisingDecision> recentSurprisingDecisions_;
    // Navigation requests
    bool showQuickAdd_ = false;
    bool navigateToNowRequested_ = false;
    bool navigateToCalendarRequested_ = false;
    // Focus timer
    ScheduledBlockRef activeTimerBlock_;
    std::optional<platform::Date> timerStartTime_;
    bool isTimerPaused_ = false;
    TimerPauseReason timerPauseReason_ = TimerPauseReason::none;
    std::optional<Habit> activePracticeHabit_;
    bool pendingTimerResumePrompt_ = false;
    bool stillOnTaskCheckIn_ = false;
    std::optional<TimerAlert> showTimerAlert_;
    // Completion, history and undo
    std::optional<QString> intentionAffirmationText_;
    bool showUndoToast_ = false;
    std::optional<QString> undoDeletedTaskID_;
    // The pending deletion: every block it took off the plan, its title, and which deletion it is.
    std::vector<ScheduledBlockRef> pendingDeletionBlocks_;
    QString pendingDeletionTitle_;
    quint64 pendingDeletionSerial_ = 0;
    std::map<platform::Date, std::vector<ScheduledBlockRef>> pendingDeletionSealed_;
    std::vector<HistoryEntry> completedHistory_;
    std::vector<ScheduledBlockRef> completedTodayBlocks_;
    std::vector<HistoryEntry> deletedHistory_;
    // Write-failure toast
    bool showEventKitWriteFailedToast_ = false;
    QString writeFailureToastMessage_ = QString::fromLatin1(kWriteFailureMessage);
    bool writeFailureToastWraps_ = true;
    bool writeFailureToastStays_ = false;

    // main-thread turns: what a long task list spreads over several turns of the main thread
    // From this many listed tasks on, a committed pass audits its shortfall in the turn after its
    // publication.
    static constexpr std::size_t kDeferredShortfallAuditTasks = 400;
    // From this many tasks composed on the worker on, a composition's blocks are handed on in the turn
    // after the one that took it in.
    static constexpr std::size_t kDeferredPublicationTasks = 400;
    // From this many listed tasks on, the sweeps after a listing and what waits for the list follow
    // in turns of their own.
    static constexpr std::size_t kDeferredListFollowUpTasks = 400;
    // The orphan sweep and the first load sweep that follow a listing.
    void followUpTaskList(const TaskListLoad& load);
    // setRefiningTaskIDs without copying a set of a whole import.
    void takeRefiningTaskIDs(std::set<QString>&& value);

    // The steps of `captureTask`: the list it lands in, its record written from the reading, and the
    // list refresh and refinement that follow.
    std::optional<platform::StoreCalendar> captureList(const std::optional<QString>& chosenID);
    // A new record for the reminder (estimate 1800 s) in the context, not yet saved.
    std::shared_ptr<TaskMeta> insertTaskMeta(const platform::Reminder& reminder);
    void writeCapturedRecord(TaskMeta& record, const TaskParseResult& parse);
    void followUpCapture(const QString& taskID, const TaskParseResult& parse);

    // The steps of `conserveReplan` (MirnArch+ReplanConservation.cpp).
    std::vector<ScheduledBlockRef> placeDeferredTomorrow(const std::vector<ScheduledBlockRef>& plan, const ReplanConservationInput& input,
                                                         const std::set<QString>& deferSet, const std::map<QString, double>& shortfall,
                                                         platform::Date tomorrow);
    void conserveShortfall(std::vector<ScheduledBlockRef>& plan, const ReplanConservationInput& input,
                           std::map<QString, double>& shortfall, const std::vector<ScheduledBlockRef>& tomorrowPlaced,
                           const LearnedDurationModel* learned, ReplanConservation& outcome);
    std::vector<ScheduledBlockRef> refillToday(const std::vector<ScheduledBlockRef>& plan, const ReplanConservationInput& input,
                                               std::map<QString, double>& shortfall, const std::set<QString>& refill,
                                               const LearnedDurationModel* learned);
    // The open days from tomorrow on, in order, take what tomorrow, today and the previous blocks could
    // not, in the room the plan holds there (its breathing room included): each task its seconds (none:
    // whatever it still needs). The blocks laid; `owed` keeps what is left.
    std::vector<ScheduledBlockRef> placeOnLaterDays(const std::vector<ScheduledBlockRef>& plan, const ReplanConservationInput& input,
                                                    std::map<QString, std::optional<double>>& owed);
    DayPlacementRequest laterDayRequest(const ReplanConservationInput& input, platform::Date day,
                                        const std::vector<ScheduledBlockRef>& plan,
                                        const std::map<QString, std::optional<double>>& owed) const;
    // Adds the tasks left with no home to the unplaced names.
    void nameTasksWithNoHome(const std::vector<QString>& noHome);
    // A sealed tomorrow keeps of the plan only its own tasks and tomorrow's locks; false without one.
    bool followSealedTomorrow(const std::vector<ScheduledBlockRef>& plan, platform::Date tomorrow);

    // The steps of `planWindow`, in its order (MirnArch+Planning.cpp).
    struct WindowPlanRequest;
    std::shared_ptr<const std::set<QString>> windowConsideredIDs(const std::vector<UnifiedTask>& windowTasks);
    void composeWindowPlan(WindowPlanRequest plan);
    void copyWindowPlanTasks(WindowPlanRequest plan, std::vector<CalendarEventSnapshot> events);
    void runWindowPlanJob(WindowPlanRequest plan, const std::vector<CalendarEventSnapshot>& events,
                          std::optional<std::vector<UnifiedTask>> copies, qint64 copyMs);
    void takeWindowPlan(WindowPlanRequest plan, WindowCompositionResult& result, const std::shared_ptr<std::atomic<bool>>& abandon,
                        quint64 serial, qint64 snapshotMs);
    void publishWindowPlan(WindowPlanRequest plan, WindowComposition composition, qint64 snapshotMs, qint64 composedMs);

    // ---- Week drag preview (MirnArch+DragPreview.cpp, +DragLanding.cpp, +DragOverflowDays.cpp,
    //      +DragEligibility.cpp, +DragTargetDay.cpp, +DropLock.cpp, DragSittingTrim.cpp)
public:
    // A busy stretch of a day's time line, (start, end); pairs whose end is not after their start are ignored.
    using BusyPair = std::pair<platform::Date, platform::Date>;
    // Landings sit on a 5-minute grid counted from the reference instant.
    static constexpr platform::TimeInterval kLandingGridSeconds = 300.0;
    // What the overflow days of one drop are built from.
    struct DragOverflowContext {
        platform::Date targetDay;                      // start of the day the block was dropped on
        platform::Calendar calendar;
        std::set<platform::Date> committedDays;        // starts of the committed days ahead
        SchedulingPreferencesSnapshot preferences;
        std::vector<ScheduledBlockRef> schedule;       // copies of the ghost schedule before the drop
        QString taskID;                                // the dragged task
        platform::Date sourceDay;                      // start of the day it was dragged from
        std::optional<platform::Date> preDragStart;    // its start before the drop, when known
    };

    // The target day as the day placer lays it with the task on it. None for a task that is unknown or
    // completed. Writes nothing (the speed profile may be created on first use).
    std::optional<DragSchedulePreview> previewWeekDrag(const QString& taskID, platform::Date day);
    // The placer-free first answer when a carry begins: the first start between the day's timed events.
    std::optional<DragSchedulePreview> dragPreview(const QString& taskID, platform::Date day);
    // Where a block of `duration` lands on the day among its timed events, keeping `existingStart` when
    // it still fits; none when the window is too short or nothing fits.
    std::optional<platform::Date> dragLanding(platform::Date day, std::optional<platform::Date> existingStart,
                                              platform::TimeInterval duration, const QString& movingTaskID = QString());
    // The taken times of a day as the plan's free-time model has them, by start: its timed events and
    // the fixed times of the open work other than `movingTaskID`'s (MirnArch+DragFreeTime.cpp).
    std::vector<DateInterval> dragTakenTimes(platform::Date day, const SchedulingPreferencesSnapshot& preferences,
                                             const QString& movingTaskID);
    // The same of a day already read.
    static std::vector<DateInterval> dragTakenTimes(const DayFreeTime& free, const QString& movingTaskID);
    // The day's free time as the plan's free-time model has it, the one reading of a day by the week drag's
    // preview, landing, commit, overflow days and undo; none when the calendar gives no such day.
    std::optional<DayFreeTime> dragDayFreeTime(platform::Date day, const SchedulingPreferencesSnapshot& preferences);
    // The day's hours as one span, from their first minute to the work end; none on a closed day.
    static std::optional<DateInterval> dragDayHours(const DayFreeTime& free);
    // The parts of that span the person's hours leave out (the availability's gaps), by start.
    static std::vector<DateInterval> dragHoursGaps(const DayFreeTime& free);
    // Whether the span overlaps none of its day's taken times, `taskID`'s own fixed time aside.
    bool isStillFree(const DateInterval& span, const QString& taskID);
    // The work blocks among `blocks` that overlap a taken time of their day, their own task's fixed time aside.
    std::vector<ScheduledBlockRef> blocksWhoseTimeIsTaken(const std::vector<ScheduledBlockRef>& blocks);
    // Keeps the move's undo record and shows its toast until `dismissAfter` has passed.
    void offerMoveUndo(const MoveUndoState& record, platform::TimeInterval dismissAfter);
    // The day placer's request for a dragged task's day, the same for the preview and the commit.
    DayPlacementRequest dragPlacementRequest(const DayFreeTime& free, std::vector<UnifiedTask> tasks,
                                             const SchedulingPreferencesSnapshot& preferences);
    // Moves the task's day lock and set-aside to the drop's day; answers the day it was locked to before.
    std::optional<platform::Date> carryDayTiesToDrop(const QString& taskID, platform::Date targetDayStart);
    // Unlocks, from the target day, the other tasks whose blocks the push sent off it; answers what it released.
    std::map<QString, platform::Date> releaseTiesPushedOff(const std::vector<ScheduledBlockRef>& pushedOff, const QString& taskID,
                                                           platform::Date targetDayStart);
    // The first start not before `from` at which the block overlaps no busy pair (touching is allowed).
    static platform::Date earliestFreeStart(platform::Date from, const std::vector<BusyPair>& busy, platform::TimeInterval duration);
    // The free start nearest `to`, forward or backward; a backward answer before `notBefore` is not taken.
    static platform::Date nearestFreeStart(platform::Date to, const std::vector<BusyPair>& busy, platform::TimeInterval duration,
                                           std::optional<platform::Date> notBefore);
    // The requested start snapped to the grid inside the window and clear of the occupied intervals.
    static platform::Date snappedLanding(platform::Date requested, platform::Date windowStart, platform::Date windowEnd,
                                         const std::vector<DateInterval>& occupied, platform::TimeInterval duration);
    // A day after the target day, as its free time reads, as room for pushed work; none for a committed
    // day, a closed day or one whose hours end at its start.
    static std::optional<DragOverflowDay> overflowDay(const DayFreeTime& free, const DragOverflowContext& context);
    // The intervals of the day's ghost blocks that a drop does not move, in schedule order.
    std::vector<DateInterval> fixedIntervals(platform::Date day, const std::optional<QString>& excluding) const;
    // The open tasks with work on the day, one entry per block in start order, then the dragged task.
    std::vector<UnifiedTask> targetDayBlocks(platform::Date day, const std::shared_ptr<platform::Reminder>& reminder,
                                             const std::shared_ptr<TaskMeta>& meta);
    // The day's paced seconds (`WeeklyPacingEngine::dayCapacities` for one day) from events already
    // read over at least the day's span, so that a drop reads the calendars once.
    WeeklyPacingEngine::DayMap dayCapacityFrom(platform::Date dayStart, const std::vector<CalendarEventSnapshot>& events,
                                               const SchedulingPreferencesSnapshot& preferences) const;
    // Locks the task's record to `time` and moves its ghost blocks there; false when the task or its
    // record is not found.
    bool lockToTimeOnDrop(const QString& taskID, platform::Date time, std::optional<platform::Date> origin = std::nullopt);
    // The ghost blocks (the same objects) that a lock to `time` applies to.
    std::vector<ScheduledBlockRef> blocksToLock(std::optional<platform::Date> origin, const QString& taskID,
                                                platform::Date time) const;
    // The merged schedule after a drop with the dragged task's surplus sittings left out.
    static std::vector<ScheduledBlockRef> trimSittingsAfterDrag(const std::vector<ScheduledBlockRef>& blocks, const QString& taskID,
                                                                platform::Date landedStart, bool multiSitting, double remaining,
                                                                const ScheduledBlockRef& underWay = nullptr);

    // ---- Week shortfall and its mark (MirnArch+WeekSurface.cpp)
public:
    static constexpr const char* kWeekShortfallMarkSignatureKey = "mirn.weekShortfall.markSignature";
    static constexpr double kWeekShortfallFloorSeconds = 3600.0;
    static constexpr double kPlannedShortfallFloorSeconds = 900.0;
    // The deadlines of the window that its days cannot hold, as the week view reads them out.
    const std::optional<PlanOverflow::WeekSurface>& weekShortfallSurface() const { return weekShortfallSurface_; }
    void setWeekShortfallSurface(const std::optional<PlanOverflow::WeekSurface>& value);
    // The same surface when the week's mark has something new to say, else none.
    const std::optional<PlanOverflow::WeekSurface>& weekShortfallMarkSurface() const { return weekShortfallMarkSurface_; }
    void setWeekShortfallMarkSurface(const std::optional<PlanOverflow::WeekSurface>& value);
    // The week shortfall of a window's tasks against its day capacities, with the push search of the
    // reported deadline's largest task; none when no shortfall reaches an hour. `held`: the seconds of
    // each task's work its fixed times hold, asked of no day; with `shortInPlan`, only the deadlines by
    // which one of its tasks is due count. Pure, so a composition off the main thread can ask it.
    static std::optional<PlanOverflow::WeekSurface> weekShortfall(const std::vector<UnifiedTask>& tasks, platform::Date windowStart,
                                                                  int days, const WeeklyPacingEngine::DayMap& capacities,
                                                                  const platform::Calendar& calendar, platform::Date now,
                                                                  const std::map<QString, double>& held = {},
                                                                  const std::set<QString>* shortInPlan = nullptr);
    // The week shortfall of a composed window, counted as its plan counts: the work the fixed times hold
    // needs no other room and their time is not the days' to give; only a deadline by which the plan
    // leaves work short is reported. Pure.
    static std::optional<PlanOverflow::WeekSurface> plannedWeekShortfall(const WindowCompositionInput& input,
                                                                         const WindowComposition& composition,
                                                                         const SchedulingEngine& engine,
                                                                         const platform::Calendar& calendar, platform::Date now);
    // The week shortfall of a composed plan itself: dated work among `candidateIDs` whose plan before
    // its due falls 15 minutes or more short of what it owes, though the days' capacities had room. Asked
    // when `weekShortfall` finds none, so work the placer left out is still shown. Pure.
    static std::optional<PlanOverflow::WeekSurface> plannedDeadlineShortfall(
        const std::vector<UnifiedTask>& tasks, const std::vector<ScheduledBlockRef>& blocks,
        const std::map<QString, double>& plannedOutsideWindow, const QStringList& candidateIDs,
        const SchedulingEngine& engine, const platform::Calendar& calendar, platform::Date now);
    // The surface to show on the week's mark: none when its signature was shown before and the mark
    // has nothing new to say; no surface forgets the signature.
    std::optional<PlanOverflow::WeekSurface> weekShortfallMark(const std::optional<PlanOverflow::WeekSurface>& surface);
    // The intent blocks of a day from the object store, oldest first (MirnArch+IntentBlocks.cpp); none
    // without a store.
    std::vector<std::shared_ptr<IntentBlock>> intentBlocks(platform::Date day) const;

Q_SIGNALS:
    void weekShortfallSurfaceChanged();
    void weekShortfallMarkSurfaceChanged();

private:
    std::optional<PlanOverflow::WeekSurface> weekShortfallSurface_;
    std::optional<PlanOverflow::WeekSurface> weekShortfallMarkSurface_;
    std::optional<PlanOverflow::MarkSignature> shownWeekShortfallMark_;  // shown in this run

    // ---- Week drag commit (MirnArch+DragCommit.cpp, +DragFeedback.cpp, +DragAdvisory.cpp)
public:
    // Commits a drop on the week grid: lands the dragged block on the 5-minute grid of the target day,
    // pushes what it covers later or onto following days, re-seals the two days, stores blocks pushed
    // onto other sealed days, announces the change and keeps the one undo record with its toast.
    // False, with nothing changed, when the preview holds no block of the task or the task is not open.
    bool commitWeekDrag(const QString& taskID, platform::Date sourceDay, platform::Date targetDay,
                        const DragSchedulePreview& preview, std::optional<platform::Date> lockedStartTime = std::nullopt,
                        std::optional<platform::Date> sourceScheduledTime = std::nullopt,
                        std::function<void(platform::Date)> onLanded = {});
    // One committed drop, step by step (MirnArch+DragCommit.cpp).
    struct WeekDragCommit;
    // The block the dragged copy is made from: the task's block of the previous schedule at the pre-drag
    // start when there is one, else the task's first block of the preview; none when neither exists.
    static ScheduledBlockRef draggedTemplateBlock(const std::vector<ScheduledBlockRef>& previewBlocks,
                                                  const std::vector<ScheduledBlockRef>& previousSchedule, const QString& taskID,
                                                  std::optional<platform::Date> preDragTime);
    // Copies of the blocks starting on each given day, in their order; every day has an entry.
    static std::map<platform::Date, std::vector<ScheduledBlockRef>> copiesByDay(const std::vector<ScheduledBlockRef>& blocks,
                                                                              const std::set<platform::Date>& days,
                                                                              const platform::Calendar& calendar);
    // Where a dropped block lands on its day and where the blocks it covers go (state/DragPushPlanner.h).
    static DragPushOutcome planDragPush(const DragPushRequest& request);

    // What a committed drop tells the person: the log line, the due-today offer and the advisory.
    struct DragCommitFeedback {
        QString taskID;
        platform::Date targetDayStart;
        platform::Date requestedStart;
        platform::Date landedStart;
        int displacedCount = 0;
        platform::TimeInterval duration = 0.0;
        std::optional<platform::Date> edge;
        std::vector<ScheduledBlockRef> placedDay;
        bool dueOnSourceDay = false;
    };
    void giveDragCommitFeedback(const DragCommitFeedback& feedback);
    // The advisory a landed block deserves: past the daylight edge, else an opening more than 900 s
    // earlier in the placed day; none otherwise.
    static std::optional<DragAdvisoryDecision> dragAdvisoryDecision(const DragCommitFeedback& feedback);
    // The offer's two texts for the day the task went to: primary, then deadline.
    static std::pair<QString, QString> dueTodayOfferCopy(platform::Date day, const platform::Calendar& calendar);

    // The drag advisory and the visits on which its note is seen.
    void recordDragAdvisory(const std::optional<DragAdvisoryDecision>& decision, const QString& taskID);
    // A block of the task starting at `placement` became at least half visible on the week grid.
    void adviseDrag(const QString& taskID, platform::Date placement);
    void dismissDragAdvisory();
    // Carries out the advisory's offered move as a committed drag locked to the proposed start.
    void applyDragAdvisory();
    // A one-block preview of moving the task's first block of `ghostBlocks` to `start`.
    std::optional<DragSchedulePreview> advisoryPreviewBlocks(const QString& taskID, platform::Date day, platform::Date start) const;

    // ---- Move undo, overflow moves, due-today offer and risk remedies (MirnArch+MoveUndo.cpp,
    //      +OverflowMoves.cpp, +DueTodayOffer.cpp, +Remedy.cpp)
public:
    // The move toast's timer: takes the toast and the undo record down unless a later move has shown
    // its own toast since the timer was armed with `generation`.
    void expireMoveUndoToast(int generation);
    // Takes back the last committed week-grid move: the week as it stood (less finished work), the
    // task's pinned day and locked start, the sealed days involved and the day locks the move released.
    void undoLastMove();
    // The moved task's pin and lock as the undo gives them back, written to its record; the start it is
    // locked to again (none: no lock, or no record).
    std::optional<platform::Date> giveBackPinAndLock(const MoveUndoState& record);
    // The week as it stood before the move, less work finished since and the blocks whose time was taken
    // since (their tasks added to `leftOut`); the block at the lock given back is locked again.
    std::vector<ScheduledBlockRef> weekBeforeMove(const MoveUndoState& record, std::optional<platform::Date> lockedStart,
                                                  std::vector<QString>& leftOut);
    // Writes the restored week: the days re-sealed, the day locks given back, the change announced.
    void writeUndoneWeek(const MoveUndoState& record, const std::vector<ScheduledBlockRef>& before,
                         const std::vector<ScheduledBlockRef>& restored);
    // Takes the blocks a move pushed into other sealed days back out of them and persists.
    void resealBlocksForUndo(const std::vector<ScheduledBlockRef>& blocks);
    // Carries out a move the week's shortfall read-out offers.
    void applyOverflowMove(const PlanOverflow::Move::Kind& kind);
    // One more sitting for the task, then a regeneration so that it is planned.
    void grantExtraSession(const QString& taskID);
    // The reminder becomes due on `to`'s day at its old clock time (00:00 without one), with one alarm then.
    void moveDeadline(const QString& taskID, platform::Date to);
    // The due-today offer's actions: put the task back where it was (undoing the move), or move its
    // deadline to the day it was dragged to (the move stays undoable).
    void putBackDueTodayTask();
    void acceptDueTodayDragOffer();
    // Carries out a deadline-risk remedy as a week-grid move (preview, then commit) and asks the main
    // window for the schedule; nothing happens when there is no preview.
    void applyRemedy(const RemedyProposal& proposal);

    // ---- History, soft delete and day chips (MirnArch+History.cpp, +SoftDelete.cpp, +DayChips.cpp)
public:
    // Producers of a completion put their entry first in `completedHistory` and store the list.
    void addCompletedHistoryEntry(const HistoryEntry& entry);
    // Stores the newest 500 entries under "mirnCompletedHistory"; the list in memory keeps them all.
    void saveCompletedHistory();
    static constexpr std::size_t kStoredHistoryLimit = 500;
    static constexpr platform::TimeInterval kUndoDeleteWindowSeconds = 5.0;
    // Takes the task's blocks off the plan now and deletes the task 5 s later unless
    // `undoDeletedTaskID` was cleared meanwhile. Nothing happens when the plan holds no block of it.
    void deleteBlockWithUndo(const QString& taskID);
    // The same deletion for a task whether or not the plan holds a block of it (the Tasks page's).
    void deleteTaskWithUndo(const QString& taskID);
    // The undo toast's Undo: the pending deletion is dropped and its blocks go back into the plan.
    void undoPendingDeletion();
    // Carries out a pending deletion: the reminder goes, its snapshot enters `deletedHistory`.
    void softDeleteTask(const QString& taskID, const QString& title);
    // Recreates a deleted task (reminder and record) from its entry, which then leaves the history.
    void restoreDeletedTask(const HistoryEntry& entry);
    // Reopens the completed reminder of the entry and takes the completion out of the day.
    void undoComplete(const HistoryEntry& entry);
    // The chips of the day of `date`: open dated reminders of `listIDs` due that day.
    std::vector<ReminderMarkerSupport::DayChip> markerChips(platform::Date date, const std::set<QString>& listIDs);
    // Flips the completion of the task behind a chip through the task edit path.
    void toggleTaskCompleted(const QString& id);

    // ---- Completed blocks, outside completion, card and drag completion (MirnArch+CompletedBlocks.cpp,
    //      +CardCompletion.cpp, +DragToDone.cpp)
public:
    // A reminder completed in another program: its blocks leave the plan as finished portions, begun
    // work blocks get inferred sittings, one history entry carries their planned time.
    void handleExternalCompletion(const platform::Reminder& reminder, const std::shared_ptr<TaskMeta>& meta);
    // Takes the block and its copies (same id, or same task starting less than 1 s apart) out of the
    // published plan and its sealed day, then persists the sealed days and queues the day for the own
    // calendar.
    void removeFinishedBlock(const ScheduledBlock& block);
    // Takes the task's blocks (only those of days starting before `before`, when given) out of the plan
    // and every sealed day, queueing their days for the own calendar; gives them, published ones first,
    // each id once.
    std::vector<ScheduledBlockRef> removeTaskBlocks(const QString& taskID, std::optional<platform::Date> before);
    // Keeps a finished block of today in `completedTodayBlocks`, once per task and start.
    void recordCompletedTodayBlock(const ScheduledBlockRef& block);
    // Asks for a full regeneration, later on the main thread, when a removed block lies after today.
    void regenerateIfLaterPortions(const std::vector<ScheduledBlockRef>& removed);
    // A practice or intent card marked done at `now`: true when the block was such a card (completed,
    // or refused with a message), false when it is a task block.
    bool completeIntentOrPractice(const ScheduledBlockRef& card, platform::Date now);
    // The session identifier of an intent's practice session: the same for the same intent, always.
    static QUuid practiceSessionID(const QString& intentID);
    // The week grid's done action on one planned block.
    void completeByDrag(const ScheduledBlockRef& block);

    // ---- Focus signals, remaining blocks and carry-over, the completion pull and settling beat
    //      (MirnArch+FocusSignals.cpp, +RemainingBlocks.cpp, +CompletionPull.cpp)
public:
    // The task of the block planned for this moment: the first block of today (the sealed day, else
    // every ghost block) that is no break, not completed and spans now; none when that block's task
    // is not loaded.
    std::optional<UnifiedTask> currentPlannedBlock() const;
    // Starts the timer on the task's first block of today unless a timer is running (a paused one is
    // replaced), then logs "auto_start".
    void autoStartTimer(const platform::Reminder& reminder);
    // Pauses a running timer without finishing its session and logs "auto_stop".
    void autoStopTimer();

    // The first instant of the next occurrence of a repeating task, counted from the day of `start`;
    // none for a task that does not repeat or is not loaded.
    std::optional<platform::Date> nextOccurrenceBoundary(const QString& taskID, platform::Date start) const;
    // The task's pending work blocks on the days from `from` up to, not including, `until`; by start.
    std::vector<ScheduledBlockRef> upcomingBlocks(const QString& taskID, platform::Date from, std::optional<platform::Date> until);
    // The task's blocks from today on within the block's occurrence, without the block; by start.
    std::vector<ScheduledBlockRef> remainingBlocks(const ScheduledBlock& block);
    // Gives the block's unworked planned time (at least 60 s) to the task's first later block that has
    // room for it; the seconds carried, 0 when none.
    double carryOverSpareTime(const ScheduledBlock& block, double workedSeconds);
    // Work past the block's planned length is work its task's `later` blocks no longer need: they give
    // up what they hold beyond what the task still owes, up to the overrun; the seconds taken.
    double takeOverrunFromLaterBlocks(const ScheduledBlock& block, double workedSeconds, const std::vector<ScheduledBlockRef>& later);
    // Whether the block can grow by `extra` seconds before the day's work end and the next block.
    bool canLengthen(const ScheduledBlock& block, platform::TimeInterval extra);
    // Lengthens (or, with a negative `extra`, shortens) the open blocks that stand for `block` in the plan
    // and its sealed day; one shortened to nothing leaves both. Persists the seals.
    void lengthen(const ScheduledBlock& block, platform::TimeInterval extra);

    static constexpr platform::TimeInterval kSettlingBeatSeconds = 1.0;
    static constexpr platform::TimeInterval kCompletionPullOfferSeconds = 10.0;
    static constexpr platform::TimeInterval kCompletionPullMinimumGap = 900.0;
    // After a completion whose block started at `reference`: closes the gap inside the run, else, by
    // the assistant posture, offers (suggest) or makes (tend) the move of the next task to now.
    void offerCompletionPull(platform::Date reference, const std::optional<QString>& excludedTaskID,
                             const std::optional<QUuid>& runID);
    // Lays the run's open blocks of that day back to back from the later of now and `after`; true when
    // they moved.
    bool closeRunGap(const QUuid& runID, platform::Date after);
    // Settles for `delay` seconds, then runs `action`; a newer beat drops the older one's action.
    void startSettlingBeat(std::function<void()> action, platform::TimeInterval delay);
    // Moves the task's first open block to `newStart`, reseals its day and announces the change.
    void pullNextTaskEarlier(const QString& taskID, platform::Date newStart);
    // Shows the offer and withdraws it 10 s later unless a newer one was shown or it was taken.
    void showCompletionPullOffer(const CompletionPullOffer& offer);
    // Takes the offer on screen: the task moves to the offered start.
    void acceptCompletionPullOffer();

    // ---- Focus timer operations, tick, alerts and idle check (MirnArch+TimerOperations.cpp,
    //      +TimerTick.cpp)
public:
    static constexpr platform::TimeInterval kTimerTickInterval = 1.0;
    static constexpr platform::TimeInterval kIdlePollInterval = 30.0;
    // A fresh session on the block, running from now. A block that is not next in line today moves to
    // now - 1 s with its copies and today is replanned. Nothing on a calendar event or while a practice
    // is timed.
    void startTimer(const ScheduledBlockRef& block);
    // Restarts the count of the current session from zero at `at`; the block and the pause stay.
    void resetTimer(platform::Date at);
    // The answer to the idle check-in: pauses as of the start of the idle stretch (or `at`).
    void markSteppedAway(platform::Date at);
    // Moves the other copies of a moved block (same task, start less than 1 s from `oldStart`) in the
    // published plan and today's sealed day to `newStart`. Persists nothing.
    void moveTwinBlocks(const QString& taskID, platform::Date oldStart, platform::Date newStart, const ScheduledBlock& moved);
    // Appends one row to the activity log through `timerEventRecorder`, stamped with the clock's now.
    void recordTimerEvent(QLatin1StringView eventType, const QString& taskID, double durationAtEvent);
    // Back to no timer: tick and idle poll stopped, check-in, session, stored snapshot, block, start,
    // shown time and alert marks cleared. `isTimerPaused` is left as it is.
    void endTimerState();
    // (Re)starts the one-second tick and, outside a test host, the idle poll.
    void startTimerTick();
    // One tick at `now`: the shown time, the snapshot, and the overrun alerts while running.
    void tick(platform::Date now);
    // Where the block is under way, when the timer is on it: from the timer's start for the block's
    // length, and once past that, to the next five minutes after `now`. None for any other block.
    std::optional<std::pair<platform::Date, platform::Date>> underWaySpan(const ScheduledBlock& block, platform::Date now) const;
    // Raises at most one alert: gentle when the plan is reached, firm at 1.5 times the plan and at
    // least 3 min over. Each once per session; none when timer reminders are off.
    void checkTimerAlerts();
    // (Re)starts the 30 s poll of the person's idle time.
    void startIdlePoll();
    // Raises the still-on-task check-in after `idleCheckInThresholdSeconds` without input while running.
    void checkIdle(std::optional<platform::TimeInterval> idleSeconds, platform::Date now);
    // Seconds since the last keyboard or mouse input; set from the desktop session by
    // `startSleepWakeObservation`, none before.
    std::function<std::optional<platform::TimeInterval>()> idleSecondsReader;

    // ---- Completion (MirnArch+Completion.cpp, +TimerCompletion.cpp, SessionOutcome.cpp; `completeTask`
    //      in MirnArch+RowActions.cpp)
public:
    // Writes the reminder done; only when the store took it: today's completion stamp, set-asides and
    // day locks released (the locked day kept as a tie), done work ended, and, unless the title reads
    // as a rest item, the duration learned; then the task list is refreshed later. False on a refused
    // write (the completed flag is back as it was).
    bool markReminderCompleted(platform::Reminder& reminder, const std::shared_ptr<TaskMeta>& meta, double actualSeconds);
    // After a task load: the done work of repeating tasks whose occurrence moved on is reset.
    void resetMovedOnOccurrences();
    // Before work is added to a repeating task: its done work is reset when its occurrence moved on.
    void resetDoneWorkIfOccurrenceMovedOn(const QString& taskID);
    // After work was added: the task's entry in the done-work occurrence map is its current occurrence.
    void recordDoneWorkOccurrence(const QString& taskID);
    // A completed repeating task carries no done work into its next occurrence.
    void resetDoneWork(const platform::Reminder& reminder, TaskMeta* meta);
    // The start of the reminder's due day as seconds since 1970; none without a due date.
    std::optional<double> occurrenceDayStamp(const platform::Reminder& reminder) const;
    // Keeps the last five actual durations and moves the learning bias (kept within 0.5...3.0).
    static void recordCompletionDuration(TaskMeta& meta, double actualSeconds);
    void learnFromCompletion(const platform::Reminder& reminder, TaskMeta& meta, double actualSeconds);

    // The timer's complete action: the timed block is done, the task too when it was its last block.
    void completeFromTimer();
    // Ends the timer on a block of the task as a finished sitting and gives that block; none (nothing
    // changes) when the timer is not on a block of the task.
    ScheduledBlockRef finishTimerSession(const QString& taskID);
    // Completes the block: the reminder written done, the timer ended when it is on the task, every
    // block of the task out of the plan, history, sittings and fatigue recorded.
    void completeBlock(const ScheduledBlockRef& block);
    // Ends the running timer with the work done so far; the task stays open.
    void completePartial();
    // The block that completing the task completes: today's and later first, then past days.
    ScheduledBlockRef preferredPendingBlock(const QString& taskID) const;
    bool pendingBlockPrecedes(const ScheduledBlock& a, const ScheduledBlock& b, platform::Date today,
                              const platform::Calendar& calendar) const;
    // The block lies on a day before `today` and could still be dragged there (untouched).
    bool isLeftoverFromPastDay(const ScheduledBlock& block, platform::Date today) const;
    static constexpr const char* kFollowedThroughText = "You followed through.";
    // The bundle identifier of the application in front (the platform workspace's; none when the
    // desktop does not say) and the focus signal's count of an application's use for a task category
    // (the shared focus signal manager's), asked when the timer completes work.
    std::function<std::optional<QString>()> frontmostBundleID;
    std::function<void(const QString& bundleID, const QString& category)> recordAppUse;
    // The marks of a reminder written done: completion stamp, set-asides and day locks released (the
    // locked day kept as a tie), the done work of a repeating task ended.
    void leaveCompletionMarks(const platform::Reminder& reminder, TaskMeta* meta);
    // A task without a pending block: written done, marked and entered into the history.
    void completeTaskWithoutBlock(platform::Reminder& reminder, const std::shared_ptr<TaskMeta>& meta);
    // The inferred sitting of a work block completed without the timer once it had begun.
    void recordInferredSitting(const ScheduledBlock& block, platform::Date completedAt);

    // Stores one sitting of a work block with its outcome and its place in the task's chain of the day.
    void classifySessionOutcome(const ScheduledBlock& block, platform::Date start, platform::Date end, bool inferred,
                                bool completedTask, double activeSeconds);
    // (index from 0, count at least 1) of the block among the task's work blocks of its day.
    std::pair<int, int> chainPosition(const ScheduledBlock& block) const;

    // ---- Cultivation, intent blocks and weekly goals (MirnArch+Cultivation.cpp, +IntentBlocks.cpp,
    //      +WeeklyGoals.cpp)
public:
    // One practice the person claimed in the evening ritual.
    struct EveningChoice {
        QString title;
        int minutes = 0;
        QString practiceID;  // a CultivationPortion's practiceID
        double load = 0.0;
    };
    struct DayCompletionData {
        platform::Date date;  // start of the day
        double completionRatio = 0.0;
    };
    // The practice portions of the day's rest of the week paced around its work, that day's only,
    // without the practices that already hold an intent block on it.
    std::vector<CultivationPacer::CultivationPortion> cultivationPortions(platform::Date day);
    // The same pacing from `start` over `dayCount` days (one calendar week's rest), every day's portions
    // at once: the days of a planned window ask here so that a week's practices are dealt once.
    std::map<platform::Date, std::vector<CultivationPacer::CultivationPortion>>
    cultivationPortionsByDay(platform::Date start, int dayCount, bool logsFirstDay = false);
    // What that pacing reads, gathered here; it runs on any thread.
    std::shared_ptr<CultivationJob> cultivationJob(platform::Date start, int dayCount, bool logsFirstDay);
    // Keeps one intent block per claimed practice on the day and deletes the unclaimed practice intent
    // blocks; the kept block by practice identifier. Nothing without a model context.
    std::map<QString, std::shared_ptr<IntentBlock>> keepEveningPractices(const std::vector<EveningChoice>& choices,
                                                                         platform::Date day);
    // The practice linked to an intent block; none when no such block exists.
    std::optional<QString> practiceID(const QString& intentBlockID) const;
    // The name of the user list with that identifier, else "Practice".
    QString listName(const QString& listID) const;
    // The completed-history entries of this week that count toward the goal, in history order.
    std::vector<HistoryEntry> weeklyGoalEntries(const WeeklyGoal& goal) const;
    // The practice further behind its goal first; near-equal shares by name.
    bool practiceShortfallOrder(const Habit& a, const Habit& b) const;
    // Completion ratio of each of the last days (at most 7), oldest first.
    std::vector<DayCompletionData> dayCompletionData() const;
    // Whole days since the first launch.
    int daysSinceInstall() const;
    // Archives the practice, drops its blocks from the plan and unlinks (or deletes) its intent blocks.
    void archivePractice(const Habit& practice);
    // The active practices behind their weekly goal this week, furthest behind first.
    std::vector<Habit> practicesBehindGoal() const;
    // The active weekly goals by title; none without a model context.
    std::vector<std::shared_ptr<WeeklyGoal>> activeWeeklyGoals() const;
    // Each active goal measured (its currentValue is refreshed, not saved).
    std::vector<GoalProgress> weeklyGoalProgress();
    GoalProgress goalValue(const std::shared_ptr<WeeklyGoal>& goal);
    // The sentence for the first goal short of its target; none when every goal is met.
    std::optional<QString> weeklyRhythmLine();
    void addWeeklyGoal(const QString& title, const QString& goalType, double target, const std::optional<QString>& linkedListID,
                       const std::optional<QString>& linkedCategoryRaw);
    // Ends a goal: it stays in the store but is no longer listed, measured or shown.
    void endWeeklyGoal(const QString& goalID);
    int todayCompletedCount() const;
    QString todayFocusTimeText() const;
    QString todaySummaryLine() const;
    int yesterdayCompletedCount() const;
    // The practices store these read and change: the one of the process unless another was set.
    HabitStore& habitStore() const;
    void setHabitStore(HabitStore* store) { habitStore_ = store; }

private:
    HabitStore* habitStore_ = nullptr;
    bool recordWritesHeld_ = false;
    // The person was told that the refused records are lost if Mirn quits.
    bool recordWritesToldLost_ = false;
    UnsavedChanges recordWriteRefusal_;
    std::vector<UnsavedChanges::Source> unsavedChangesSources_;
    std::optional<platform::Clock::TimerId> recordWriteRetry_;
    platform::TimeInterval recordWriteRetryDelay_ = 0.0;
    void armRecordWriteRetry();
    // Takes the task's blocks off the plan and opens the undo window (MirnArch+SoftDelete.cpp).
    void holdDeletion(const QString& taskID, const ScheduledBlockRef& firstBlock);
    // Puts the blocks a pending deletion took off the sealed days back where they were.
    void returnHeldSealedBlocks();
    // A deletion still in its undo window when the app quits is carried out: the person deleted it.
    void carryOutPendingDeletion();

    // pass: the no-room reconciliation of a regeneration pass, handed the pass's considered ids (thousands
    // over a long list) rather than a copy of them.
    std::set<QString> reconcilePassNoRoomLetters(const std::vector<QString>& flaggedIDs, const std::vector<UnifiedTask>& openTasks,
                                                 const std::vector<ScheduledBlockRef>& blocks,
                                                 const std::map<QString, double>& noRoomSeconds,
                                                 const std::map<QString, double>& pastDueByTask, std::set<QString> consideredIDs,
                                                 platform::Date now, bool pastEdge,
                                                 const std::optional<SchedulingPreferencesSnapshot>& preferences,
                                                 std::function<void()> then);
    // The ids of the tasks the last window plan considered, in their order, and as a set.
    std::vector<QString> lastWindowIDs_;
    std::shared_ptr<const std::set<QString>> lastWindowConsideredIDs_;

    // ---- Practice timer and logged session spans (MirnArch+PracticeSessions.cpp)
public:
    // A practice sitting shorter than this is never recorded.
    static constexpr double kMinimumPracticeSittingSeconds = 30.0;
    // Records a finished practice sitting as a session (a new identifier when none is given) and, when
    // it is new, a line at the top of the completed history. True when recorded or already recorded;
    // false under 30 s or when the write failed.
    bool upsertPracticeSitting(const Habit& practice, const std::optional<QUuid>& sessionID, double seconds);
    // Starts timing the practice (finishing the one timed now first) and asks for the Now screen; no
    // practice starts while a block is timed.
    void switchPractice(const Habit& practice);
    // The running practice's seconds at `moment`; 0 without one.
    double practiceElapsed(platform::Date moment) const;
    // Records the timed practice (30 s or more) and goes idle; false, with the toast, when the record
    // could not be written and the practice keeps running.
    bool completePractice();
    // Starts the timed practice over at `moment`, logging the discarded seconds as a "reset" event.
    void resetPractice(platform::Date moment);
    // The Now screen's stop without logging: the practice timer goes idle and nothing is written.
    void stopPracticeWithoutLogging();
    // The day's logged work: sittings of the focus timer, then practice sessions (archived practices
    // too), those that started on `moment`'s day in `calendar` and lasted, earliest first.
    std::vector<LoggedSessionSpan> loggedSessionSpans(platform::Date moment, const platform::Calendar& calendar) const;
};

template <class T>
bool MirnArch::assign(T& field, const T& value)
{
    if (field == value)
        return false;
    announceChange();
    field = value;
    return true;
}

}  // namespace mirn
