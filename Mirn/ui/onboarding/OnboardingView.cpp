/*
 * Draws the first-run screens and passes presses to a flow object that holds the state; the
 * widgets here are thrown away and rebuilt from that state as it moves. A press calls the flow,
 * the flow emits a signal, and the slots connected in the constructor swap the page, move the
 * progress line or refresh what is on screen. Member pointers such as permissions_, calendars_ and
 * lists_ are set just while their step is shown, so the refresh methods treat null as "not on
 * screen" and return. Painted hours and list changes bypass the flow: they go straight to the
 * preferences and to arch. The first show event triggers the initial access check and then the
 * load of the calendar selections.
 */
#include "ui/onboarding/OnboardingView.h"

#include "app/AppIcon.h"
#include "calendar/CalendarManager.h"
#include "model/MirnPreferencesManager.h"
#include "platform/EventStore.h"
#include "state/MirnArch.h"
#include "ui/kit/AvailabilityGridView.h"
#include "ui/onboarding/CalendarSelectionStep.h"
#include "ui/onboarding/OnboardingComponents.h"
#include "ui/onboarding/PermissionsStep.h"
#include "ui/onboarding/RhythmQuestionPage.h"
#include "ui/onboarding/TimeControl.h"
#include "ui/onboarding/WorkListsStep.h"
#include "ui/kit/InkLabel.h"
#include "ui/kit/MirnPrimaryButton.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PageSlide.h"
#include "ui/kit/Tokens.h"
#include "ui/onboarding/HowMirnHelpsPicture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace mirn {

namespace {

// The layout margin and the painted progress line share these two values: the line fills y 34 to
// 36, and the column's content starts at 34 + 2 = 36, right below it. Changing one use without the
// other makes the page overlap the line.
constexpr int kEdgeInset = 34;
constexpr int kProgressHeight = 2;

// The program's mark, drawn at a given height.
class MarkView final : public QWidget {
public:
    MarkView(int side, QWidget* parent) : QWidget(parent) { setFixedSize(side, side); }

protected:
    // Light or dark is asked at paint time and not stored, so a repaint is enough to follow a
    // change of theme.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintAppIcon(painter, QRectF(rect()), isDark(this));
    }
};

// "Back": a plain text button in the secondary ink.
class PlainButton final : public QPushButton {
public:
    PlainButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
    {
        setFont(MirnFont::sans(15));
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
    }

protected:
    // Replaces the base class painting completely, so no frame, hover or focus mark is drawn. The
    // lighter ink while the button is down (0.6 in place of 1.0) is the one sign of a press.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(MirnPalette::inkSecondary.in(this, isDown() ? 0.6 : 1.0));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

// The layout installs itself on the page through its constructor, so the page passed in must not
// have a layout yet.
QVBoxLayout* centredColumn(QWidget* page, int spacing)
{
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    column->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return column;
}

// A quiz page over one questionnaire item: its answers in order, the current one chosen.
template <class Item>
RhythmQuestionPage* quizPage(int number, Item current, std::function<void(Item)> set, std::function<void()> continueOn,
                             QWidget* parent)
{
    QStringList labels;
    const std::vector<Item> cases = RMEQ::allCases<Item>();
    // The order of this vector is the contract between labels and answers: row i on the page
    // stands for cases[i]. If the current value is not in it, the first row is shown as chosen.
    int chosen = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        labels.append(RMEQ::label(cases[i]));
        if (cases[i] == current)
            chosen = static_cast<int>(i);
    }
    // The page reports a row index, which is turned back into the enum value here. The lambda
    // holds its own copy of the cases because the local vector is gone by the time an answer is
    // picked.
    return new RhythmQuestionPage(
        number, RMEQ::question<Item>(), labels, chosen,
        [cases, set = std::move(set)](int index) { set(cases[static_cast<std::size_t>(index)]); }, std::move(continueOn),
        parent);
}

// A plain column for the steps whose content starts at the left edge of the page.
QWidget* stepPage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    return page;
}

}  // namespace

// Asks the session bus whether notifications can be delivered. Without a connection or a bus
// interface the answer is no.
bool OnboardingServices::desktopHasNotificationService()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* registry = bus.isConnected() ? bus.interface() : nullptr;
    if (!registry)
        return false;
    const QString service = QStringLiteral("org.freedesktop.Notifications");
    // A notification service that is not running yet still counts when the bus can start it on
    // demand. A failed query yields false or an empty list, so errors also end up as "not
    // available".
    return registry->isServiceRegistered(service).value() || registry->activatableServiceNames().value().contains(service);
}

// The flow is built from services_, so services_ has to be declared before flow_ in the class:
// members are initialised in declaration order, whatever the order written here.
OnboardingView::OnboardingView(OnboardingServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)),
      flow_(services_.preferences, services_.defaults, services_.notifications,
            OnboardingEnvironment{services_.calendarManager, services_.notificationScheduler,
                                  services_.notificationServiceAvailable,
                                  services_.arch ? std::function<platform::Calendar()>([arch = services_.arch] {
                                      // The calendar is fetched through arch at each call and not
                                      // captured once, so the flow sees the current one. The raw
                                      // pointer means arch must outlive this view. Without arch
                                      // the flow receives an empty function, which it has to test
                                      // before calling.
                                      return arch->calendar();
                                  })
                                                 : std::function<platform::Calendar()>()})
{
    column_ = new QWidget(this);
    column_->setFixedWidth(kColumnWidth);
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(0, kEdgeInset + kProgressHeight, 0, kEdgeInset);
    column->setSpacing(0);
    // These two stretches take layout positions 0 and 1. showStep inserts the page at position 1,
    // giving stretch, page, stretch, navigation, which centres the page in the space above the
    // bar. Adding an item before them would break that index.
    column->addStretch(1);
    column->addStretch(1);

    navigation_ = new QWidget(column_);
    auto* bar = new QHBoxLayout(navigation_);
    bar->setContentsMargins(0, 0, 0, 0);
    backButton_ = new PlainButton(QStringLiteral("Back"), navigation_);
    continueButton_ = new MirnPrimaryButton(QStringLiteral("Continue"), navigation_);
    bar->addWidget(backButton_);
    bar->addStretch(1);
    bar->addWidget(continueButton_);
    // The bar keeps its height while hidden, so the steps do not jump as it comes and goes.
    QSizePolicy policy = navigation_->sizePolicy();
    // The setting applies to the hidden state, so the policy is read, altered and written back as
    // a whole; changing the local copy alone has no effect.
    policy.setRetainSizeWhenHidden(true);
    navigation_->setSizePolicy(policy);
    column->addWidget(navigation_);
    connect(backButton_, &QPushButton::clicked, &flow_, &OnboardingFlow::goBack);
    connect(continueButton_, &QPushButton::clicked, &flow_, &OnboardingFlow::goForward);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(column_, 0, Qt::AlignHCenter);

    // The progress line's fill springs to each new share of the flow.
    progress_ = new MotionValue(flow_.progressFraction(), this);
    // While the value is animating, each change repaints the view, and paintEvent reads the value
    // afresh. The step and question signals just set a new target.
    connect(progress_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
    const auto moveProgress = [this] { progress_->animateTo(flow_.progressFraction(), Animation::spring(0.35, 0.86)); };
    connect(&flow_, &OnboardingFlow::stepChanged, this, moveProgress);
    connect(&flow_, &OnboardingFlow::questionChanged, this, moveProgress);
    connect(&flow_, &OnboardingFlow::stepChanged, this, &OnboardingView::showStep);
    // Moving between quiz questions leaves the step in place, so the page inside the quiz frame is
    // swapped and the rest of the layout is left alone.
    connect(&flow_, &OnboardingFlow::questionChanged, this, [this] {
        showQuestion();
        update();
    });
    // Access decides both what the permissions page says and whether Continue is enabled, so the
    // two are refreshed together.
    connect(&flow_, &OnboardingFlow::accessChanged, this, [this] {
        showAccess();
        updateNavigation();
    });
    // Selections can arrive after the calendar step is already on screen, since loading them may
    // have to wait for the store. The page is then filled in place and not rebuilt.
    connect(&flow_, &OnboardingFlow::answersChanged, this, [this] {
        if (calendars_)
            calendars_->setSelections(flow_.calendarSelections());
    });
    // The lists page depends on the stored preferences, the lists themselves and the reminders
    // authorization. Each of the three has a signal that leads to the same full redraw, which
    // returns at once on other steps.
    connect(&services_.preferences, &MirnPreferencesManager::preferencesChanged, this, &OnboardingView::showLists);
    if (services_.calendarManager) {
        connect(services_.calendarManager, &CalendarManager::userListsChanged, this, &OnboardingView::showLists);
        connect(services_.calendarManager, &CalendarManager::isRemindersAuthorizedChanged, this, &OnboardingView::showLists);
    }
    // Access changed in the desktop's settings or in the folder shows when the program comes back.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Activations before the first show are ignored, because showEvent does that first read
        // itself.
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive && appeared_)
                flow_.refreshAccess();
        });
    }
    // The signals report changes and nothing has changed yet, so the first page is built by hand.
    // There is no old page at this point, hence no slide.
    showStep();
}

// Runs its work on the first show alone; later shows, such as after minimising, return early and
// leave the answers as they are.
void OnboardingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (appeared_)
        return;
    // Set before the refresh, so that a show event arriving while it runs does not start it a
    // second time.
    appeared_ = true;
    // refreshAccess emits signals and may run code that destroys this view. The guard turns null
    // in that case and the members are not touched afterwards.
    QPointer<OnboardingView> guard(this);
    flow_.refreshAccess();
    if (guard)
        flow_.reloadCalendarSelections();
}

// Replaces the current page with one for the flow's step. The order matters: picture the old page,
// drop it, clear the pointers, build the new page, set the widths, then lay out and animate.
void OnboardingView::showStep()
{
    auto* column = static_cast<QVBoxLayout*>(column_->layout());
    // The step that leaves is drawn from a picture of it as it stood.
    const bool slide = page_ && page_->isVisible() && MirnMotion::animationsEnabled();
    QPixmap leaving;
    QPoint leavingAt;
    // Both must be read while the old page is still visible in the layout; once it is removed and
    // hidden, its look and position are lost.
    if (slide) {
        leaving = PageSlide::pictureOf(page_);
        leavingAt = page_->pos();
    }
    if (page_) {
        column->removeWidget(page_);
        page_->hide();
        // The deletion is deferred because the click that led here may come from a button on this
        // very page, as with "Get started". Deleting at once would destroy the sender while its
        // signal is still running.
        page_->deleteLater();
        page_ = nullptr;
    }
    // These point at children of the page that is about to be deleted. Clearing them before the
    // new page is built keeps later signals from reaching dead widgets; the build methods then set
    // the ones their step uses.
    stepButton_ = nullptr;
    permissions_ = nullptr;
    calendars_ = nullptr;
    wake_ = nullptr;
    bed_ = nullptr;
    quizFrame_ = nullptr;
    quizSlide_ = nullptr;
    question_ = nullptr;
    grid_ = nullptr;
    hoursScroll_ = nullptr;
    lists_ = nullptr;
    switch (flow_.step()) {
    case OnboardingStep::welcome:
        page_ = buildWelcome();
        break;
    case OnboardingStep::howMirnHelps:
        page_ = buildHowMirnHelps();
        break;
    case OnboardingStep::permissions:
        page_ = buildPermissions();
        break;
    case OnboardingStep::calendarSelection:
        page_ = buildCalendarSelection();
        break;
    case OnboardingStep::dailyRhythm:
        page_ = buildDailyRhythm();
        break;
    case OnboardingStep::chronotypeQuiz:
        page_ = buildQuiz();
        break;
    case OnboardingStep::chooseHours:
        page_ = buildChooseHours();
        break;
    case OnboardingStep::firstList:
        page_ = buildWorkLists();
        break;
    case OnboardingStep::ready:
        page_ = buildReady();
        break;
    }
    // The hours step widens the column by the overhang on both sides, and the bar gets the same
    // amount as inner margins. Back and Continue therefore stay where they are on the other steps.
    // Elsewhere the overhang is 0, which also undoes the widening when the step is left.
    const int overhang = flow_.step() == OnboardingStep::chooseHours ? kHoursOverhang : 0;
    column_->setFixedWidth(kColumnWidth + 2 * overhang);
    navigation_->layout()->setContentsMargins(overhang, 0, overhang, 0);
    // Between the two stretches, above the navigation bar.
    column->insertWidget(1, page_);
    navigation_->setVisible(flow_.showsNavigation());
    updateNavigation();
    page_->show();
    // The layout is forced to run now, because the slide needs the new page's final position and
    // size, and normally these would be settled later. The slide object is made on first use and
    // reused for later steps.
    if (slide) {
        // Forward the new step comes in from the trailing side, back from the leading side.
        column->activate();
        if (!stepSlide_)
            stepSlide_ = new PageSlide(column_);
        stepSlide_->start(leaving, leavingAt, page_, flow_.goingForward() ? PageSlide::Travel::forward : PageSlide::Travel::back,
                          Animation::spring(0.35, 0.86));
    }
    // Gives the quiz page the keyboard, so Return works without a click. showQuestion skips this
    // when the quiz is first built, as its frame is not visible yet at that time.
    if (question_)
        question_->setFocus(Qt::OtherFocusReason);
    if (hoursScroll_) {
        // The grid opens on the working morning rather than at midnight.
        QPointer<QScrollArea> scroll(hoursScroll_);
        // A scroll bar limits its value to its current range, which is not known until the grid
        // has been laid out. Waiting for the event loop lets that happen first. The step may be
        // left in the meantime, which is why the lambda holds a guarded pointer.
        QTimer::singleShot(0, this, [scroll] {
            if (scroll)
                scroll->verticalScrollBar()->setValue(kHoursScrollOffset);
        });
    }
    update();
}

void OnboardingView::updateNavigation()
{
    continueButton_->setEnabled(flow_.canContinue());
}

// Collects the actions the permissions page can trigger. They all end in the flow or the calendar
// manager, and the page itself is updated afterwards by showAccess.
QWidget* OnboardingView::buildPermissions()
{
    auto* page = new QWidget(column_);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    PermissionsStep::Actions actions;
    // The path is looked up when an action runs and not when the page is built, so the actions
    // follow a folder chosen in between. Without a calendar manager it is an empty string.
    const auto root = [this] {
        return services_.calendarManager ? services_.calendarManager->store().rootPath() : QString();
    };
    actions.createFolder = [this, root] {
        QString error;
        // A failure is logged and the sequence carries on: access is requested and read again
        // either way, so the page shows the state the folder is really in.
        if (!CalendarFolderAccess::create(root(), &error))
            qWarning("could not create the calendars folder: %s", qUtf8Printable(error));
        if (services_.calendarManager)
            services_.calendarManager->requestAccess();
        flow_.refreshAccess();
    };
    actions.openFolder = [this, root] {
        // If the calendars folder does not exist, the nearest existing folder is opened in its
        // place. Nothing happens without a URL opener or a path.
        if (services_.openUrl && !root().isEmpty())
            services_.openUrl(QUrl::fromLocalFile(CalendarFolderAccess::nearestExistingFolder(root())));
    };
    // Cancelling the choice changes nothing. After a choice the manager refreshes its
    // authorization first, because the flow's reading of access and the calendars on offer both
    // depend on it.
    actions.chooseFolder = [this, page] {
        if (!services_.calendarManager
            || !CalendarFolderAccess::chooseFolder(page, services_.calendarManager->store(), services_.defaults))
            return;
        services_.calendarManager->refreshAuthorization();
        flow_.refreshAccess();
        // The calendars offered next are the new folder's.
        flow_.reloadCalendarSelections();
        // The path and the folder's condition come from the store and not from the flow, so the
        // page is redrawn here even if the flow sees no change in access.
        showAccess();
    };
    actions.checkAgain = [this] { flow_.refreshAccess(); };
    actions.requestNotifications = [this] { flow_.requestNotifications(); };
    // Has to be assigned before showAccess is called below, which returns without doing anything
    // while it is null.
    permissions_ = new PermissionsStep(std::move(actions), page);
    column->addWidget(permissions_);
    showAccess();
    return page;
}

// Gathers the whole state and hands it over in one call, so the page never mixes old and new
// values. The folder's details are inspected on disk here, while the permission and notification
// answers are taken from the flow.
void OnboardingView::showAccess()
{
    if (!permissions_)
        return;
    PermissionsStep::Folder folder;
    if (services_.calendarManager) {
        folder.root = services_.calendarManager->store().rootPath();
        folder.state = CalendarFolderAccess::inspect(folder.root);
        folder.namedByEnvironment = CalendarFolderAccess::isNamedByEnvironment(folder.root);
    }
    // Uses the same test as leaving the step, so a folder that merely exists is not shown as
    // granted while access is still lacking.
    folder.accessGranted = flow_.canLeavePermissions();
    PermissionsStep::Notifications notifications;
    notifications.statusText = flow_.notificationStatusText();
    notifications.granted = flow_.notificationsEnabled();
    notifications.denied = flow_.notificationsDenied();
    notifications.serviceMissing = flow_.notificationServiceMissing();
    permissions_->showState(folder, notifications);
}

QWidget* OnboardingView::buildCalendarSelection()
{
    calendars_ = new CalendarSelectionStep(
        [this](const QString& id, bool selected) { flow_.setCalendarSelected(id, selected); }, column_);
    // The selections may still be empty if loading has not finished; the answersChanged slot fills
    // them in later.
    calendars_->setSelections(flow_.calendarSelections());
    return calendars_;
}

QWidget* OnboardingView::buildDailyRhythm()
{
    auto* page = new QWidget(column_);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addWidget(OnboardingParts::header(
        QStringLiteral("When are you awake?"),
        QStringLiteral("Mirn only schedules between your wake and bed times, and anchors peak windows to hours after you wake."),
        page));
    // The control starts from the flow's stored time and writes changes straight back, so going
    // Back and returning to this step shows the last choice.
    wake_ = new TimeControl(flow_.wakeTime(), QStringLiteral("usual wake time"), TimeControl::wakePresets(),
                            [this](const platform::DateComponents& time) { flow_.setWakeTime(time); }, page);
    wake_->setObjectName(QStringLiteral("wakeTime"));
    column->addWidget(wake_);
    bed_ = new TimeControl(flow_.bedTime(), QStringLiteral("usual bedtime"), TimeControl::bedPresets(),
                           [this](const platform::DateComponents& time) { flow_.setBedTime(time); }, page);
    bed_->setObjectName(QStringLiteral("bedTime"));
    column->addWidget(bed_);
    return page;
}

QWidget* OnboardingView::buildQuiz()
{
    quizFrame_ = new QWidget(column_);
    // The height is fixed so that questions with longer or shorter answer lists do not shift the
    // vertically centred page as they change.
    quizFrame_->setFixedHeight(440);
    auto* column = new QVBoxLayout(quizFrame_);
    column->setContentsMargins(0, 0, 0, 0);
    quizSlide_ = new PageSlide(quizFrame_);
    // Needs quizFrame_ and its layout in place, since it returns early without the frame and adds
    // the question page to that layout.
    showQuestion();
    return quizFrame_;
}

// Swaps the question page inside the quiz frame. It serves both the first build of the quiz and
// later moves between questions, and checks visibility to tell the two apart.
void OnboardingView::showQuestion()
{
    if (!quizFrame_)
        return;
    // The quiz pages slide the way the steps do, in the direction of travel.
    const bool slide = question_ && question_->isVisible() && MirnMotion::animationsEnabled();
    QPixmap leaving;
    QPoint leavingAt;
    if (slide) {
        leaving = PageSlide::pictureOf(question_);
        leavingAt = question_->pos();
    }
    // The old page is not taken out of the layout by hand: a hidden widget takes no space there,
    // and its deletion removes it. That deletion waits because the page may still be handling the
    // event that caused the move.
    if (question_) {
        question_->hide();
        question_->deleteLater();
        question_ = nullptr;
    }
    const auto continueOn = [this] {
        // The page that took the key goes with the step: move on once its key press is over.
        QTimer::singleShot(0, &flow_, &OnboardingFlow::quizContinue);
    };
    // Changes one field of the full answer set. The answers are read again when a choice is made,
    // not when the page is built, so storing one answer cannot bring back old values of the
    // others.
    const auto set = [this](auto change) {
        RMEQ::Answers answers = flow_.answers();
        change(answers);
        flow_.setAnswers(answers);
    };
    const RMEQ::Answers& a = flow_.answers();
    // Question positions count from 0 while the page numbers count from 1: position 2 builds page
    // 3, on evening tiredness. The default branch takes position 4, and would also take a value
    // out of range.
    switch (flow_.question()) {
    case 0:
        question_ = quizPage<RMEQ::GetUpTime>(1, a.getUpTime, [set](RMEQ::GetUpTime v) { set([v](RMEQ::Answers& x) { x.getUpTime = v; }); },
                                              continueOn, quizFrame_);
        break;
    case 1:
        question_ = quizPage<RMEQ::MorningTiredness>(
            2, a.morningTiredness, [set](RMEQ::MorningTiredness v) { set([v](RMEQ::Answers& x) { x.morningTiredness = v; }); },
            continueOn, quizFrame_);
        break;
    case 2:
        question_ = quizPage<RMEQ::EveningTiredness>(
            3, a.eveningTiredness, [set](RMEQ::EveningTiredness v) { set([v](RMEQ::Answers& x) { x.eveningTiredness = v; }); },
            continueOn, quizFrame_);
        break;
    case 3:
        question_ = quizPage<RMEQ::FeelBestPeak>(
            4, a.feelBestPeak, [set](RMEQ::FeelBestPeak v) { set([v](RMEQ::Answers& x) { x.feelBestPeak = v; }); }, continueOn,
            quizFrame_);
        break;
    default:
        question_ = quizPage<RMEQ::SelfAssessment>(
            5, a.selfAssessment, [set](RMEQ::SelfAssessment v) { set([v](RMEQ::Answers& x) { x.selfAssessment = v; }); },
            continueOn, quizFrame_);
        break;
    }
    quizFrame_->layout()->addWidget(question_);
    // A widget added to a parent that is already visible stays hidden until shown. When the quiz
    // is being built the frame is not visible yet; the page then appears together with it, and
    // showStep sets the focus.
    if (quizFrame_->isVisible()) {
        question_->show();
        question_->setFocus(Qt::OtherFocusReason);
    }
    if (slide && quizFrame_->isVisible()) {
        // As with the steps, the layout must have placed the new page before the slide reads where
        // it should end.
        quizFrame_->layout()->activate();
        quizSlide_->start(leaving, leavingAt, question_,
                          flow_.goingForward() ? PageSlide::Travel::forward : PageSlide::Travel::back, Animation::spring(0.35, 0.86));
    }
}

QWidget* OnboardingView::buildChooseHours()
{
    QWidget* page = stepPage(column_);
    auto* column = static_cast<QVBoxLayout*>(page->layout());
    // The page is as wide as the grid, which reaches past the column on both sides; the rest keeps to the column.
    auto* question = new QWidget(page);
    auto* questionColumn = new QVBoxLayout(question);
    // The page is wider than the text column by the overhang on each side, so the same amount is
    // taken off here to keep the question aligned with the other steps.
    questionColumn->setContentsMargins(kHoursOverhang, 0, kHoursOverhang, 0);
    questionColumn->addWidget(OnboardingParts::question(
        QStringLiteral("When are you free to work?"),
        QStringLiteral("Paint the hours Mirn may plan into. The rest of the week stays yours."), question));
    column->addWidget(question);
    hoursScroll_ = new QScrollArea(page);
    hoursScroll_->setFrameShape(QFrame::NoFrame);
    hoursScroll_->setWidgetResizable(true);
    hoursScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    hoursScroll_->setMaximumHeight(470);
    hoursScroll_->viewport()->setAutoFillBackground(false);
    // Painted hours are stored directly in the preferences as they are reported, without waiting
    // for completion. The week shown on a later visit to this step is asked from the flow again
    // through initialWeek.
    MirnPreferencesManager* preferences = &services_.preferences;
    const platform::Calendar calendar = services_.arch ? services_.arch->calendar() : platform::Calendar();
    auto* holder = new QWidget(hoursScroll_);
    auto* holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 2, 0, 2);
    grid_ = new AvailabilityGridView(flow_.initialWeek(), calendar,
                                     [preferences](const WeeklyAvailability& week) { preferences->setWeeklyAvailability(week); },
                                     holder);
    grid_->chooseBrush(AvailabilityBrush::open);
    grid_->takeWakingHoursFrom(services_.preferences);
    holderColumn->addWidget(grid_);
    // The scroll area takes ownership of the holder and switches its background filling on. That
    // is why filling is turned off after this call; done earlier, it would be overridden.
    hoursScroll_->setWidget(holder);
    holder->setAutoFillBackground(false);  // the page's paper shows through
    column->addWidget(hoursScroll_);
    return page;
}

QWidget* OnboardingView::buildWorkLists()
{
    lists_ = new WorkListsStep(
        [this](ReminderListState state, const QString& id) {
            // Without arch the change is dropped, so the lists can be shown but choices on them
            // are not stored.
            if (services_.arch)
                services_.arch->applyReminderListChange(state, id);
        },
        column_);
    // lists_ is already set here, so a change signal sent during the refresh reaches the page.
    // Results that come later arrive through the same signal, and the call below shows what is
    // known so far.
    if (services_.calendarManager)
        services_.calendarManager->refreshUserLists();
    showLists();
    return lists_;
}

// Rebuilds the page's content from current values, with nothing cached here. Without a calendar
// manager the page gets no lists and is told that access is missing, but the stored sets are still
// passed.
void OnboardingView::showLists()
{
    if (!lists_)
        return;
    const UserPreferences preferences = services_.preferences.preferences();
    std::vector<ReminderListOption> options;
    bool authorized = false;
    if (services_.calendarManager) {
        options = MirnArch::reminderListOptions(services_.calendarManager->userLists(), preferences.listColorOverrides);
        authorized = services_.calendarManager->isRemindersAuthorized();
    }
    ReminderListSets sets;
    sets.justReminders = preferences.justReminderListIDs;
    sets.off = preferences.hiddenTasksPageListIDs;
    lists_->showLists(options, sets, authorized);
}

QWidget* OnboardingView::buildWelcome()
{
    auto* page = new QWidget(column_);
    QVBoxLayout* column = centredColumn(page, 18);
    column->addWidget(new MarkView(92, page), 0, Qt::AlignHCenter);
    column->addSpacing(6);
    // wrapCentred returns a reference to the label, and its address is what addWidget needs. The
    // label belongs to the page through its parent argument, so there is nothing to delete by
    // hand.
    column->addWidget(&(new InkLabel(QStringLiteral("Welcome to Mirn."), MirnPalette::ink, MirnFont::serif(40), page))
                           ->wrapCentred(kColumnWidth),
                      0, Qt::AlignHCenter);
    column->addSpacing(12);
    stepButton_ = new MirnPrimaryButton(QStringLiteral("Get started"), page);
    column->addWidget(stepButton_, 0, Qt::AlignHCenter);
    // The navigation bar is hidden on this step, so this button is what moves the flow on; the
    // resulting step signal replaces the page it sits on.
    connect(stepButton_, &QPushButton::clicked, this, [this] { flow_.go(OnboardingStep::howMirnHelps); });
    return page;
}

QWidget* OnboardingView::buildHowMirnHelps()
{
    struct Card {
        const char* title;
        const char* line;
        HowMirnHelpsPictureKind picture;
    };
    static constexpr Card cards[] = {
        {"You write down the work.", "Mirn guesses how long and how hard.", HowMirnHelpsPictureKind::list},
        {"It plans when you do it.", "Hard work in your best hours.", HowMirnHelpsPictureKind::plan},
        {"Then it stops.", "A limit on each day.", HowMirnHelpsPictureKind::edge},
    };

    auto* page = new QWidget(column_);
    QVBoxLayout* column = centredColumn(page, 30);
    column->addWidget(&(new InkLabel(QStringLiteral("Mirn is here to help."), MirnPalette::ink, MirnFont::serif(32), page))
                           ->wrapCentred(kColumnWidth),
                      0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    row->setSpacing(18);
    for (const Card& card : cards) {
        auto* cell = new QWidget(page);
        auto* stack = new QVBoxLayout(cell);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        stack->addWidget(new HowMirnHelpsPicture(card.picture, cell));
        stack->addSpacing(14);
        auto* title = new InkLabel(QString::fromUtf8(card.title), MirnPalette::ink, MirnFont::serif(16), cell);
        title->setWordWrap(true);
        stack->addWidget(title);
        stack->addSpacing(6);
        auto* line = new InkLabel(QString::fromUtf8(card.line), MirnPalette::inkSecondary, MirnFont::sans(14), cell);
        line->setWordWrap(true);
        stack->addWidget(line);
        // Takes up the spare height below the text, so pictures and titles start at the same level
        // even when one card's text wraps onto more lines.
        stack->addStretch(1);
        // An equal stretch factor shares the spare width evenly among the cards.
        row->addWidget(cell, 1);
    }
    column->addLayout(row);
    return page;
}

QWidget* OnboardingView::buildReady()
{
    auto* page = new QWidget(column_);
    QVBoxLayout* column = centredColumn(page, 18);
    column->addWidget(new MarkView(92, page), 0, Qt::AlignHCenter);
    column->addSpacing(6);
    column->addWidget(&(new InkLabel(QStringLiteral("You're in."), MirnPalette::ink, MirnFont::serif(40), page))
                           ->wrapCentred(kColumnWidth),
                      0, Qt::AlignHCenter);
    column->addWidget(&(new InkLabel(QStringLiteral("Start with one thing you need to do, and Mirn takes it from there."),
                                     MirnPalette::inkSecondary, MirnFont::serif(16), page))
                           ->wrapCentred(540),
                      0, Qt::AlignHCenter);
    column->addSpacing(12);
    stepButton_ = new MirnPrimaryButton(QStringLiteral("Add first task"), page);
    column->addWidget(stepButton_, 0, Qt::AlignHCenter);
    // Ends the flow and names Tasks as the tab to open next, which matches the button's promise of
    // a first task.
    connect(stepButton_, &QPushButton::clicked, this, [this] { flow_.finish(AppTab::tasks); });
    return page;
}

void OnboardingView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor paper = MirnPalette::paper.in(this);
    // The plain paper goes down first because the wash ends in gold at 0.08, which is nearly
    // transparent and needs an opaque ground beneath it.
    painter.fillRect(rect(), paper);
    QLinearGradient wash(rect().topLeft(), rect().bottomRight());
    wash.setColorAt(0.0, paper);
    wash.setColorAt(1.0, MirnPalette::gold.in(this, 0.08));
    painter.fillRect(rect(), wash);

    // The progress line: a faint track and the share of the flow done in gold.
    const QRectF track((width() - kColumnWidth) / 2.0, kEdgeInset, kColumnWidth, kProgressHeight);
    QPainterPath trackShape;
    trackShape.addRoundedRect(track, 1, 1);
    painter.fillPath(trackShape, MirnPalette::rule.in(this, 0.5));
    // A spring can swing past its target, and a full flow has a target of 1.0, so without the
    // limit the fill could run beyond the end of the track for a moment. At 0.5 the fill covers
    // half of kColumnWidth.
    const double fraction = std::clamp(progress_->value(), 0.0, 1.0);
    if (fraction > 0) {
        QPainterPath fill;
        fill.addRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * fraction, track.height())), 1, 1);
        painter.fillPath(fill, MirnPalette::gold.in(this));
    }
}

}  // namespace mirn
