/*
 * Lays two full-size overlays, onboarding and the reminders question, over the main content, and
 * tells folder and file problems in notice panels. Signals from the preferences, the calendars and
 * the application lead to setShowOnboarding and updateReminderGate, which compare the wanted state
 * with the present one and so can be called repeatedly. hasAppeared_ holds back the gate and the
 * tour until the first showEvent, which sets the starting state. An overlay is created when needed
 * and deleted after it fades out.
 */
#include "ui/shell/RootContentView.h"

#include "letters/NotificationScheduler.h"

#include "calendar/CalendarManager.h"
#include "model/MirnPreferencesManager.h"
#include "state/MirnArch.h"
#include "ui/kit/CalendarFolderAccess.h"
#include "ui/kit/Motion.h"
#include "ui/kit/ReminderAccessGate.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/tour/TourController.h"
#include "platform/EventStore.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/NoticePanel.h"
#include "ui/shell/LaunchGate.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QGuiApplication>
#include <QUrl>
#include <QPointer>

#include <memory>

namespace mirn {

namespace {

QString sizeText(qint64 bytes)
{
    // Counts in powers of 1000 with no decimals, so 5,000,000 bytes reads as 5 MB.
    return QLocale().formattedDataSize(bytes, 0, QLocale::DataSizeSIFormat);
}

// The file as the person finds it: its name and the list (or calendar) folder it is in.
QString fileInList(const platform::RefusedItemFile& file, const platform::EventStore& store)
{
    const QFileInfo info(file.path);
    const QString folder = info.dir().dirName();
    // The folder's name serves as the list's identifier in the store. When the store has no such
    // list, or the list has no title, the folder name is shown instead.
    const std::optional<platform::StoreCalendar> list = store.calendar(folder);
    return QStringLiteral("\u201C%1\u201D in \u201C%2\u201D").arg(info.fileName(), list && !list->title.isEmpty() ? list->title : folder);
}

// The files must not be empty, as front() is read in both cases; tellRefusedItemFiles returns
// early when there is nothing new.
NoticePanel::Notice refusedFilesNotice(const std::vector<platform::RefusedItemFile>& files, const platform::EventStore& store)
{
    NoticePanel::Notice notice;
    const QString limit = sizeText(platform::EventStore::maxItemFileBytes());
    if (files.size() == 1) {
        notice.title = QStringLiteral("A task file is too large to read");
        notice.message = QStringLiteral("Mirn did not read %1: at %2 it is larger than any task or event file can be (%3 at most), "
                                        "so the tasks in it are not shown. The file is left as it is.")
                             .arg(fileInList(files.front(), store), sizeText(files.front().bytes), limit);
    } else {
        QStringList named;
        for (const platform::RefusedItemFile& file : files)
            named.push_back(QStringLiteral("%1 (%2)").arg(fileInList(file, store), sizeText(file.bytes)));
        notice.title = QStringLiteral("Some task files are too large to read");
        // The count fills %1 first. The limit and the names then go in with a single call, so a
        // file name that contains something like %1 is not taken for a placeholder.
        notice.message = QStringLiteral("Mirn did not read %1 files, each larger than any task or event file can be (%2 at most): %3. "
                                        "The tasks in them are not shown. The files are left as they are.")
                             .arg(files.size())
                             .arg(limit, named.join(QStringLiteral(", ")));
    }
    // There is one copy field and one folder button, so with several files both refer to the
    // first.
    notice.copyText = files.front().path;
    const QString folder = QFileInfo(files.front().path).absolutePath();
    // Leaves the notice open, so the path can still be read and copied once the folder is showing.
    notice.actions.push_back({QStringLiteral("Open Folder"), [folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }, false});
    return notice;
}

}  // namespace

RootContentView::RootContentView(const ShellContext& context, QWidget* parent) : QWidget(parent), context_(context)
{
    content_ = new ContentView(context_);
    launchGate_ = new LaunchGate(context_.arch, context_.clock, content_, this);

    // The order matters: askTourToStart reads showOnboarding_, which the first call brings up to
    // date. The other two look up the reminder state themselves.
    connect(&context_.preferences, &MirnPreferencesManager::preferencesChanged, this, [this] {
        setShowOnboarding(!context_.preferences.preferences().hasCompletedOnboarding, true);
        updateReminderGate(true);
        askTourToStart();
    });
    CalendarManager& calendars = context_.calendarManager;
    connect(&calendars, &CalendarManager::isRemindersAuthorizedChanged, this, [this] {
        updateReminderGate(true);
        askTourToStart();
    });
    connect(&calendars, &CalendarManager::remindersEverGrantedChanged, this, [this] {
        updateReminderGate(true);
        askTourToStart();
    });
    connect(&calendars, &CalendarManager::isAuthorizedChanged, this, [this] {
        updateReminderGate(true);
        askTourToStart();
    });
    // A file the reads leave unread is told once, with where it is.
    connect(&calendars, &CalendarManager::itemFilesRefused, this, &RootContentView::tellRefusedItemFiles);
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The folder can change while another program is in front, without a signal here.
        // remindersStatus inspects it anew on each call, so returning to the application is enough
        // to notice.
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                updateReminderGate(true);
        });
    }
}

// Combines the store's own answer with the state of the folder on disk, so access that was granted
// can still count as held back when the folder is unusable.
platform::AuthorizationStatus RootContentView::remindersStatus() const
{
    const platform::EventStore& store = context_.calendarManager.store();
    const platform::AuthorizationStatus status = store.authorizationStatus(platform::EntityType::reminder);
    const CalendarFolderAccess::FolderState folder = CalendarFolderAccess::inspect(store.rootPath());
    // A missing folder that can be made is made with the first list; only one that cannot be made,
    // read or written holds access back here.
    if (folder == CalendarFolderAccess::FolderState::missing)
        return status;
    return CalendarFolderAccess::effectiveStatus(status, folder);
}

// Computed afresh on each call. The gate and the tour both ask here, so the tour's view of the
// blocking question matches what the gate shows.
PermissionBannerLogic::ReminderPermissionSurface RootContentView::reminderSurface() const
{
    return PermissionBannerLogic::reminderSurface(remindersStatus(),
                                                  context_.preferences.preferences().hasCompletedOnboarding,
                                                  context_.calendarManager.remindersEverGranted());
}

void RootContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The set-up runs on the first show only; appeared is emitted on every show.
    if (!hasAppeared_) {
        // Set before the calls below, because updateReminderGate and askTourToStart return at once
        // while it is false.
        hasAppeared_ = true;
        // Onboarding covers the content from the first frame.
        setShowOnboarding(!context_.preferences.preferences().hasCompletedOnboarding, false);
        // Comes before checkCalendarsFolder, which also updates the gate but with a fade. By then
        // the gate is already in place and that update finds nothing to change.
        updateReminderGate(false);
        checkCalendarsFolder();
        // Picks up files refused before this view was connected to the signal.
        tellRefusedItemFiles();
        if (TourController* tour = content_->tour())
            tour->logStageAtLaunch(context_.preferences.preferences().hasCompletedOnboarding);
        askTourToStart();
    }
    Q_EMIT appeared();
}

void RootContentView::askTourToStart()
{
    // The tour waits for onboarding to go and for the blocking reminders question to be answered.
    if (!hasAppeared_)
        return;
    if (TourController* tour = content_->tour())
        tour->startIfOwed(showOnboarding_,
                          reminderSurface().kind == PermissionBannerLogic::ReminderPermissionSurface::Kind::blockingFirstRunAsk);
}

// Can be called again at any time: at the first show, when onboarding ends, and from the notice's
// own buttons.
void RootContentView::checkCalendarsFolder()
{
    // The folder decides the access gate as well as the notice.
    updateReminderGate(true);
    // Takes down the previous notice first, so at most one folder notice is tracked, and a problem
    // that has been solved leaves none behind.
    if (folderNotice_) {
        context_.panels.dismiss(*folderNotice_);
        folderNotice_.reset();
    }
    const QString root = context_.calendarManager.store().rootPath();
    const std::optional<CalendarFolderAccess::Problem> problem =
        CalendarFolderAccess::problem(root, CalendarFolderAccess::isNamedByEnvironment(root));
    if (!problem)
        return;
    NoticePanel::Notice notice;
    notice.title = problem->title();
    notice.message = problem->message();
    notice.copyText = problem->path;
    // The buttons' handlers can outlive this view in the presenter, so they hold a guarded pointer
    // and test it before use.
    QPointer<RootContentView> self(this);
    if (problem->kind == CalendarFolderAccess::Problem::Kind::missingNamedFolder) {
        // The action does not close the panel itself, since the check that follows dismisses it.
        // That check, not the result of create, decides whether a new notice comes up.
        notice.actions.push_back({QStringLiteral("Create Folder"), [self, root] {
                                      CalendarFolderAccess::create(root);
                                      if (self)
                                          self->checkCalendarsFolder();
                                  },
                                  false});
    } else {
        // The folder the trouble is in, to fix it there.
        const QString place = CalendarFolderAccess::nearestExistingFolder(root);
        notice.actions.push_back({QStringLiteral("Open Folder"),
                                  [place] { QDesktopServices::openUrl(QUrl::fromLocalFile(place)); }, false});
        notice.actions.push_back({QStringLiteral("Check Again"), [self] {
                                      if (self)
                                          self->checkCalendarsFolder();
                                  },
                                  false});
    }
    // The callback needs an id that present returns only after taking the callback. The shared
    // holder is captured empty and filled once the id is known.
    auto id = std::make_shared<QUuid>();
    *id = NoticePanel::present(context_.panels, notice, [self, id] {
        // The comparison keeps a late callback from an older notice from clearing the id of the
        // one that replaced it.
        if (self && self->folderNotice_ == *id)
            self->folderNotice_.reset();
    });
    folderNotice_ = *id;
}

// refusedItemFilesTold_ counts the entries at the front of the list that were already told, which
// relies on new ones being added at the end. With 2 told and 3 in the list, only the third is
// named.
void RootContentView::tellRefusedItemFiles()
{
    const std::vector<platform::RefusedItemFile>& refused = context_.calendarManager.refusedItemFiles();
    if (refusedItemFilesTold_ >= refused.size())
        return;
    const std::vector<platform::RefusedItemFile> fresh(refused.begin() + static_cast<std::ptrdiff_t>(refusedItemFilesTold_), refused.end());
    // Counted before the panel is presented, so a further call made in the meantime does not tell
    // the same files twice.
    refusedItemFilesTold_ = refused.size();
    NoticePanel::present(context_.panels, refusedFilesNotice(fresh, context_.calendarManager.store()));
}

// No layout manages these children, so each must be given the full area here. Overlays made later
// take rect() when they are created.
void RootContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    launchGate_->setGeometry(rect());
    if (onboarding_)
        onboarding_->setGeometry(rect());
    if (reminderGate_)
        reminderGate_->setGeometry(rect());
}

void RootContentView::setShowOnboarding(bool show, bool animated)
{
    // preferencesChanged arrives for any preference, so an unchanged state must stop here or the
    // fade would run again.
    if (show == showOnboarding_)
        return;
    showOnboarding_ = show;
    const int fade = animated ? MirnMotion::gentleMs : 0;
    if (show) {
        if (!onboarding_) {
            OnboardingServices services{context_.preferences, context_.defaults, context_.notifications};
            services.arch = &context_.arch;
            services.calendarManager = &context_.calendarManager;
            services.notificationScheduler = &NotificationScheduler::shared();
            services.notificationServiceAvailable = &OnboardingServices::desktopHasNotificationService;
            services.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
            onboarding_ = new OnboardingView(std::move(services), this);
            onboarding_->setGeometry(rect());
            onboarding_->hide();
        }
        stackOverlays();
        fadeIn(onboarding_, fade);
        return;
    }
    if (!onboarding_)
        return;
    // The folder may have been chosen or made during onboarding.
    checkCalendarsFolder();
    // The flow's state goes with it; a later return of the overlay starts at the welcome again.
    QPointer<OnboardingView> leaving(onboarding_);
    // Cleared before the fade ends, so that onboarding can be shown again with a new view while
    // the old one is still leaving. The guarded pointer covers the case that the old one is
    // deleted during the fade.
    onboarding_ = nullptr;
    fadeOut(leaving, fade, [leaving] {
        if (leaving)
            leaving->deleteLater();
    });
}

void RootContentView::updateReminderGate(bool animated)
{
    if (!hasAppeared_)
        return;
    const bool show = reminderSurface().kind == PermissionBannerLogic::ReminderPermissionSurface::Kind::blockingFirstRunAsk;
    const int fade = animated ? MirnMotion::gentleMs : 0;
    // The pointer itself records whether the gate is up: it is set while the gate shows and null
    // from the moment it starts to leave.
    if (show == (reminderGate_ != nullptr))
        return;
    if (show) {
        reminderGate_ = new ReminderAccessGate(context_.calendarManager, this);
        reminderGate_->setGeometry(rect());
        reminderGate_->hide();
        // Needed because a new child starts on top of its siblings; this puts the overlays in
        // their fixed order before the fade.
        stackOverlays();
        fadeIn(reminderGate_, fade);
        return;
    }
    // Leaves in the same way as onboarding: the member is cleared at once and the widget is
    // deleted after the fade.
    QPointer<ReminderAccessGate> leaving(reminderGate_);
    reminderGate_ = nullptr;
    fadeOut(leaving, fade, [leaving] {
        if (leaving)
            leaving->deleteLater();
    });
}

// The last widget raised ends on top, so the reminders question lies over onboarding when both
// exist, and both lie over the content.
void RootContentView::stackOverlays()
{
    if (onboarding_)
        onboarding_->raise();
    if (reminderGate_)
        reminderGate_->raise();
}

}  // namespace mirn
