/*
 * Lays out one practice's row in the week ledger and handles its clicks and hover wash. The row
 * keeps its own copies of the practice and the week's days, works out its chart and texts from
 * them in the constructor, and has no way to take in a changed practice: that needs a new row.
 * Starting a session and showing the manual log panel go out through the services, which are held
 * by reference and must outlive the row. Once a rebuilt row is in place, rollWeekHoursFrom() can
 * animate its time from the old figure.
 */
#include "ui/study/PracticeLedgerEntry.h"

#include "state/MirnArch.h"
#include "ui/kit/InkLabel.h"
#include "ui/kit/RollingText.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/kit/Tokens.h"
#include "ui/study/InkTextButton.h"
#include "ui/study/PracticeLedgerText.h"
#include "ui/study/PracticeManualLogSheet.h"
#include "ui/study/PracticeWeekColumnChart.h"
#include "ui/study/StudyGlyphs.h"
#include "ui/study/StudyRule.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirn {

namespace {

// "▶ Start" in gold.
class LedgerStartButton final : public QPushButton {
public:
    // The button paints itself entirely, without the style's own drawing, so the pressed look also
    // has to come from paintEvent().
    explicit LedgerStartButton(QWidget* parent) : QPushButton(QStringLiteral("Start"), parent)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Start a session now"));
        setFont(MirnFont::sans(13, QFont::Medium));
    }
    QSize sizeHint() const override
    {
        // The extra 16 pixels are the 11-pixel play glyph and a 5-pixel gap; paintEvent() uses the
        // same 16, and the two must agree.
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 16, metrics.height() + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor gold = MirnPalette::goldInk.in(this);
        if (isDown())
            gold.setAlphaF(0.7);
        const QFontMetrics metrics(font());
        const qreal textWidth = metrics.horizontalAdvance(text());
        // Glyph and text are set against the right edge. With a width of 60 and a text of 34, the
        // glyph starts at 10 and the text at 26, ending at 60.
        const qreal left = width() - textWidth - 16;
        StudyGlyphs::paint(painter, StudyGlyphs::Glyph::play, QRectF(left, (height() - 11) / 2.0, 11, 11), gold);
        painter.setPen(gold);
        painter.setFont(font());
        painter.drawText(QRectF(left + 16, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

}  // namespace

PracticeLedgerEntry::PracticeLedgerEntry(Services services, Habit habit, std::vector<platform::Date> weekDays,
                                         std::function<void()> onEdit, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), habit_(std::move(habit)), weekDays_(std::move(weekDays)),
      onEdit_(std::move(onEdit)), hover_(new MotionValue(0, this))
{
    // The parameters have been moved from by now, so the body reads only the members. The
    // practice's id in the object name tells the rows apart.
    setObjectName(QStringLiteral("practiceLedgerRow#") + habit_.id.toString(QUuid::WithoutBraces).toUpper());
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // Each step of the hover animation repaints the row, as paintEvent() takes the wash's strength
    // from this value.
    connect(hover_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));

    const auto weekSessions = ledgerWeekSessions(habit_, weekDays_, services_.calendar);
    const auto daily = ledgerDailyDurations(weekSessions, services_.calendar);
    // The chart's scale is this practice's own longest day: days of 1200 and 3000 seconds give
    // 3000. A week without sessions would give 0 and is raised to 1, so the reference is always
    // positive.
    double reference = 0;
    for (const auto& [day, seconds] : daily)
        reference = std::max(reference, seconds);
    reference = std::max(reference, 1.0);

    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(4, 14, 4, 14);
    line->setSpacing(18);

    auto* nameBlock = new QVBoxLayout;
    nameBlock->setSpacing(3);
    auto* name = new InkLabel(habit_.name, MirnPalette::ink, MirnFont::sans(14, QFont::DemiBold), this);
    name->setObjectName(QStringLiteral("ledgerPracticeName"));
    nameBlock->addWidget(name);
    auto* domains = new InkLabel(practiceDomainLine(habit_, QStringLiteral(" / ")), MirnPalette::inkMuted, MirnFont::sans(11), this);
    domains->setObjectName(QStringLiteral("ledgerDomainLine"));
    nameBlock->addWidget(domains);
    auto* nameHolder = new QWidget(this);
    nameHolder->setLayout(nameBlock);
    nameBlock->setContentsMargins(0, 0, 0, 0);
    nameHolder->setMinimumWidth(150);
    // Clicks on the name block pass through to the row, where they open the edit; the time block
    // below does the same.
    nameHolder->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(nameHolder);

    chart_ = new PracticeWeekColumnChart(weekDays_, daily, reference, services_.calendar, this);
    chart_->setObjectName(QStringLiteral("ledgerWeekChart"));
    // The chart alone has a stretch factor, so it takes the width the other columns leave.
    line->addWidget(chart_, 1);

    auto* timeHolder = new QWidget(this);
    timeHolder->setAttribute(Qt::WA_TransparentForMouseEvents);
    timeHolder->setMinimumWidth(118);
    auto* timeBlock = new QVBoxLayout(timeHolder);
    timeBlock->setContentsMargins(0, 0, 0, 0);
    timeBlock->setSpacing(2);
    hours_ = new RollingText(weekHoursText(), MirnPalette::ink, MirnFont::sans(16), timeHolder);
    hours_->setTabularDigits(true);
    hours_->setObjectName(QStringLiteral("ledgerWeekHours"));
    hours_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    timeBlock->addWidget(hours_, 0, Qt::AlignRight);
    auto* goal = new InkLabel(goalLine(), MirnPalette::inkMuted, MirnFont::sans(11), timeHolder);
    goal->setObjectName(QStringLiteral("ledgerGoalLine"));
    goal->setAlignment(Qt::AlignRight);
    timeBlock->addWidget(goal);
    line->addWidget(timeHolder);

    line->addWidget(new StudyRule(MirnPalette::rule, 1, 34, this));

    auto* actions = new QVBoxLayout;
    actions->setSpacing(7);
    auto* startButton = new LedgerStartButton(this);
    startButton->setObjectName(QStringLiteral("ledgerStart"));
    // A left click on Start or "Log past" is taken by the button itself and does not reach the
    // row's mouseReleaseEvent(), so it does not also open the edit.
    connect(startButton, &QPushButton::clicked, this, &PracticeLedgerEntry::start);
    actions->addWidget(startButton, 0, Qt::AlignRight);
    auto* logPast = new InkTextButton(QStringLiteral("Log past"), MirnPalette::inkMuted, MirnFont::sans(11), this);
    logPast->setObjectName(QStringLiteral("ledgerLogPast"));
    logPast->setToolTip(QStringLiteral("Log a past session"));
    // The panel is placed by this anchor name, so it must be the one setShowingManualLog() asks
    // for.
    reportPanelAnchor(logPast, MirnPanelAnchor{logPastAnchorName()});
    connect(logPast, &QPushButton::clicked, this, [this] { setShowingManualLog(true); });
    actions->addWidget(logPast, 0, Qt::AlignRight);
    line->addLayout(actions);
}

QString PracticeLedgerEntry::logPastAnchorName() const
{
    return QStringLiteral("practiceLogPastButton#") + habit_.id.toString(QUuid::WithoutBraces).toUpper();
}

QString PracticeLedgerEntry::weekHoursText() const
{
    // Summed afresh from the row's copy of the practice. A week without sessions reads "0m" here,
    // while the summary line's ledgerHoursText() gives "0h".
    double total = 0;
    for (const HabitSession& session : ledgerWeekSessions(habit_, weekDays_, services_.calendar))
        total += session.duration;
    return ledgerDurationLabel(total);
}

void PracticeLedgerEntry::rollWeekHoursFrom(const QString& previous)
{
    // The labels are compared, not the seconds: going from 1200 to 1230 seconds leaves "20m" as it
    // is and nothing rolls.
    const QString now = weekHoursText();
    if (previous == now)
        return;
    // The constructor has already put in the new figure, so the old one is set back first for the
    // roll to start from.
    hours_->setText(previous);
    // The figure counts up a moment after the row has settled.
    hours_->rollTo(now, MirnMotion::gentle().delayed(0.27));
}

QString PracticeLedgerEntry::goalLine() const
{
    return ledgerGoalLine(habit_, static_cast<int>(ledgerWeekSessions(habit_, weekDays_, services_.calendar).size()));
}

void PracticeLedgerEntry::start()
{
    services_.arch.switchPractice(habit_);
}

void PracticeLedgerEntry::setShowingManualLog(bool showing)
{
    // A repeated request does nothing, so another click on "Log past" while the panel is open does
    // not present a second one.
    if (showing == showingManualLog_)
        return;
    showingManualLog_ = showing;
    if (!showing) {
        // The id is cleared by the panel's onDismiss below, not here.
        if (manualLogPanelID_)
            services_.panels.dismiss(*manualLogPanelID_);
        return;
    }
    PanelPresenter::Panel panel;
    panel.id = QUuid::createUuid();
    panel.width = PracticeManualLogSheet::kPanelWidth;
    panel.placement = MirnPanelPlacement::anchored(logPastAnchorName());
    // The content callback captures the store, the clock and copies of the practice and onEdit
    // rather than the row, so it can build the sheet even if the row has been deleted.
    HabitStore* store = &services_.store;
    platform::Clock* clock = &services_.clock;
    const Habit practice = habit_;
    const auto onEdit = onEdit_;
    panel.content = [store, clock, practice, onEdit](std::function<void()>) -> QWidget* {
        return new PracticeManualLogSheet(*store, *clock, practice, onEdit);
    };
    // The row may be deleted while its panel is open; the QPointer is then null and the dismissal
    // leaves it alone.
    QPointer<PracticeLedgerEntry> self(this);
    panel.onDismiss = [self] {
        if (!self)
            return;
        // Id and flag are reset together, so "Log past" can open a new panel after a dismissal
        // that did not start in this row.
        self->manualLogPanelID_.reset();
        self->showingManualLog_ = false;
    };
    // The id is kept before the panel is moved into present().
    manualLogPanelID_ = panel.id;
    services_.panels.present(std::move(panel));
}

void PracticeLedgerEntry::paintEvent(QPaintEvent*)
{
    // Nothing is drawn at rest. The wash's opacity follows the hover value: halfway, at 0.5, it is
    // 0.08.
    if (hover_->value() <= 0)
        return;
    QPainter painter(this);
    // The wash reaches 8 points past the row on each side; the row's parent leaves that room.
    painter.fillRect(rect(), MirnPalette::highlight.in(this, 0.16 * hover_->value()));
}

void PracticeLedgerEntry::enterEvent(QEnterEvent* event)
{
    hover_->animateTo(1, Animation::timed(TimedCurve::Ease::easeInOut, 0.15));
    QWidget::enterEvent(event);
}

void PracticeLedgerEntry::leaveEvent(QEvent* event)
{
    hover_->animateTo(0, Animation::timed(TimedCurve::Ease::easeInOut, 0.15));
    QWidget::leaveEvent(event);
}

void PracticeLedgerEntry::mouseReleaseEvent(QMouseEvent* event)
{
    // Fires on a left release that is still inside the row, and only if an edit callback was
    // given.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onEdit_)
        onEdit_();
}

}  // namespace mirn
