/*
 * Builds the central state object, fills in services it was not given, and wires the hooks through
 * which scheduling, store changes, the timer and the calendar mirror call back into it. It also
 * holds the setters of the published properties. Most of the work in a plain setter is done by
 * assign, whose result decides whether the changed signal is emitted; a few setters also drop
 * caches, persist or prune related state. Construction order matters, because later defaults and
 * the restored drag advisory use values set earlier.
 */
#include "state/MirnArch.h"

#include "diagnostics/CrashCaptureManager.h"
#include "focus/ActivityDatabase.h"
#include "focus/TimerEvent.h"
#include "letters/DailyLetterTemplates.h"
#include "model/MirnDefaults.h"
#include "platform/BackgroundWork.h"
#include "platform/BundleInfo.h"
#include "platform/TestHost.h"
#include "platform/Workspace.h"
#include "rhythm/EnergyProfileManager.h"
#include "rhythm/FatigueTracker.h"
#include "rhythm/FocusSignalManager.h"
#include "state/WindowCompositionJob.h"

#include <QThreadPool>
#include <QUuid>

namespace mirn {

namespace {

// Set either by shared(), which creates the object, or by setShared(), which takes one made
// elsewhere. The destructor clears it when the object it points to goes away.
MirnArch* installedInstance = nullptr;

// Two history lists are the same when they store alike.
bool sameHistory(const std::vector<HistoryEntry>& a, const std::vector<HistoryEntry>& b)
{
    // The cheap size test comes first, so lists of different length are not encoded at all.
    if (a.size() != b.size())
        return false;
    return encodeHistory(a) == encodeHistory(b);
}

}  // namespace

// Gathers the process-wide services. Members left unset here, such as foundationModelStatus, get
// their default in the constructor.
MirnArch::Services MirnArch::Services::live()
{
    Services services;
    services.clock = &platform::Clock::system();
    services.calendar = &platform::Calendar::current;
    // Created in this order on first use: the calendar bridge, the rhythm services, the keyword
    // classifier and the defaults store.
    services.calendarManager = &CalendarManager::shared();
    services.energyProfile = &EnergyProfileManager::shared();
    services.fatigueTracker = &FatigueTracker::shared();
    services.vectorizer = VectorProjection::sharedPointer();
    services.defaults = &MirnDefaults::store();
    services.notifications = &platform::NotificationCenter::defaultCenter();
    // Copies the pointer assigned above, so it has to come after calendarManager is set.
    services.launchAccessRequester = services.calendarManager;
    // Preferences are loaded anew on each call, so a changed setting is seen without rebuilding
    // the services.
    services.preferences = [] { return UserPreferences::load(MirnDefaults::store()); };
    services.recordBreadcrumb = [](const QString& message, platform::Date moment) {
        CrashCaptureManager::shared().recordBreadcrumb(message, moment);
    };
    services.markCleanExit = [] { CrashCaptureManager::shared().markCleanExit(); };
    services.practiceLoad = [](const QString& title) { return defaultLoadClassifier().classify(title).cognitiveLoad; };
    services.compositionWorker = &WindowCompositionJob::startOnWorker;
    services.firstSightWorker = &MirnArch::startFirstSightShare;
    return services;
}

// Hands the work to the background pool and returns at once; the share must not count on running
// in the caller's thread.
void MirnArch::startFirstSightShare(std::function<void()> share)
{
    platform::backgroundPool().start(std::move(share));
}

// Services such as the clock, the calendar manager and the trackers are held as plain pointers,
// and some are captured by the hooks below, so whoever passes them in must keep them alive as long
// as this object.
MirnArch::MirnArch(Services services, QObject* parent) : QObject(parent), services_(std::move(services))
{
    // Only what was not given is taken from the process's own services.
    Services& s = services_;
    if (!s.clock)
        s.clock = &platform::Clock::system();
    if (!s.calendar)
        s.calendar = &platform::Calendar::current;
    if (!s.calendarManager)
        s.calendarManager = &CalendarManager::shared();
    if (!s.energyProfile)
        s.energyProfile = &EnergyProfileManager::shared();
    if (!s.fatigueTracker)
        s.fatigueTracker = &FatigueTracker::shared();
    if (!s.vectorizer)
        s.vectorizer = VectorProjection::sharedPointer();
    if (!s.defaults)
        s.defaults = &MirnDefaults::store();
    if (!s.notifications)
        s.notifications = &platform::NotificationCenter::defaultCenter();
    // Must follow the calendarManager default above; earlier, it could copy a null pointer.
    if (!s.launchAccessRequester)
        s.launchAccessRequester = s.calendarManager;
    if (!s.preferences) {
        // The closure captures the store chosen just above, so preferences come from a store that
        // was passed in rather than from the process's own.
        platform::DefaultsStore* store = s.defaults;
        s.preferences = [store] { return UserPreferences::load(*store); };
    }
    if (!s.foundationModelStatus)
        s.foundationModelStatus = [] { return SystemModelAvailability().status(); };
    if (!s.practiceLoad)
        s.practiceLoad = [](const QString& title) { return defaultLoadClassifier().classify(title).cognitiveLoad; };

    // One calendar value supplies both the zone and the day key, so the two always belong together
    // at the start.
    const platform::Calendar current = calendar();
    lastKnownTimeZone = current.timeZone();
    calendarDayKey_ = current.startOfDay(clock().now());
    // A fresh id for each object. restoreDragAdvisory, called at the end, may put it into a new
    // lifecycle, so it has to be set before that.
    calendarVisitID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();

    // The replan engine places with a scheduling engine of its own, so a replan never mixes its result
    // lists with those of window planning.
    replanEngine_ = std::make_unique<IntraDayReplanEngine>(
        std::make_shared<SchedulingEngine>(*s.fatigueTracker, *s.energyProfile, *s.clock, s.calendar, s.vectorizer,
                                           s.calendarManager),
        *s.fatigueTracker, 0.7);
    focusClock_ = std::make_unique<FocusClock>();

    // This engine serves window planning and is shared with weeklyEngine_ below, so it must exist
    // before that assignment.
    schedulingEngine_ = std::make_shared<SchedulingEngine>(*s.fatigueTracker, *s.energyProfile, *s.clock, s.calendar,
                                                           s.vectorizer, s.calendarManager);
    // The day rollover counts deferrals against the edge in force at the moment it runs.
    edgeInForce = [this](platform::Date now) {
        // Preferences and calendar are read when the hook runs, not when it is set, so a later
        // change of either is respected.
        return schedulingEngine_->effectiveEdge(now, schedulingPreferences(), calendar());
    };
    // A time-zone re-key writes the week plan back with its new keys, week start and zone.
    persistKanbanWeekPlanHandler = [this] { persistKanbanWeekPlan(); };
    // Queued plan days are mirrored into the own calendar by the seal.
    focusCalendarMirror = [this](platform::Date dayStart, std::function<void()> done) { seal(dayStart, std::move(done)); };
    // The writer stamp of the sealed days names the running build.
    sealedScheduleWriterInfo = [] { return platform::BundleInfo::main().infoDictionary(); };
    // A reminder completed here today carries the calendar manager's completion stamp for today.
    storeChangeSeams.completedByProgram = [manager = s.calendarManager](const QString& reminderID, platform::Date dayStart) {
        // Both the reminder and the day must match: a completion stamped for yesterday does not
        // answer for today.
        return manager->justCompletedToday().contains(CalendarManager::CompletionStamp{reminderID, dayStart});
    };
    // Task deletion and outside changes share the plan drop and the no-room take-down.
    storeChangeSeams.dropTaskFromSchedule = [this](const QString& taskID) { return dropTaskFromSchedule(taskID); };
    storeChangeSeams.refreshNoRoomLetters = [this](const std::set<QString>& excluding, platform::Date now) {
        refreshNoRoomLetters(excluding, now);
    };
    // A reminder completed elsewhere is settled as the store now reports it (the held copy when gone).
    storeChangeSeams.handleExternalCompletion = [this](const UnifiedTask& task) {
        // The result may be null when the calendar no longer has the reminder. The copy held by
        // the task is then dereferenced, so this hook must only be given tasks that carry a
        // reminder.
        const platform::Reminder* fresh = calendarManager().reminder(task.id());
        const platform::Reminder completed = fresh ? *fresh : *task.reminder();
        handleExternalCompletion(completed, task.meta());
    };
    // Timer actions go to the shared activity log; starts and restores run the real tick.
    timerEventRecorder = [](const TimerEvent& event) { ActivityDatabase::shared().append(event); };
    focusTickStarter = [this] { startTimerTick(); };
    // Work finished on the timer teaches the focus signal which application belongs to the task.
    frontmostBundleID = []() -> std::optional<QString> {
        // With no application in front the answer is empty rather than an empty id, so callers can
        // tell that nothing was found.
        const std::optional<platform::RunningApplication> app = platform::Workspace::shared().frontmostApplication();
        return app ? app->bundleIdentifier : std::nullopt;
    };
    recordAppUse = [](const QString& bundleID, const QString& category) { FocusSignalManager::shared().recordAppUse(bundleID, category); };
    weeklyEngine_.calendarManager = s.calendarManager;
    // Shares the window planning engine, not the separate one owned by the replan engine.
    weeklyEngine_.schedulingEngine = schedulingEngine_;

    // Comes last because it reads the defaults store and the visit id, both settled above.
    restoreDragAdvisory();
}

MirnArch::~MirnArch()
{
    // A composition still running on a worker stops at its next day; its result is never taken.
    if (compositionAbandon_)
        compositionAbandon_->store(true);
    // Only its own registration is cleared, so destroying one object does not unregister another
    // that was installed in the meantime.
    if (installedInstance == this)
        installedInstance = nullptr;
}

// Made on first use and kept, so the choice between the two kinds happens once per object.
BackgroundTaskClassifier& MirnArch::foundationClassifier()
{
    if (!foundationClassifier_) {
        if (platform::isTestHost()) {
            // Under a test host an inert classifier takes the place of the model-backed one, so
            // tests do not build the latter.
            foundationClassifier_ = std::make_unique<InertTaskClassifier>();
        } else {
            // The model picks a daily-letter template; the letters subsystem writes its text.
            FoundationModelClassifier::Dependencies dependencies;
            dependencies.letterBody = &DailyLetterTemplates::letterBody;
            foundationClassifier_ = std::make_unique<FoundationModelClassifier>(
                std::move(dependencies), FoundationModelClassifier::classificationInstructions());
        }
    }
    return *foundationClassifier_;
}

// Creates an object with the live services when none is installed. After the installed one is
// destroyed, or setShared has been given null, the next call builds a new one.
MirnArch& MirnArch::shared()
{
    if (!installedInstance)
        installedInstance = new MirnArch(Services::live());
    return *installedInstance;
}

// Takes no ownership and does not delete the instance installed before; both remain the caller's
// concern.
void MirnArch::setShared(MirnArch* instance)
{
    installedInstance = instance;
}

const platform::Logger& MirnArch::schedulingLogger()
{
    // Built once, on the first call, and returned by reference from then on.
    static const platform::Logger logger(QStringLiteral("Scheduling"));
    return logger;
}

const platform::Logger& MirnArch::permissionsLogger()
{
    static const platform::Logger logger(QStringLiteral("Permissions"));
    return logger;
}

const platform::Logger& MirnArch::tasksLogger()
{
    static const platform::Logger logger(QStringLiteral("Tasks"));
    return logger;
}

SchedulingPreferencesSnapshot MirnArch::schedulingPreferences() const
{
    // The snapshot is built anew for each call from the work end hour, the current time and the
    // calendar, so it should be taken close to where it is used.
    const SchedulingPreferencesSnapshot snapshot =
        preferences().schedulingSnapshot(services_.energyProfile->endOfWorkHour(), clock().now(), calendar(), defaults());
    // The person's weekend choice for this week lies over the stored setting.
    if (!weekendOverrideForCurrentWeek_ || *weekendOverrideForCurrentWeek_ == snapshot.weekendSchedulingEnabled)
        return snapshot;
    // Reached only when a choice exists and differs from the stored setting; the copy returned
    // carries the choice while the stored setting stays untouched.
    return snapshot.withWeekendScheduling(*weekendOverrideForCurrentWeek_, calendar());
}

// Built on first use and then kept, so the load function is the one the services held at that
// moment.
const CultivationPacer& MirnArch::cultivationPacer()
{
    if (!cultivationPacer_) {
        CultivationPacer pacer;
        pacer.loadFor = services_.practiceLoad;
        pacer.demandingThreshold = 0.5;
        pacer.dailyBudgetCU = 6.0;
        pacer.maxDemandingPerDay = 2;
        pacer.yourTimeFillFraction = 0.6;
        // Cost is hours times load: 90 minutes at load 0.5 cost 0.75. The daily budget of 6.0
        // therefore equals six hours at load 1, or twelve at load 0.5.
        pacer.cuCost = [](double load, int minutes) { return minutes / 60.0 * load; };
        cultivationPacer_ = std::move(pacer);
    }
    return *cultivationPacer_;
}

// Several setters call this before they store the new value, so a directly connected slot that
// reads the property still gets the old one. The property's own changed signal comes after the
// value is in place.
void MirnArch::announceChange()
{
    markerChipIndexCache.reset();
    Q_EMIT objectWillChange();
}

// ---- Published properties with their own rules

void MirnArch::setUnifiedTasks(const std::vector<UnifiedTask>& value)
{
    // Every assignment drops the marker chips, whether or not the list changed.
    markerChipIndexCache.reset();
    // The revision counts every assignment, while taskEditSerial below moves only when the list
    // really differs. Assigning an equal list raises the first and leaves the second.
    ++unifiedTasksRevision;
    if (assign(unifiedTasks_, value)) {
        ++taskEditSerial;
        Q_EMIT unifiedTasksChanged();
    }
}

// Use this instead of setUnifiedTasks when exactly one task is added. It keeps the same counters
// and signals, but treats the list as changed without checking, so the caller must make sure the
// task is not in it already.
void MirnArch::appendUnifiedTask(const UnifiedTask& task)
{
    // The list changes by one task: no copy of the whole list and no comparison of every task.
    markerChipIndexCache.reset();
    ++unifiedTasksRevision;
    ++taskEditSerial;
    announceChange();
    unifiedTasks_.push_back(task);
    Q_EMIT unifiedTasksChanged();
}

void MirnArch::setGhostBlocks(const std::vector<ScheduledBlockRef>& value)
{
    // Decided before the assignment, because afterwards the two lists would compare equal, and
    // needed again at the end for the signal.
    const bool changed = ghostBlocks_ != value;
    if (changed) {
        announceChange();
        ghostBlocks_ = value;
        // A new plan ends the validity of the work shown at launch, and the cleared state is
        // persisted straight away.
        shownWorkAtLaunch_.clear();
        persistShownWork();
    }
    // The observer runs after every assignment: the same list again still drops the day index.
    ghostBlocksDidChange();
    // Emitted after the observer has run, so slots find the day index already dropped.
    if (changed)
        Q_EMIT ghostBlocksChanged();
}

void MirnArch::setCompletedHistory(const std::vector<HistoryEntry>& value)
{
    // An equal history stops here: no announcement, no copy and no signal. Otherwise the
    // announcement comes first, then the new list, then the changed signal.
    if (sameHistory(completedHistory_, value))
        return;
    announceChange();
    completedHistory_ = value;
    Q_EMIT completedHistoryChanged();
}

void MirnArch::setDeletedHistory(const std::vector<HistoryEntry>& value)
{
    // Follows the same order as the completed history: compare, announce, store, signal.
    if (sameHistory(deletedHistory_, value))
        return;
    announceChange();
    deletedHistory_ = value;
    Q_EMIT deletedHistoryChanged();
}

bool MirnArch::storedFlag(const char* key) const
{
    const QString name = QString::fromLatin1(key);
    // A flag that was never stored reads as on; a stored false is returned as it is. Without the
    // presence test, an absent flag could not be told from one switched off.
    return defaults().object(name) ? defaults().boolean(name) : true;
}

bool MirnArch::weekendSchedulingEnabled() const
{
    return storedFlag(kWeekendSchedulingEnabledKey);
}

void MirnArch::setWeekendSchedulingEnabled(bool value)
{
    // Presence is checked as well as value, because an absent flag already reads as true. Setting
    // true on an empty store must still write it, so that the choice becomes explicit.
    const bool stored = defaults().object(QString::fromLatin1(kWeekendSchedulingEnabledKey)).has_value();
    if (stored && weekendSchedulingEnabled() == value)
        return;
    announceChange();
    defaults().setBool(QString::fromLatin1(kWeekendSchedulingEnabledKey), value);
    Q_EMIT weekendSchedulingEnabledChanged();
}

bool MirnArch::workAheadEnabled() const
{
    return storedFlag(kWorkAheadEnabledKey);
}

void MirnArch::setWorkAheadEnabled(bool value)
{
    // As with the weekend flag, a first explicit true is written and signalled even though it
    // equals the default.
    const bool stored = defaults().object(QString::fromLatin1(kWorkAheadEnabledKey)).has_value();
    if (stored && workAheadEnabled() == value)
        return;
    announceChange();
    defaults().setBool(QString::fromLatin1(kWorkAheadEnabledKey), value);
    Q_EMIT workAheadEnabledChanged();
}

// ---- Drag advisory

void MirnArch::restoreDragAdvisory()
{
    // The fields are filled directly, without the setters, so no changed signals go out while the
    // object is still being constructed.
    if (const auto data = defaults().data(QString::fromLatin1(kDragAdvisoryKey)))
        dragAdvisory_ = DragAdvisoryDecision::decode(*data);
    if (const auto data = defaults().data(QString::fromLatin1(kDragAdvisoryLifecycleKey)))
        dragAdvisoryLifecycle_ = DragAdvisoryLifecycle::decode(*data);
    // A stored advisory without a lifecycle starts one in this visit; it is not written back here.
    if (dragAdvisory_ && !dragAdvisoryLifecycle_)
        dragAdvisoryLifecycle_ = DragAdvisoryLifecycle{dragAdvisory_->identity, calendarVisitID, 0, std::nullopt, false};
    // A retired advisory is not shown again, but its lifecycle stays in memory as the record that
    // it was retired.
    if (dragAdvisoryLifecycle_ && dragAdvisoryLifecycle_->isRetired)
        dragAdvisory_.reset();
}

void MirnArch::persistDragAdvisory()
{
    // An absent value removes its key, so an advisory cleared in this visit does not come back
    // from the store at the next start.
    auto write = [this](const char* key, const std::optional<QByteArray>& data) {
        if (data)
            defaults().setData(QString::fromLatin1(key), *data);
        else
            defaults().remove(QString::fromLatin1(key));
    };
    auto encoded = [](const auto& record) -> std::optional<QByteArray> {
        if (!record)
            return std::nullopt;
        // A record that cannot be encoded is treated like an absent one, which makes write remove
        // its key instead of leaving older data there.
        try {
            return record->toJson();
        } catch (const platform::json::EncodingError&) {
            return std::nullopt;
        }
    };
    // Advisory and lifecycle are written together on each call, so the stored pair reflects the
    // same moment.
    write(kDragAdvisoryKey, encoded(dragAdvisory_));
    write(kDragAdvisoryLifecycleKey, encoded(dragAdvisoryLifecycle_));
}

// ---- Write-failure toast

void MirnArch::showWriteFailureToast(const QString& message, bool wraps)
{
    // Text and layout are set before the toast is shown, so a view reacting to the show flag finds
    // them ready.
    setWriteFailureToastMessage(message);
    setWriteFailureToastWraps(wraps);
    // Clears the mark a previous unsaved-changes toast may have left, since this one hides itself.
    setWriteFailureToastStays(false);
    setShowEventKitWriteFailedToast(true);
    // Each toast takes the next number. If toast 5 is followed by toast 6, the timer of 5 finds 6
    // in the counter and does nothing, so toast 6 keeps its full time.
    const int generation = ++writeFailureToastGeneration;
    // A newer toast owns its own hide.
    clock().scheduleAfter(kWriteFailureToastSeconds, this, [this, generation] {
        if (writeFailureToastGeneration == generation)
            setShowEventKitWriteFailedToast(false);
    });
}

void MirnArch::showUnsavedChangesToast(const QString& message)
{
    // Raising the number disarms a hide still pending from an earlier toast. No new hide is
    // scheduled, so this toast stays until it is dismissed or a later toast replaces it.
    ++writeFailureToastGeneration;
    setWriteFailureToastMessage(message);
    setWriteFailureToastWraps(true);
    setWriteFailureToastStays(true);
    setShowEventKitWriteFailedToast(true);
}

void MirnArch::dismissWriteFailureToast()
{
    // Disarms pending hides too, so an old timer cannot close a toast shown after this dismissal.
    ++writeFailureToastGeneration;
    setShowEventKitWriteFailedToast(false);
    setWriteFailureToastStays(false);
}

// ---- Plain published properties

void MirnArch::setScheduleRevision(int value)
{
    // The pattern of the plain setters from here on: the changed signal goes out only when assign
    // reports a change. Setting a value again from a slot of its own signal therefore does not
    // loop.
    if (assign(scheduleRevision_, value))
        Q_EMIT scheduleRevisionChanged();
}

void MirnArch::setScheduleAnimationEvent(const std::optional<ScheduleAnimationEvent>& value)
{
    if (assign(scheduleAnimationEvent_, value))
        Q_EMIT scheduleAnimationEventChanged();
}

void MirnArch::setCalendarDayKey(platform::Date value)
{
    if (assign(calendarDayKey_, value))
        Q_EMIT calendarDayKeyChanged();
}

void MirnArch::setGeneticResults(const std::map<ScheduleSpecies, std::vector<ScheduledBlockRef>>& value)
{
    if (assign(geneticResults_, value))
        Q_EMIT geneticResultsChanged();
}

void MirnArch::setMustDoTaskIDs(const std::set<QString>& value)
{
    if (assign(mustDoTaskIDs_, value))
        Q_EMIT mustDoTaskIDsChanged();
}

void MirnArch::setLockedInForTomorrow(const std::set<QString>& value)
{
    if (assign(lockedInForTomorrow_, value))
        Q_EMIT lockedInForTomorrowChanged();
    // Hand additions exist only while the task stays locked in.
    std::erase_if(tasksAddedByHandForTomorrow, [this](const QString& id) { return !lockedInForTomorrow_.contains(id); });
}

void MirnArch::setSetAsideForTomorrow(const std::set<QString>& value)
{
    if (assign(setAsideForTomorrow_, value))
        Q_EMIT setAsideForTomorrowChanged();
}

// Only the plan in memory changes here; writing it to the store is the task of
// persistKanbanWeekPlan.
void MirnArch::setKanbanWeekPlan(const std::map<platform::Date, std::vector<QString>>& value)
{
    if (assign(kanbanWeekPlan_, value))
        Q_EMIT kanbanWeekPlanChanged();
}

void MirnArch::setCalledItADayDate(const std::optional<platform::Date>& value)
{
    if (assign(calledItADayDate_, value))
        Q_EMIT calledItADayDateChanged();
}

void MirnArch::setRitualDuskHandledDate(const std::optional<platform::Date>& value)
{
    if (assign(ritualDuskHandledDate_, value))
        Q_EMIT ritualDuskHandledDateChanged();
}

void MirnArch::setLastUnplacedTaskIDs(const std::vector<QString>& value)
{
    if (assign(lastUnplacedTaskIDs_, value))
        Q_EMIT lastUnplacedTaskIDsChanged();
}

// Three states: true and false lie over the stored weekend setting in schedulingPreferences, and
// an empty value lets the stored setting through.
void MirnArch::setWeekendOverrideForCurrentWeek(const std::optional<bool>& value)
{
    if (assign(weekendOverrideForCurrentWeek_, value))
        Q_EMIT weekendOverrideForCurrentWeekChanged();
}

void MirnArch::setWeekViewIsVisible(bool value)
{
    if (assign(weekViewIsVisible_, value))
        Q_EMIT weekViewIsVisibleChanged();
}

// Neither stores the advisory nor touches its lifecycle. A caller that wants the change to survive
// a restart must also call persistDragAdvisory.
void MirnArch::setDragAdvisory(const std::optional<DragAdvisoryDecision>& value)
{
    if (assign(dragAdvisory_, value))
        Q_EMIT dragAdvisoryChanged();
}

void MirnArch::setDragAdvisoryLifecycle(const std::optional<DragAdvisoryLifecycle>& value)
{
    if (assign(dragAdvisoryLifecycle_, value))
        Q_EMIT dragAdvisoryLifecycleChanged();
}

void MirnArch::setShowMoveUndoToast(bool value)
{
    if (assign(showMoveUndoToast_, value))
        Q_EMIT showMoveUndoToastChanged();
}

void MirnArch::setUndoMovedTaskID(const std::optional<QString>& value)
{
    if (assign(undoMovedTaskID_, value))
        Q_EMIT undoMovedTaskIDChanged();
}

void MirnArch::setDueTodayDragOffer(const std::optional<DueTodayDragOffer>& value)
{
    if (assign(dueTodayDragOffer_, value))
        Q_EMIT dueTodayDragOfferChanged();
}

void MirnArch::setHasCompletedFirstLoad(bool value)
{
    if (assign(hasCompletedFirstLoad_, value))
        Q_EMIT hasCompletedFirstLoadChanged();
}

void MirnArch::setLastError(const std::optional<QString>& value)
{
    if (assign(lastError_, value))
        Q_EMIT lastErrorChanged();
}

void MirnArch::setRefiningTaskIDs(const std::set<QString>& value)
{
    if (assign(refiningTaskIDs_, value))
        Q_EMIT refiningTaskIDsChanged();
}

// Takes the set by move, so a large set is not copied. Comparison, announcement and signal are
// therefore written out here; when the sets are equal, the argument is left unmoved.
void MirnArch::takeRefiningTaskIDs(std::set<QString>&& value)
{
    if (refiningTaskIDs_ == value)
        return;
    announceChange();
    refiningTaskIDs_ = std::move(value);
    Q_EMIT refiningTaskIDsChanged();
}

void MirnArch::setIsSettling(bool value)
{
    if (assign(isSettling_, value))
        Q_EMIT isSettlingChanged();
}

void MirnArch::setSettlingConsideredTaskID(const std::optional<QString>& value)
{
    if (assign(settlingConsideredTaskID_, value))
        Q_EMIT settlingConsideredTaskIDChanged();
}

void MirnArch::setSettlingConsideredOccurrence(const std::optional<platform::Date>& value)
{
    if (assign(settlingConsideredOccurrence_, value))
        Q_EMIT settlingConsideredOccurrenceChanged();
}

void MirnArch::setSettlingPreviewAllBlocks(bool value)
{
    if (assign(settlingPreviewAllBlocks_, value))
        Q_EMIT settlingPreviewAllBlocksChanged();
}

void MirnArch::setCompletionPullOffer(const std::optional<CompletionPullOffer>& value)
{
    if (assign(completionPullOffer_, value))
        Q_EMIT completionPullOfferChanged();
}

void MirnArch::setIsReplanning(bool value)
{
    if (assign(isReplanning_, value))
        Q_EMIT isReplanningChanged();
}

void MirnArch::setAffectedReplanTaskIDs(const std::set<QString>& value)
{
    if (assign(affectedReplanTaskIDs_, value))
        Q_EMIT affectedReplanTaskIDsChanged();
}

void MirnArch::setReplanCount(int value)
{
    if (assign(replanCount_, value))
        Q_EMIT replanCountChanged();
}

void MirnArch::setRecentSurprisingDecisions(const std::vector<SurprisingDecision>& value)
{
    if (assign(recentSurprisingDecisions_, value))
        Q_EMIT recentSurprisingDecisionsChanged();
}

void MirnArch::setShowQuickAdd(bool value)
{
    if (assign(showQuickAdd_, value))
        Q_EMIT showQuickAddChanged();
}

void MirnArch::setNavigateToNowRequested(bool value)
{
    if (assign(navigateToNowRequested_, value))
        Q_EMIT navigateToNowRequestedChanged();
}

void MirnArch::setNavigateToCalendarRequested(bool value)
{
    if (assign(navigateToCalendarRequested_, value))
        Q_EMIT navigateToCalendarRequestedChanged();
}

void MirnArch::setActiveTimerBlock(const ScheduledBlockRef& value)
{
    if (assign(activeTimerBlock_, value))
        Q_EMIT activeTimerBlockChanged();
}

void MirnArch::setTimerStartTime(const std::optional<platform::Date>& value)
{
    if (assign(timerStartTime_, value))
        Q_EMIT timerStartTimeChanged();
}

void MirnArch::setIsTimerPaused(bool value)
{
    if (assign(isTimerPaused_, value))
        Q_EMIT isTimerPausedChanged();
}

void MirnArch::setTimerPauseReason(TimerPauseReason value)
{
    if (assign(timerPauseReason_, value))
        Q_EMIT timerPauseReasonChanged();
}

void MirnArch::setActivePracticeHabit(const std::optional<Habit>& value)
{
    if (assign(activePracticeHabit_, value))
        Q_EMIT activePracticeHabitChanged();
}

void MirnArch::setPendingTimerResumePrompt(bool value)
{
    if (assign(pendingTimerResumePrompt_, value))
        Q_EMIT pendingTimerResumePromptChanged();
}

void MirnArch::setStillOnTaskCheckIn(bool value)
{
    if (assign(stillOnTaskCheckIn_, value))
        Q_EMIT stillOnTaskCheckInChanged();
}

void MirnArch::setShowTimerAlert(const std::optional<TimerAlert>& value)
{
    if (assign(showTimerAlert_, value))
        Q_EMIT showTimerAlertChanged();
}

void MirnArch::setIntentionAffirmationText(const std::optional<QString>& value)
{
    if (assign(intentionAffirmationText_, value))
        Q_EMIT intentionAffirmationTextChanged();
}

// Only the flag changes; unlike showWriteFailureToast, nothing here schedules a hide.
void MirnArch::setShowUndoToast(bool value)
{
    if (assign(showUndoToast_, value))
        Q_EMIT showUndoToastChanged();
}

void MirnArch::setUndoDeletedTaskID(const std::optional<QString>& value)
{
    if (assign(undoDeletedTaskID_, value))
        Q_EMIT undoDeletedTaskIDChanged();
}

// The counts and focus time for today take these blocks as finished without checking isCompleted,
// so callers must pass only completed ones.
void MirnArch::setCompletedTodayBlocks(const std::vector<ScheduledBlockRef>& value)
{
    if (assign(completedTodayBlocks_, value))
        Q_EMIT completedTodayBlocksChanged();
}

// Does not touch the toast generation. A hide already pending still applies to a toast shown
// through this setter alone, which is why the toast methods above raise the number themselves.
void MirnArch::setShowEventKitWriteFailedToast(bool value)
{
    if (assign(showEventKitWriteFailedToast_, value))
        Q_EMIT showEventKitWriteFailedToastChanged();
}

void MirnArch::setWriteFailureToastMessage(const QString& value)
{
    if (assign(writeFailureToastMessage_, value))
        Q_EMIT writeFailureToastMessageChanged();
}

void MirnArch::setWriteFailureToastWraps(bool value)
{
    if (assign(writeFailureToastWraps_, value))
        Q_EMIT writeFailureToastWrapsChanged();
}

// Describes the toast to its view but does not hold back a pending hide; the generation counter
// does that.
void MirnArch::setWriteFailureToastStays(bool value)
{
    if (assign(writeFailureToastStays_, value))
        Q_EMIT writeFailureToastStaysChanged();
}

}  // namespace mirn
