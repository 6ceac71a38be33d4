/*
 * Keeps track of the access to events and reminders, looks after the one calendar the program
 * owns, and tidies the events it made there. The routes to access end by reading the store's
 * statuses again, mostly through refreshAuthorization, which publishes the flags and, once events
 * are granted, has the own calendar found or created and outside changes listened for. Reads and
 * housekeeping test those flags first. Housekeeping then calls ensureFocusCalendar, reads the own
 * calendar, drops what isMirnFocusEvent does not recognise, and removes the chosen events one by
 * one.
 */
#include "calendar/CalendarManager.h"

#include "model/MirnDefaults.h"
#include "model/UserPreferences.h"
#include "platform/Published.h"
#include "platform/DefaultsStore.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "platform/TestHost.h"
#include "platform/Timing.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <tuple>

namespace mirn {

using platform::AuthorizationStatus;
using platform::CalendarEvent;
using platform::Date;
using platform::EntityType;
using platform::EventStoreError;
using platform::StoreCalendar;

namespace {

// The wait for the application to become active before asking: 20 naps of 0.1 s at most.
constexpr int kActivationNaps = 20;
constexpr platform::TimeInterval kActivationNap = 0.1;
// Used in two places: how far back cleanup looks for past events, and how far back
// removeFocusEvents looks for those of a deleted task.
constexpr int kCleanupDays = 60;

// The callback is optional, and cleanup and dedupe come through here on their early exits too, so
// a caller waiting for the end is answered even when nothing was done.
void housekeepingDone(const std::function<void()>& done)
{
    if (done)
        done();
}

const platform::Logger& calendarManagerLog()
{
    static const platform::Logger instance(QStringLiteral("Calendar"));
    return instance;
}

// Write-only access counts as undecided because the program also has to read; a person who granted
// only that is asked for full access.
bool isUndecided(AuthorizationStatus status)
{
    return status == AuthorizationStatus::notDetermined || status == AuthorizationStatus::writeOnly;
}

// Both the present and the legacy title mark the own calendar, compared exactly and with case, so
// a calendar made under the old name is found and can be renamed.
bool isOwnCalendarTitle(const QString& title)
{
    return title == QLatin1String(CalendarManager::kLegacyFocusCalendarTitle)
        || title == QLatin1String(CalendarManager::kFocusCalendarTitle);
}

int raw(AuthorizationStatus status)
{
    return static_cast<int>(status);
}

// A missing colour becomes a null string, which spares the comparison in normalizeFocusCalendar a
// case of its own.
QString colorText(const std::optional<platform::CalendarColor>& color)
{
    return color ? color->hexText() : QString();
}

}  // namespace

// The selection is loaded from the defaults at each call, so a changed choice counts from the next
// read on. The defaults are captured by reference and must outlive the environment.
CalendarManagerEnvironment CalendarManagerEnvironment::current(platform::DefaultsStore& defaults)
{
    CalendarManagerEnvironment environment;
    environment.clock = &platform::Clock::system();
    environment.testHost = platform::isTestHost();
    environment.applicationIsActive = [] {
        auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        // Without a GUI application there is no state to wait for, so it counts as active and
        // waitUntilActive goes on at once.
        return !application || QGuiApplication::applicationState() == Qt::ApplicationActive;
    };
    environment.calendar = [] { return platform::Calendar::current(); };
    environment.selectedCalendarIDs = [&defaults] { return UserPreferences::load(defaults).selectedCalendarIDs; };
    environment.reads = StoreReadExecutor::background();
    return environment;
}

const platform::CalendarColor& CalendarManager::focusCalendarColor()
{
    // Compared as text rather than as doubles: 0.914 * 255 rounds to 233, and 233 / 255 is about
    // 0.9137, so the exact values would differ after one trip through 8 bits.
    static const platform::CalendarColor color{0.914, 0.863, 0.745, 1.0};
    return color;
}

// Fills the gaps in the environment first, since the later steps call it unchecked, then restores
// the stored state, and only then starts anything that talks to the store over time. The store and
// the defaults are held by reference and must outlive the manager.
CalendarManager::CalendarManager(platform::EventStore& store, platform::DefaultsStore& defaults, Environment environment,
                                 QObject* parent)
    : QObject(parent),
      store_(store),
      defaults_(defaults),
      environment_(std::move(environment)),
      clock_(environment_.clock ? *environment_.clock : platform::Clock::system())
{
    if (!environment_.applicationIsActive)
        environment_.applicationIsActive = [] { return true; };
    if (!environment_.calendar)
        environment_.calendar = [] { return platform::Calendar::current(); };
    // Without an executor the reads run on the calling thread.
    reads_ = environment_.reads ? environment_.reads : StoreReadExecutor::callingThread();
    reader_ = std::make_shared<StoreFileReader>(store_);
    remindersEverGranted_ = defaults_.boolean(QString::fromLatin1(kRemindersAccessEverGrantedKey));
    // The four names are the ones refreshSmartCounts sets, so a reader finds each of them before
    // the first read has finished.
    smartCounts_ = {{QStringLiteral("Today"), 0}, {QStringLiteral("Scheduled"), 0}, {QStringLiteral("All"), 0},
                    {QStringLiteral("Flagged"), 0}};
    justCompletedToday_ = loadJustCompleted();

    // Under a test host the manager stays passive: no read ahead, no first refresh and no
    // connections, so the access flags change only when a test calls for it.
    if (environment_.testHost)
        return;
    // The tree is parsed ahead while the window is being made (by the store's worker, whose files the
    // reader shares; this only makes what that left for the reading zone), so that the launch's read
    // only compares each file's stamps with what was parsed and reads again what changed meanwhile.
    if (store_.authorizationStatus(EntityType::reminder) == AuthorizationStatus::fullAccess) {
        reads_->run([reader = reader_, zone = environment_.calendar().timeZone()] { reader->readAhead(zone); }, this,
                    [] {});
    }
    // Posted rather than called, so that whoever makes the manager can connect to its signals
    // before the first flags are published.
    platform::postTo(this, [this] { refreshAuthorization(); });
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                handleApplicationDidBecomeActive();
        });
    }
    // Connected whether or not access was granted, because this is how a grant that comes later is
    // noticed; changedOutside is connected only once events are granted.
    connect(&store_, &platform::EventStore::changed, this, &CalendarManager::recheckAuthorizationAfterStoreChange);
}

CalendarManager::~CalendarManager() = default;

CalendarManager& CalendarManager::shared()
{
    // Made on first use and not deleted, so no destructor runs while other static objects are
    // being torn down at exit.
    static CalendarManager* const instance = [] {
        platform::DefaultsStore& defaults = MirnDefaults::store();
        // The folder chosen last time is the first one read, rather than the default one read ahead
        // and then let go when the window names the chosen one.
        const QString chosen = defaults.string(QString::fromLatin1(platform::Paths::kCalendarsFolderKey)).value_or(QString());
        return new CalendarManager(platform::EventStore::shared(chosen), defaults, Environment::current(defaults));
    }();
    return *instance;
}

void CalendarManager::setIsAuthorized(bool value)
{
    platform::publish(this, isAuthorized_, value, &CalendarManager::isAuthorizedChanged);
}

void CalendarManager::setIsCalendarAuthorized(bool value)
{
    platform::publish(this, isCalendarAuthorized_, value, &CalendarManager::isCalendarAuthorizedChanged);
}

void CalendarManager::setIsRemindersAuthorized(bool value)
{
    platform::publish(this, isRemindersAuthorized_, value, &CalendarManager::isRemindersAuthorizedChanged);
}

void CalendarManager::setRemindersEverGranted(bool value)
{
    platform::publish(this, remindersEverGranted_, value, &CalendarManager::remindersEverGrantedChanged);
}

// ---- Access ----------------------------------------------------------------------------------

void CalendarManager::waitUntilActive(int sleeps, std::function<void()> then)
{
    // The continuation runs in both cases: at once when the application is active, or after 20
    // naps, about 2 s, even if it still is not. The wait therefore delays a request but cannot
    // swallow it.
    if (sleeps >= kActivationNaps || environment_.applicationIsActive()) {
        then();
        return;
    }
    // The lambda is mutable because the continuation is moved on from nap to nap instead of being
    // copied.
    clock_.scheduleAfter(kActivationNap, this, [this, sleeps, then = std::move(then)]() mutable {
        waitUntilActive(sleeps + 1, std::move(then));
    });
}

void CalendarManager::requestAccessIfNeeded(std::function<void()> done)
{
    const AuthorizationStatus events = store_.authorizationStatus(EntityType::event);
    const AuthorizationStatus reminders = store_.authorizationStatus(EntityType::reminder);
    // A refusal is a decision too, so a person who said no is not asked again from here; the flags
    // are only read anew. One undecided type is enough to go on to requestAccess.
    if (!isUndecided(events) && !isUndecided(reminders)) {
        refreshAuthorization();
        if (done)
            done();
        return;
    }
    requestAccess(std::move(done));
}

void CalendarManager::requestLaunchAccess(std::function<void()> done)
{
    requestAccessIfNeeded(std::move(done));
}

void CalendarManager::requestRemindersAccess(std::function<void()> done)
{
    // Taken before the wait: this earlier status decides whether to ask, while the result below
    // comes from a fresh look.
    const AuthorizationStatus before = store_.authorizationStatus(EntityType::reminder);
    waitUntilActive(0, [this, before, done = std::move(done)] {
        if (isUndecided(before)) {
            // The callback only logs an error. The outcome is read from the status right after the
            // call, so this relies on the request being settled when it returns.
            store_.requestFullAccess(EntityType::reminder, [](bool, std::optional<QString> error) {
                if (error)
                    calendarManagerLog().error("requestFullAccessToReminders threw: %{public}s", *error);
            });
        }
        const AuthorizationStatus status = store_.authorizationStatus(EntityType::reminder);
        const bool granted = status == AuthorizationStatus::fullAccess;
        setIsRemindersAuthorized(granted);
        // Only the reminders status was read here, so the events half comes from the flag as last
        // published.
        setIsAuthorized(isCalendarAuthorized_ && granted);
        noteRemindersGranted(granted);
        calendarManagerLog().debug("reminders access complete - remindersGranted=%{bool}d, status=%ld", granted, raw(status));
        if (done)
            done();
    });
}

void CalendarManager::requestCalendarAccess(std::function<void()> done)
{
    const AuthorizationStatus before = store_.authorizationStatus(EntityType::event);
    waitUntilActive(0, [this, before, done = std::move(done)] {
        if (isUndecided(before)) {
            store_.requestFullAccess(EntityType::event, [](bool, std::optional<QString> error) {
                if (error)
                    calendarManagerLog().error("requestFullAccessToEvents threw: %{public}s", *error);
            });
        }
        // Goes through the full refresh, unlike the reminders request, because a grant for events
        // must also bring the own calendar and the observer with it.
        refreshAuthorization();
        const AuthorizationStatus status = store_.authorizationStatus(EntityType::event);
        calendarManagerLog().debug("calendar access complete - eventsGranted=%{bool}d, status=%ld",
                       status == AuthorizationStatus::fullAccess, raw(status));
        if (done)
            done();
    });
}

void CalendarManager::requestAccess(std::function<void()> done)
{
    const AuthorizationStatus events = store_.authorizationStatus(EntityType::event);
    const AuthorizationStatus reminders = store_.authorizationStatus(EntityType::reminder);
    waitUntilActive(0, [this, events, reminders, done = std::move(done)] {
        // Anything short of full access is requested here, a refusal included, whereas the
        // requests for a single type ask only when the status is undecided. Events come first,
        // then reminders.
        if (events != AuthorizationStatus::fullAccess) {
            store_.requestFullAccess(EntityType::event, [](bool, std::optional<QString> error) {
                if (error)
                    calendarManagerLog().error("requestFullAccessToEvents threw: %{public}s", *error);
            });
        }
        if (reminders != AuthorizationStatus::fullAccess) {
            store_.requestFullAccess(EntityType::reminder, [](bool, std::optional<QString> error) {
                if (error)
                    calendarManagerLog().error("requestFullAccessToReminders threw: %{public}s", *error);
            });
        }
        refreshAuthorization();
        const AuthorizationStatus eventsNow = store_.authorizationStatus(EntityType::event);
        const AuthorizationStatus remindersNow = store_.authorizationStatus(EntityType::reminder);
        calendarManagerLog().debug("access complete - eventsGranted=%{bool}d, remindersGranted=%{bool}d, status=%ld",
                       eventsNow == AuthorizationStatus::fullAccess, remindersNow == AuthorizationStatus::fullAccess,
                       raw(eventsNow));
        if (done)
            done();
    });
}

void CalendarManager::refreshAuthorization()
{
    // Both statuses are read before anything is published, so the flags set below all stem from
    // the same look at the store. isAuthorized_ is set last, when the two flags it combines
    // already hold their new values.
    const bool eventsGranted = store_.authorizationStatus(EntityType::event) == AuthorizationStatus::fullAccess;
    const bool remindersGranted = store_.authorizationStatus(EntityType::reminder) == AuthorizationStatus::fullAccess;
    setIsCalendarAuthorized(eventsGranted);
    setIsRemindersAuthorized(remindersGranted);
    noteRemindersGranted(remindersGranted);
    setIsAuthorized(eventsGranted && remindersGranted);
    if (eventsGranted) {
        // Once the store's first read is over, rather than waiting for it on this thread.
        store_.whenReadAhead(this, [this] {
            // Checked again because access may have been withdrawn between the request and this
            // call, and ensureFocusCalendar can write to the store.
            if (isCalendarAuthorized_)
                ensureFocusCalendar();
        });
        // Not held back until the store has been read: outside changes are passed on from the
        // moment events are granted.
        registerStoreChangeObserver();
    }
}

void CalendarManager::recheckAuthorizationAfterStoreChange()
{
    // With both grants in place a change in the store cannot add any, so the reset and refresh are
    // spared. With one missing, any change may be the sign that it has become available.
    if (isCalendarAuthorized_ && isRemindersAuthorized_)
        return;
    store_.reset();
    refreshAuthorization();
}

void CalendarManager::noteRemindersGranted(bool granted)
{
    // The flag only ever goes from false to true here, and the defaults are written just once;
    // losing access later does not clear it.
    if (!granted || remindersEverGranted_)
        return;
    setRemindersEverGranted(true);
    defaults_.setBool(QString::fromLatin1(kRemindersAccessEverGrantedKey), true);
}

void CalendarManager::handleApplicationDidBecomeActive()
{
    // Access may have changed while another program was in front. The reset comes before the
    // refresh so that the statuses are asked of the store in its new state.
    store_.reset();
    refreshAuthorization();
}

// ---- The own calendar ------------------------------------------------------------------------

std::optional<StoreCalendar> CalendarManager::findFocusCalendar(const std::vector<StoreCalendar>& calendars) const
{
    // The stored identifier goes first because it still fits after the person has renamed the
    // calendar. The title is the fallback when no identifier is stored or the stored one matches
    // no calendar.
    if (const std::optional<QString> stored = defaults_.string(QString::fromLatin1(kCalendarIDKey))) {
        const auto byIdentifier = std::find_if(calendars.begin(), calendars.end(),
                                               [&](const StoreCalendar& c) { return c.calendarIdentifier == *stored; });
        if (byIdentifier != calendars.end())
            return *byIdentifier;
    }
    // If several calendars carry an own title, the first in the given order wins, whether its
    // title is the present or the legacy one.
    const auto byTitle = std::find_if(calendars.begin(), calendars.end(), [](const StoreCalendar& c) { return isOwnCalendarTitle(c.title); });
    if (byTitle != calendars.end())
        return *byTitle;
    return std::nullopt;
}

// Returns true only when a changed calendar was saved; false covers both nothing to change and a
// change that could not be made. In either case the argument matches what the store holds.
bool CalendarManager::normalizeFocusCalendar(StoreCalendar& calendar)
{
    // Stored even when nothing else needs changing, so a calendar found by its title is found by
    // its identifier next time.
    defaults_.setString(QString::fromLatin1(kCalendarIDKey), calendar.calendarIdentifier);
    const QString title = QString::fromLatin1(kFocusCalendarTitle);
    const bool titleRight = calendar.title == title;
    // The colour file keeps 8 bits per channel: compare what it can hold.
    const bool colorRight = colorText(calendar.color) == colorText(focusCalendarColor());
    if (titleRight && colorRight)
        return false;
    if (!calendar.allowsContentModifications) {
        calendarManagerLog().debug("owned calendar is not modifiable, leaving title/colour as-is");
        return false;
    }
    // The changes go into a copy, so a failed save leaves the caller's calendar as it was.
    StoreCalendar updated = calendar;
    if (!titleRight)
        updated.title = title;
    if (!colorRight)
        updated.color = focusCalendarColor();
    try {
        store_.saveCalendar(updated);
    } catch (const EventStoreError& error) {
        calendarManagerLog().error("failed to normalize Mirn calendar: %{public}s", error.message());
        return false;
    }
    // Kept for the log line, as the next line overwrites it.
    const QString oldTitle = calendar.title;
    calendar = updated;
    if (!titleRight)
        calendarManagerLog().notice("renamed Mirn calendar from '%{public}s' to '%{public}s'", oldTitle, title);
    return true;
}

// Can be called again and again: it creates a calendar only when neither the identifier nor a
// title finds one. Creation may fail, which is only logged, so callers test mirnFocusCalendar_
// afterwards.
void CalendarManager::ensureFocusCalendar()
{
    if (std::optional<StoreCalendar> found = findFocusCalendar(store_.calendars(EntityType::event))) {
        normalizeFocusCalendar(*found);
        mirnFocusCalendar_ = *found;
        return;
    }
    // The store's own folder is the one source a new calendar can go into, so there is always one.
    StoreCalendar calendar;
    calendar.title = QString::fromLatin1(kFocusCalendarTitle);
    calendar.color = focusCalendarColor();
    calendar.allowsEvents = true;
    calendar.allowsReminders = false;
    try {
        store_.saveCalendar(calendar);
    } catch (const EventStoreError& error) {
        calendarManagerLog().error("failed to create Mirn calendar: %{public}s", error.message());
        return;
    }
    // Remembered only after the save went through, so a refused calendar leaves no identifier
    // behind in the defaults.
    mirnFocusCalendar_ = calendar;
    defaults_.setString(QString::fromLatin1(kCalendarIDKey), calendar.calendarIdentifier);
    calendarManagerLog().debug("created 'Mirn' calendar");
}

// ---- Outside changes -------------------------------------------------------------------------

void CalendarManager::registerStoreChangeObserver()
{
    // refreshAuthorization comes here at each refresh with events granted. A second connection
    // would make one outside change emit calendarDidChange twice.
    if (storeChangeObserverRegistered_)
        return;
    calendarManagerLog().notice("ek-observer: registered");
    // The store tells its own writes coming back from other programs' changes by what it wrote.
    connect(&store_, &platform::EventStore::changedOutside, this, &CalendarManager::handleStoreChange);
    storeChangeObserverRegistered_ = true;
}

void CalendarManager::handleStoreChange()
{
    Q_EMIT calendarDidChange();
}

// ---- Events ----------------------------------------------------------------------------------

bool CalendarManager::isOwnCalendar(const StoreCalendar& calendar) const
{
    // Either mark is enough. The title covers the time before an identifier is stored, and the
    // identifier covers a calendar the person has renamed.
    const std::optional<QString> ownIdentifier = defaults_.string(QString::fromLatin1(kCalendarIDKey));
    return (ownIdentifier && calendar.calendarIdentifier == *ownIdentifier) || isOwnCalendarTitle(calendar.title);
}

// The argument has three meanings: unset takes the stored choice, an empty set means no filter,
// and a filled set is the filter itself. With calendars A, B and the own one, and A stored, unset
// reads A, an empty set reads A and B, and {B} reads B.
std::vector<StoreCalendar> CalendarManager::calendarsToRead(const std::optional<std::set<QString>>& selected) const
{
    const std::vector<StoreCalendar> all = store_.calendars(EntityType::event);
    std::optional<std::set<QString>> selection = selected;
    if (!selection && environment_.selectedCalendarIDs) {
        const QStringList stored = environment_.selectedCalendarIDs();
        // An empty stored list leaves the selection unset, which reads everything but the own
        // calendar.
        if (!stored.isEmpty())
            selection = std::set<QString>(stored.begin(), stored.end());
    }
    const std::optional<QString> ownIdentifier = defaults_.string(QString::fromLatin1(kCalendarIDKey));

    std::vector<StoreCalendar> toRead;
    for (const StoreCalendar& calendar : all) {
        // Comes before the selection, so the own calendar is left out even when it was chosen; the
        // program's own blocks would otherwise come back as outside events.
        if ((ownIdentifier && calendar.calendarIdentifier == *ownIdentifier) || isOwnCalendarTitle(calendar.title))
            continue;
        if (selection && !selection->empty() && !selection->count(calendar.calendarIdentifier))
            continue;
        toRead.push_back(calendar);
    }
    return toRead;
}

// The direct counterpart of eventsPredicate followed by a fetch: it applies the same two
// conditions but reads from the store within the call, so the caller waits for the result.
std::vector<CalendarEvent> CalendarManager::fetchEvents(const DateInterval& interval, const std::optional<std::set<QString>>& selected) const
{
    if (!isCalendarAuthorized_) {
        calendarManagerLog().debug("fetchEvents blocked: calendar not authorized, rawStatus=%ld", raw(store_.authorizationStatus(EntityType::event)));
        return {};
    }
    const std::vector<StoreCalendar> calendars = calendarsToRead(selected);
    if (calendars.empty())
        return {};
    QStringList identifiers;
    for (const StoreCalendar& calendar : calendars)
        identifiers.push_back(calendar.calendarIdentifier);
    return store_.events({interval.start, interval.end, identifiers});
}

// ---- Housekeeping ----------------------------------------------------------------------------

std::vector<CalendarEvent> CalendarManager::ownCalendarEvents(Date start, Date end) const
{
    // Needs mirnFocusCalendar_ to be set, as it is dereferenced unchecked; callers run
    // ensureFocusCalendar and test it first.
    return mirnFocusEventsOf(store_.events({start, end, QStringList{mirnFocusCalendar_->calendarIdentifier}}));
}

void CalendarManager::readOwnCalendarEvents(Date start, Date end, std::function<void(std::vector<CalendarEvent>)> then)
{
    // Has the same precondition as ownCalendarEvents. The calendar's identifier is copied into the
    // predicate now, so a later change of mirnFocusCalendar_ does not affect a read under way.
    fetchEventValues({start, end, QStringList{mirnFocusCalendar_->calendarIdentifier}},
                     [then = std::move(then)](std::vector<CalendarEvent> events) { then(mirnFocusEventsOf(std::move(events))); });
}

std::vector<CalendarEvent> CalendarManager::mirnFocusEventsOf(std::vector<CalendarEvent> events)
{
    // The person may keep events of their own in this calendar: housekeeping never touches them.
    const auto kept = std::stable_partition(events.begin(), events.end(), &CalendarManager::isMirnFocusEvent);
    // The partition point separates the program's events from the person's: of five events with
    // two of the person's, three stay in front in their old order and theirs is 2.
    const long theirs = static_cast<long>(events.end() - kept);
    if (theirs > 0)
        calendarManagerLog().info("left %ld event(s) not made by Mirn in the Mirn calendar", theirs);
    events.erase(kept, events.end());
    return events;
}

void CalendarManager::cleanup(std::function<void()> done)
{
    // Needs both grants, while dedupe and the removals by task make do with the one for events.
    if (!isAuthorized_)
        return housekeepingDone(done);
    ensureFocusCalendar();
    if (!mirnFocusCalendar_)
        return housekeepingDone(done);
    const platform::Calendar calendar = environment_.calendar();
    const Date today = calendar.startOfDay(clock_.now());
    // The window runs from 60 days back to the start of today, so on 31 March of a common year it
    // opens on 30 January. Taking the start of the day again keeps the bound on a day's first
    // moment where a clock change moves midnight.
    const Date from = calendar.startOfDay(calendar.addingDays(-kCleanupDays, today));
    readOwnCalendarEvents(from, today, [this, done = std::move(done)](std::vector<CalendarEvent> events) {
        const auto [removed, failures] =
            removeOwnEvents(events, "cleanup: failed to remove a past Mirn Focus event: %{public}s");
        if (removed > 0)
            calendarManagerLog().debug("cleaned up %ld past Mirn Focus events", removed);
        if (failures > 0)
            calendarManagerLog().error("cleanup: failed to remove %ld of %ld past Mirn Focus events", failures,
                                       static_cast<long>(events.size()));
        housekeepingDone(done);
    });
}

// A failure is counted and logged without stopping the loop, so one stubborn event does not keep
// the others, and the two counts add up to the size of the list. The failure line must have
// exactly one place for the error's message.
std::pair<long, long> CalendarManager::removeOwnEvents(const std::vector<CalendarEvent>& events, const char* failureLine)
{
    long removed = 0;
    long failures = 0;
    for (const CalendarEvent& event : events) {
        try {
            store_.removeEvent(event);
            ++removed;
        } catch (const EventStoreError& error) {
            ++failures;
            calendarManagerLog().error(failureLine, error.message());
        }
    }
    return {removed, failures};
}

void CalendarManager::dedupe(int days, std::function<void()> done)
{
    if (!isCalendarAuthorized_)
        return housekeepingDone(done);
    ensureFocusCalendar();
    if (!mirnFocusCalendar_)
        return housekeepingDone(done);
    const platform::Calendar calendar = environment_.calendar();
    const Date today = calendar.startOfDay(clock_.now());
    const Date end = calendar.addingDays(days, today);
    readOwnCalendarEvents(today, end, [this, done = std::move(done)](std::vector<CalendarEvent> events) {
        // The first event of each group of duplicates stays, so the order decides the survivor.
        // With the identifier as second key the choice does not depend on the order in which the
        // store returned them.
        std::stable_sort(events.begin(), events.end(), [](const CalendarEvent& a, const CalendarEvent& b) {
            return std::tie(a.startDate, a.eventIdentifier) < std::tie(b.startDate, b.eventIdentifier);
        });

        std::set<std::tuple<QString, double, double>> seen;
        std::vector<CalendarEvent> duplicates;
        for (const CalendarEvent& event : events) {
            // Title, start and end must all match exactly. Two "Essay" events from 9 to 10 with
            // identifiers a and b leave a and remove b; an "Essay" from 9 to 11 is untouched.
            const auto fingerprint = std::make_tuple(event.title, event.startDate.timeIntervalSinceReferenceDate(),
                                                     event.endDate.timeIntervalSinceReferenceDate());
            if (!seen.insert(fingerprint).second)
                duplicates.push_back(event);
        }
        const auto [removed, failures] =
            removeOwnEvents(duplicates, "dedupe: failed to remove a duplicate Mirn Focus event: %{public}s");
        if (removed > 0)
            calendarManagerLog().notice("removed %ld duplicate upcoming Mirn Focus events", removed);
        if (failures > 0)
            calendarManagerLog().error("dedupe: failed to remove %ld duplicate Mirn Focus events", failures);
        housekeepingDone(done);
    });
}

void CalendarManager::removeFocusEvents(const QString& taskID)
{
    // Looks back 60 days as well as ahead, so recent past events of the deleted task go too.
    // Capturing by reference works because the test is used only before this call returns.
    removeFocusEventsWhere([&taskID](const QString& eventTask) { return eventTask == taskID; }, -kCleanupDays,
                           "removed %ld Mirn Focus event(s) of a deleted task");
}

void CalendarManager::removeOrphanFocusEvents(const QSet<QString>& liveTaskIDs)
{
    // Starts today, so events of vanished tasks on earlier days are left to cleanup. The set must
    // be complete: a task missing from it loses its events, and an empty set dooms every event
    // that carries a task.
    removeFocusEventsWhere([&liveTaskIDs](const QString& eventTask) { return !liveTaskIDs.contains(eventTask); }, 0,
                           "removed %ld Mirn Focus event(s) whose task no longer exists");
}

// Reads and removes within the call, unlike cleanup and dedupe, so the events are gone or reported
// as failures when it returns. The summary line must have one place for a count.
void CalendarManager::removeFocusEventsWhere(const std::function<bool(const QString&)>& gone, int fromDay,
                                             const char* summaryLine)
{
    if (!isCalendarAuthorized_)
        return;
    ensureFocusCalendar();
    if (!mirnFocusCalendar_)
        return;
    const platform::Calendar calendar = environment_.calendar();
    const Date today = calendar.startOfDay(clock_.now());
    // A plan reaches at most a year ahead; the seal never writes further.
    const std::vector<CalendarEvent> events =
        ownCalendarEvents(calendar.addingDays(fromDay, today), calendar.addingDays(kFocusEventHorizonDays, today));
    std::vector<CalendarEvent> doomed;
    for (const CalendarEvent& event : events) {
        // An event known as the program's by its notes alone carries no task to test, so it is
        // kept.
        const std::optional<QString> task = focus_link::taskID(event.url);
        if (task && gone(*task))
            doomed.push_back(event);
    }
    const auto [removed, failures] = removeOwnEvents(doomed, "failed to remove a Mirn Focus event: %{public}s");
    if (removed > 0)
        calendarManagerLog().notice(summaryLine, removed);
    if (failures > 0)
        calendarManagerLog().error("failed to remove %ld of %ld Mirn Focus events", failures, static_cast<long>(doomed.size()));
}

}  // namespace mirn
