#include "ui/shell/ContentView.h"

#include "ui/schedule/ScheduleTab.h"

#include "letters/LetterboxStore.h"
#include "model/MirnPreferencesManager.h"
#include "ui/tour/TourController.h"
#include "ui/tour/TourLayer.h"

#include "calendar/CalendarManager.h"
#include "forest/ForestMapModel.h"
#include "forest/ForestPresenter.h"
#include "practices/HabitStore.h"
#include "ui/forest/ForestMapView.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/Logger.h"
#include "platform/NotificationCenter.h"
#include "state/MirnArch.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PanelHost.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/kit/Tokens.h"
#include "ui/shell/CornerCardStack.h"
#include "ui/shell/MirnTabBar.h"
#include "ui/shell/RailLayout.h"
#include "ui/shell/RailNavigationCoordinator.h"
#include "ui/tasks/QuickAddSheetPresenter.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QUuid>

namespace mirn {

namespace {

// The screen of a tab whose screen is not built yet: its name on the page's paper, nothing more.
class EmptyScreen final : public QWidget {
public:
    EmptyScreen(AppTab tab, QWidget* parent) : QWidget(parent), tab_(tab)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAccessibleName(toRaw(tab));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const Tone paper = tab_ == AppTab::renaissance ? MirnPalette::studyPaper : MirnPalette::paper;
        painter.fillRect(rect(), paper.in(this));
        painter.setFont(MirnFont::serif(30));
        painter.setPen(MirnPalette::ink.in(this));
        painter.drawText(QRectF(40, 32, width() - 80, 44), Qt::AlignLeft | Qt::AlignVCenter, toRaw(tab_));
    }

private:
    AppTab tab_;
};

const platform::Logger& contentViewLog()
{
    static const platform::Logger instance(QStringLiteral("Shell"));
    return instance;
}

// Tells how long a tab took from being asked for (a rail click, most often) to the end of its screen's first paint (the fade's
// first frame): a call queued from inside that paint runs once the frame is done. Any widget of the
// screen counts, those it makes later included: a screen its opaque children cover whole gets no paint
// of its own. The watch looks at the application's events only until then.
class TabFirstFrameWatch final : public QObject {
public:
    TabFirstFrameWatch(QWidget* screen, AppTab tab, const QElapsedTimer& sinceAsked)
        : QObject(screen), screen_(screen), tab_(tab), sinceAsked_(sinceAsked)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || painted_ || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget != screen_ && !screen_->isAncestorOf(widget))
            return false;
        painted_ = true;
        QCoreApplication::instance()->removeEventFilter(this);
        QMetaObject::invokeMethod(
            this,
            [this] {
                contentViewLog().notice("tab first frame: %{public}s %{public}ld ms after it was asked for", toRaw(tab_),
                                        static_cast<qint64>(sinceAsked_.elapsed()));
                deleteLater();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    QWidget* screen_;
    AppTab tab_;
    QElapsedTimer sinceAsked_;
    bool painted_ = false;
};

}  // namespace

ContentView::ContentView(const ShellContext& context, QWidget* parent) : QWidget(parent), context_(context)
{
    // Its paper covers it whole, so the window's own background is not filled beneath; a screen that
    // is fading in lets this paper show through.
    setAttribute(Qt::WA_OpaquePaintEvent);
    rail_ = new MirnTabBar(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(rail_);
    cornerCards_ = new CornerCardStack(this);
    forestMapLayer_ = new QWidget(this);
    forestMapLayer_->setObjectName(QStringLiteral("forestMapLayer"));
    forestMapLayer_->hide();
    connect(&ForestPresenter::shared(), &ForestPresenter::isOpenChanged, this, &ContentView::updateForestMap);
    // The floating panels of every screen are drawn over the whole content.
    panelHost_ = new MirnPanelHost(context_.panels, MirnPanelAnchorStore::shared(), this);
    tourLayer_ = new QWidget(this);
    tourLayer_->setObjectName(QStringLiteral("tourLayer"));
    tourLayer_->setAttribute(Qt::WA_TransparentForMouseEvents);
    tourLayer_->hide();
    mountTour();
    showScreen();
    quickAdd_ = new QuickAddSheetPresenter(
        {context_.arch, context_.calendarManager, context_.preferences, context_.defaults, context_.clock}, context_.panels, this);

    connect(rail_, &MirnTabBar::tabRequested, this, &ContentView::selectFromRail);
    connect(rail_, &MirnTabBar::openSettings, this, [this] { selectFromRail(AppTab::settings); });
    connect(&context_.panels, &PanelPresenter::stackChanged, this, &ContentView::updatePanelLayers);

    connect(cornerCards_, &CornerCardStack::undoRequested, this, [this] {
        if (context_.cornerCardActions.undoLastMove)
            context_.cornerCardActions.undoLastMove();
    });
    connect(cornerCards_, &CornerCardStack::dueTodayActionRequested, this, [this](CornerCardStack::DueTodayAction action) {
        const ShellContext::CornerCardActions& act = context_.cornerCardActions;
        const auto& run = action == CornerCardStack::DueTodayAction::putBack ? act.putBackDueTodayTask : act.acceptDueTodayDragOffer;
        if (run)
            run();
    });
    connect(cornerCards_, &CornerCardStack::deleteUndoRequested, &context_.arch, &MirnArch::undoPendingDeletion);
    connect(cornerCards_, &CornerCardStack::writeFailureDismissed, &context_.arch, &MirnArch::dismissWriteFailureToast);
    connect(cornerCards_, &CornerCardStack::completionPullAccepted, this, [this] {
        if (context_.cornerCardActions.acceptCompletionPullOffer)
            context_.cornerCardActions.acceptCompletionPullOffer();
    });

    platform::NotificationCenter& notifications = context_.notifications;
    notifications.addObserver(QString::fromLatin1(kOpenSettingsNotification), this,
                              [this](const platform::Notification&) { setSelectedTab(AppTab::settings); });
    notifications.addObserver(QString::fromLatin1(kOnboardingDidCompleteNotification), this,
                              [this](const platform::Notification&) { applyPostOnboardingDestination(); });

    MirnArch& arch = context_.arch;
    connect(&arch, &MirnArch::navigateToNowRequestedChanged, this, [this] {
        if (!context_.arch.navigateToNowRequested())
            return;
        setSelectedTab(AppTab::now);
        context_.arch.setNavigateToNowRequested(false);
    });
    connect(&arch, &MirnArch::navigateToCalendarRequestedChanged, this, [this] {
        if (!context_.arch.navigateToCalendarRequested())
            return;
        setSelectedTab(AppTab::calendar);
        context_.arch.setNavigateToCalendarRequested(false);
    });
    for (auto signal : {&MirnArch::showMoveUndoToastChanged, &MirnArch::dueTodayDragOfferChanged,
                        &MirnArch::completionPullOfferChanged, &MirnArch::showEventKitWriteFailedToastChanged,
                        &MirnArch::writeFailureToastMessageChanged, &MirnArch::writeFailureToastWrapsChanged,
                        &MirnArch::writeFailureToastStaysChanged,
                        &MirnArch::showUndoToastChanged})
        connect(&arch, signal, this, &ContentView::updateCornerCards);
    updateCornerCards();

    connect(&context_.calendarManager, &CalendarManager::isRemindersAuthorizedChanged, this, [this] {
        if (context_.calendarManager.isRemindersAuthorized())
            fetchTasksWhenEmpty();
    });
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                fetchTasksWhenEmpty();
        });
    }
}

void ContentView::mountTour()
{
    tour_ = new TourController(context_.defaults, MirnPanelAnchorStore::shared(), context_.clock, this);
    MirnArch& arch = context_.arch;
    MirnPreferencesManager& preferences = context_.preferences;
    LetterboxStore* letterbox = context_.letterbox;
    tour_->setSources({[&arch, &preferences] {
                           return TourTaskIdentity::candidates(arch.unifiedTasks(), preferences.nonWorkListIDs(), arch.calendar());
                       },
                       [&arch] { return arch.ghostBlocks(); },
                       [letterbox] { return letterbox ? letterbox->letters() : std::vector<Letter>{}; },
                       [&arch] { return arch.calendar(); }});
    new TourLayer(*tour_, MirnPanelAnchorStore::shared(), context_.panels, tourLayer_);
    connect(tour_, &TourController::requestedTabChanged, this, [this] {
        if (const std::optional<AppTab> tab = tour_->requestedTab(); tab && *tab != selectedTab_)
            setSelectedTab(*tab);
    });
}

void ContentView::selectFromRail(AppTab tab)
{
    const PanelPresenter::Panel* front = context_.panels.frontmost();
    const RailNavigationCoordinator::Decision decision = RailNavigationCoordinator::decide(
        tab, selectedTab_, front ? std::optional<QUuid>(front->id) : std::nullopt);
    if (decision.panelToDismiss)
        context_.panels.requestClose(*decision.panelToDismiss);
    // The switch happens whatever the panel answered; the tab change then closes every panel.
    if (decision.newTab)
        setSelectedTab(*decision.newTab);
}

void ContentView::applyPostOnboardingDestination()
{
    const QString key = QString::fromLatin1(kPostOnboardingDestinationKey);
    const std::optional<QString> stored = context_.defaults.string(key);
    if (!stored)
        return;
    const std::optional<AppTab> tab = fromRaw<AppTab>(*stored);
    if (!tab)
        return;
    setSelectedTab(*tab);
    context_.defaults.remove(key);
}

void ContentView::setSelectedTab(AppTab tab)
{
    if (tab == selectedTab_)
        return;
    QElapsedTimer sinceAsked;
    sinceAsked.start();
    const AppTab old = selectedTab_;
    selectedTab_ = tab;
    rail_->setSelectedTab(tab);
    if (overlayRail_)
        overlayRail_->setSelectedTab(tab);
    showScreen();
    if (screen_)
        new TabFirstFrameWatch(screen_, tab, sinceAsked);

    context_.panels.dismissAll();
    if (tab == AppTab::calendar && old != AppTab::calendar)
        context_.arch.calendarVisitID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (const auto& record = context_.arch.services().recordBreadcrumb)
        record(QStringLiteral("screen: ") + toRaw(tab), context_.clock.now());
    Q_EMIT selectedTabChanged(tab);
}

void ContentView::updateForestMap()
{
    // The map opens only over a forest of at least 12 practised hours, archived practices included.
    // The practices store is reached only once the map is asked for.
    const bool open = ForestPresenter::shared().isOpen();
    if (!open && !forestMap_)
        return;
    HabitStore& store = context_.arch.habitStore();
    connect(&store, &HabitStore::habitsChanged, this, &ContentView::updateForestMap, Qt::UniqueConnection);
    connect(&store, &HabitStore::archivedHabitsChanged, this, &ContentView::updateForestMap, Qt::UniqueConnection);
    const bool show = open && ForestMapModel::practicedHours(store) >= ForestMapModel::kPracticedHoursToOpen;
    if (show == (forestMap_ != nullptr))
        return;
    if (show) {
        // A map still fading out from an earlier closing goes at once.
        for (auto* old : forestMapLayer_->findChildren<ForestMapView*>(Qt::FindDirectChildrenOnly)) {
            old->hide();
            old->deleteLater();
        }
        forestMapLayer_->setGeometry(rect());
        MirnArch* arch = &context_.arch;
        forestMap_ = new ForestMapView(store, context_.clock, [] { ForestPresenter::shared().setOpen(false); }, forestMapLayer_,
                                       [arch] { return arch->calendar(); });
        forestMap_->setGeometry(forestMapLayer_->rect());
        // The map covers the layer whole: once faded in, the screen beneath is not painted for it.
        forestMapLayer_->setAttribute(Qt::WA_OpaquePaintEvent, true);
        stackLayers();
        fadeIn(forestMapLayer_, MirnMotion::reduceMotion() ? 0 : 300);
        forestMap_->show();
        return;
    }
    // Nothing of the map outlives its closing: the next opening starts from a fresh camera.
    QPointer<ForestMapView> map = forestMap_;
    forestMap_ = nullptr;
    forestMapLayer_->setAttribute(Qt::WA_OpaquePaintEvent, false);
    fadeOut(forestMapLayer_, MirnMotion::reduceMotion() ? 0 : 300, [map] {
        if (map) {
            map->hide();
            map->deleteLater();
        }
    });
}

void ContentView::showScreen()
{
    auto* row = static_cast<QHBoxLayout*>(layout());
    // Only the selected tab's screen exists; a new tab starts from a fresh one.
    if (screen_) {
        row->removeWidget(screen_);
        screen_->hide();
        screen_->deleteLater();
    }
    screen_ = context_.makeScreen ? context_.makeScreen(selectedTab_, this) : nullptr;
    if (!screen_)
        screen_ = new EmptyScreen(selectedTab_, this);
    if (auto* schedule = qobject_cast<ScheduleTab*>(screen_))
        schedule->keepClearOf(cornerCards_);
    row->addWidget(screen_, 1);
    stackLayers();
    if (isVisible()) {
        screen_->hide();
        fadeIn(screen_, MirnMotion::reduceMotion() ? 0 : MirnMotion::tabSwitchMs);
    }
}

void ContentView::stackLayers()
{
    // Bottom to top: the rail and the screen, the corner cards, the forest map, the panels, the rail
    // over the panels, the tour.
    cornerCards_->raise();
    forestMapLayer_->raise();
    panelHost_->raise();
    if (overlayRail_)
        overlayRail_->raise();
    tourLayer_->raise();
}

void ContentView::updateCornerCards()
{
    const MirnArch& arch = context_.arch;
    CornerCardStack::Inputs inputs;
    if (arch.showMoveUndoToast()) {
        CornerCardStack::MoveUndoModel model;
        if (const std::optional<MirnArch::DueTodayDragOffer>& offer = arch.dueTodayDragOffer())
            model.dueTodayOffer = CornerCardStack::DueTodayCopy{offer->primaryCopy, offer->deadlineCopy};
        inputs.moveUndo = model;
    }
    if (const std::optional<MirnArch::CompletionPullOffer>& offer = arch.completionPullOffer())
        inputs.completionPullCopy = offer->primaryCopy;
    if (arch.showEventKitWriteFailedToast())
        inputs.writeFailureMessage = arch.writeFailureToastMessage();
    inputs.writeFailureWraps = arch.writeFailureToastWraps();
    inputs.writeFailureDismissable = arch.writeFailureToastStays();
    inputs.deleteUndo = arch.showUndoToast();
    const ShellContext::CornerCardActions& actions = context_.cornerCardActions;
    inputs.canUndo = static_cast<bool>(actions.undoLastMove);
    inputs.canAnswerDueToday = actions.putBackDueTodayTask && actions.acceptDueTodayDragOffer;
    inputs.canAcceptCompletionPull = static_cast<bool>(actions.acceptCompletionPullOffer);
    cornerCards_->setInputs(inputs);
}

void ContentView::updatePanelLayers()
{
    const bool panelOpen = !context_.panels.stack().empty();
    // With a panel open the rail below stops taking clicks and a second one above the panels does.
    rail_->setEnabled(!panelOpen);
    if (panelOpen && !overlayRail_) {
        overlayRail_ = new MirnTabBar(this);
        overlayRail_->setObjectName(QStringLiteral("overlayRail"));
        overlayRail_->setSelectedTab(selectedTab_);
        overlayRail_->setGeometry(rail_->geometry());
        connect(overlayRail_, &MirnTabBar::tabRequested, this, &ContentView::selectFromRail);
        connect(overlayRail_, &MirnTabBar::openSettings, this, [this] { selectFromRail(AppTab::settings); });
        overlayRail_->show();
        stackLayers();
    } else if (!panelOpen && overlayRail_) {
        overlayRail_->hide();
        overlayRail_->deleteLater();
        overlayRail_ = nullptr;
    }
    // The panel host raises itself with every change of its stack; the tour stays above it.
    tourLayer_->raise();
}

void ContentView::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    // The panel host raises itself over every child added; the tour stays above it.
    if (event->added() && tourLayer_ && event->child() != tourLayer_)
        tourLayer_->raise();
}

QSize ContentView::minimumSizeHint() const
{
    // The rail's column with its least spacing above and below, and room for a screen beside it.
    return {static_cast<int>(RailLayout::kWidth) + 640, static_cast<int>(RailLayout::minimumHeight())};
}

void ContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    forestMapLayer_->setGeometry(rect());
    if (forestMap_)
        forestMap_->setGeometry(forestMapLayer_->rect());
    tourLayer_->setGeometry(rect());
    if (overlayRail_)
        overlayRail_->setGeometry(rail_->geometry());
}

void ContentView::fetchTasksWhenEmpty()
{
    // A read already under way with access is the one wanted: no second read of the whole folder.
    if (context_.arch.unifiedTasks().empty())
        context_.arch.awaitTaskList([] {});
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The bootstrap guards itself: a second appearance reloads nothing over live state.
    context_.arch.bootstrapLaunch(context_.modelContext);
    applyPostOnboardingDestination();
}

void ContentView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), MirnPalette::paper.in(this));
}

}  // namespace mirn
