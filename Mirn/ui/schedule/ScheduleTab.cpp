/*
 * Builds the schedule page and keeps its subtitle line and bottom band up to date. The tab owns
 * the visible-day store that both the subtitle and the grid are given, so the line can follow the
 * days the grid shows. The subtitle composes its text afresh whenever it measures or paints, and
 * its signals only trigger a refresh. The slip, the shortfall mark and the corner cards all lead
 * to updateFooter(), which sets the layout's bottom margin; the slip gets there through
 * applySlipRoom(), which also tells the grid how much width to keep free.
 */
#include "ui/schedule/ScheduleTab.h"

#include "ui/schedule/PinnedMoveNotice.h"

#include "calendar/CalendarManager.h"
#include "model/MirnPreferencesManager.h"
#include "state/MirnArch.h"
#include "ui/kit/CalendarFolderAccess.h"
#include "ui/kit/Masthead.h"
#include "ui/kit/Motion.h"
#include "ui/kit/ScheduleAccessLine.h"
#include "ui/kit/Tokens.h"
#include "ui/schedule/ScheduleText.h"
#include "ui/schedule/WeekGridView.h"
#include "ui/schedule/WeekScroll.h"
#include "ui/schedule/WeekShortfallViews.h"

#include <QDesktopServices>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace mirn {

namespace {

const char* const kCalendarOffText = "Calendar is off, so events don't show.";
// The system privacy pane does not exist here: calendar access is the calendars folder.
const char* const kOpenCalendarsTitle = "Open Calendar Folder";

}  // namespace

ScheduleSubtitleView::ScheduleSubtitleView(WeekVisibleDayStore& store, MirnArch& arch, CalendarManager& calendarManager,
                                           MirnPreferencesManager& preferences, platform::Clock& clock, QWidget* parent,
                                           FolderOpener openFolder)
    : QWidget(parent), store_(store), arch_(arch), calendarManager_(calendarManager), preferences_(preferences),
      clock_(clock), openFolder_(std::move(openFolder))
{
    setObjectName(QStringLiteral("scheduleSubtitle"));
    // An opener passed in replaces the desktop call, so the button can be used without launching
    // anything.
    if (!openFolder_)
        openFolder_ = [](const QUrl& folder) { QDesktopServices::openUrl(folder); };
    button_ = new QPushButton(tr(kOpenCalendarsTitle), this);
    button_->setObjectName(QStringLiteral("openCalendarFolder"));
    button_->setFlat(true);
    button_->setCursor(Qt::PointingHandCursor);
    button_->setFont(PageMasthead::subtitleFont());
    button_->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }")
                               .arg(MirnPalette::goldInk.resolve(false).name()));
    connect(button_, &QPushButton::clicked, this, [this] {
        openFolder_(QUrl::fromLocalFile(CalendarFolderAccess::nearestExistingFolder(calendarManager_.store().rootPath())));
    });
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stretch pushes the button to the right edge; the text is painted by hand in the space
    // left of it.
    layout->addStretch(1);
    layout->addWidget(button_);

    connect(&store_, &WeekVisibleDayStore::dayChanged, this, &ScheduleSubtitleView::refresh);
    connect(&arch_, &MirnArch::ghostBlocksChanged, this, &ScheduleSubtitleView::refresh);
    connect(&arch_, &MirnArch::calendarDayKeyChanged, this, &ScheduleSubtitleView::refresh);
    connect(&calendarManager_, &CalendarManager::isCalendarAuthorizedChanged, this, &ScheduleSubtitleView::refresh);
    connect(&calendarManager_, &CalendarManager::isRemindersAuthorizedChanged, this, &ScheduleSubtitleView::refresh);
    connect(&preferences_, &MirnPreferencesManager::preferencesChanged, this, &ScheduleSubtitleView::refresh);
    // Coming back from changing access elsewhere re-reads it; the line follows the published flags.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                calendarManager_.refreshAuthorization();
        });
    }
    refresh();
}

bool ScheduleSubtitleView::calendarIsOff() const
{
    const platform::EventStore& store = calendarManager_.store();
    // The mirn:: prefix is needed: inside the class the bare name would find this method, not the
    // free function that decides.
    return mirn::calendarIsOff(preferences_.preferences().hasCompletedOnboarding, calendarManager_.remindersEverGranted(),
                               store.authorizationStatus(platform::EntityType::event),
                               store.authorizationStatus(platform::EntityType::reminder));
}

QString ScheduleSubtitleView::text() const
{
    const platform::Calendar calendar = arch_.calendar();
    // Until the store has a day, the line speaks of the current one.
    const platform::Date day = store_.day().value_or(clock_.now());
    const platform::Date today = calendar.startOfDay(clock_.now());
    // The plan's end is read from today's blocks whatever week is shown; only the month and the
    // range follow the grid.
    const QString detail = calendarIsOff() ? QString::fromUtf8(kCalendarOffText)
                                           : destinationText(arch_.blocks(today), calendar);
    const QString days = store_.lastDay() ? dayRangeText(day, *store_.lastDay(), calendar) : weekRangeText(day, calendar);
    return monthYearText(day, calendar) + QStringLiteral(" · ") + days + QStringLiteral(" · ")
           + detail;
}

void ScheduleSubtitleView::refresh()
{
    button_->setVisible(calendarIsOff());
    update();
}

QSize ScheduleSubtitleView::sizeHint() const
{
    const QFontMetricsF metrics(PageMasthead::subtitleFont());
    return {qRound(metrics.horizontalAdvance(text())) + (button_->isVisible() ? button_->sizeHint().width() + 4 : 0),
            qRound(metrics.height()) + 2};
}

void ScheduleSubtitleView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(PageMasthead::subtitleFont());
    painter.setPen(MirnPalette::inkSecondary.in(this));
    // Reserves the same button width plus 4 that sizeHint() adds; the two must stay in step or the
    // text is cut short.
    const double reserved = button_->isVisible() ? button_->sizeHint().width() + 4 : 0;
    const QRectF area(0, 0, std::max(0.0, width() - reserved), height());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(painter.font()).elidedText(text(), Qt::ElideRight, area.width()));
}

ScheduleTab::ScheduleTab(MirnArch& arch, CalendarManager& calendarManager, MirnPreferencesManager& preferences,
                         platform::Clock& clock, QWidget* parent)
    : QWidget(parent), visibleDayStore_(new WeekVisibleDayStore(this))
{
    setObjectName(QStringLiteral("scheduleTab"));
    // The paper covers the whole page: what lies beneath is not filled first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The store already exists here, made in the initializer list, because the subtitle and the
    // grid both take a reference to it.
    subtitle_ = new ScheduleSubtitleView(*visibleDayStore_, arch, calendarManager, preferences, clock, this);
    masthead_ = new PageMasthead(tr("Schedule"), subtitle_, this);
    auto* access = new ScheduleAccessLine(calendarManager, preferences, this);
    grid_ = new WeekGridView(arch, calendarManager, clock, *visibleDayStore_, &preferences, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(masthead_);
    layout->addWidget(access);
    layout->addSpacing(8);
    pinnedNotice_ = new PinnedMoveNotice(arch, this);
    layout->addWidget(pinnedNotice_);
    layout->addWidget(grid_, 1);
    connect(grid_, &WeekGridView::shortfallMarkChanged, this, &ScheduleTab::updateFooter);
}

ScheduleTab::~ScheduleTab() = default;

void ScheduleTab::setRitualPresented(bool presented)
{
    grid_->setQuietsScheduleAnimation(presented);
}

void ScheduleTab::setTomorrowSlipSize(QSize size)
{
    // Created on the first call, so until then the pointer is null and its other users check for
    // that, except applySlipRoom(), which runs only once it exists.
    if (!slipRoom_) {
        slipRoom_ = new MotionValue(0, this);
        connect(slipRoom_, &MotionValue::valueChanged, this, &ScheduleTab::applySlipRoom);
        connect(slipRoom_, &MotionValue::finished, this, &ScheduleTab::applySlipRoom);
    }
    const bool shown = size.height() > 0;
    if (shown)
        slipSize_ = size;
    // The room is there before the slip shows, and closes only once the slip has gone: the mark never
    // slides under a slip that is fading.
    const double target = shown ? 1 : 0;
    // Opening, or closing out of sight or under reduce motion, jumps. Otherwise the close is
    // animated, and a repeated empty size does not start it again because the target is already 0.
    if (shown || !isVisible() || MirnMotion::reduceMotion())
        slipRoom_->setValue(target);
    else if (slipRoom_->target() != target)
        slipRoom_->animateTo(target, MirnMotion::gentle());
    // Needed even when the value stays put: a slip that changes size while its room is at 1 must
    // still reach the grid and the footer.
    applySlipRoom();
}

double ScheduleTab::tomorrowSlipRoom() const
{
    return slipRoom_ ? slipRoom_->value() : 0;
}

void ScheduleTab::applySlipRoom()
{
    // Once the room has closed the slip's size is let go.
    if (slipRoom_->target() == 0 && !slipRoom_->isAnimating())
        slipSize_ = QSize();
    const double room = std::clamp(slipRoom_->value(), 0.0, 1.0);
    // The width grows with the room: a slip 200 wide at room 0.5 reserves 0.5 * (200 + 20 - 18 +
    // 12) = 107.
    grid_->setTomorrowSlipHeight(slipSize_.height(), slipSize_.isEmpty() ? 0.0 : room * (slipSize_.width() + 20 - 18 + kSlipGap));
    updateFooter();
}

void ScheduleTab::keepClearOf(QWidget* cornerCards)
{
    // The filter is taken off the previous widget first, so only the current cards drive the
    // footer. Passing null just stops the watching.
    if (cornerCards_)
        cornerCards_->removeEventFilter(this);
    cornerCards_ = cornerCards;
    if (cornerCards_)
        cornerCards_->installEventFilter(this);
    updateFooter();
}

bool ScheduleTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == cornerCards_) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Resize:
            updateFooter();
            break;
        default:
            break;
        }
    }
    // The event is only observed, never consumed, so the cards still handle it themselves.
    return QWidget::eventFilter(watched, event);
}

void ScheduleTab::updateFooter()
{
    // Tomorrow's slip, the shortfall mark and the corner cards sit side by side in a band under the
    // grid's rows, as tall as the tallest of them with 24 below and 10 above.
    int tallest = slipSize_.height();
    if (grid_->showsShortfallMark() && grid_->shortfallMark())
        tallest = std::max(tallest, grid_->shortfallMark()->sizeHint().height() - 20);
    if (cornerCards_ && !cornerCards_->isHidden())
        tallest = std::max(tallest, cornerCards_->height() - 16);
    // A tallest item of 60 gives a band of 94; with nothing to show the band is 0, without the
    // margins.
    const int band = tallest > 0 ? tallest + 24 + 10 : 0;
    // Returning early spares the layout a new pass when the height has not changed.
    if (band == footerBand_)
        return;
    footerBand_ = band;
    layout()->setContentsMargins(0, 0, 0, band);
}

void ScheduleTab::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hidden, the room lands where it was going.
    if (slipRoom_ && slipRoom_->isAnimating()) {
        // Jumps to the target so the grid gets the final width now, and the page does not come
        // back with a half-closed room.
        slipRoom_->setValue(slipRoom_->target());
        applySlipRoom();
    }
}

void ScheduleTab::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Must cover the whole rectangle, because the opaque-paint attribute set in the constructor
    // means Qt does not clear it beforehand.
    painter.fillRect(rect(), MirnPalette::paper.in(this));
}

}  // namespace mirn
