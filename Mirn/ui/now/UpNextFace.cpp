#include "ui/now/UpNextFace.h"

#include "model/ScheduledBlock.h"
#include "platform/Timing.h"
#include "reading/DurationText.h"
#include "rhythm/EnergyProfileManager.h"
#include "rhythm/SpeedHint.h"
#include "scheduling/SurprisingDecision.h"
#include "scheduling/UnifiedTask.h"
#include "state/LetterRisk.h"
#include "state/MirnArch.h"
#include "ui/kit/EmptyState.h"
#include "ui/kit/InkLabel.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/kit/Tokens.h"
#include "ui/now/NowBlockGlide.h"
#include "ui/now/NowButtons.h"
#include "ui/now/NowGlyph.h"
#include "ui/now/NowPresence.h"
#include "ui/now/NowText.h"
#include "ui/now/NowTextPicture.h"
#include "ui/now/NowView.h"
#include "ui/now/RiskTriageCard.h"
#include "ui/now/SequenceMarker.h"
#include "ui/now/UpcomingBlockCard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

namespace mirn {

namespace {

// The header's hairline along its bottom edge, inset 48 on both sides.
class UpNextHeader final : public QWidget {
public:
    explicit UpNextHeader(QWidget* parent) : QWidget(parent) { setFixedHeight(72); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(48, height() - 0.5, width() - 96, 0.5), MirnPalette::wash.in(this));
    }
};

// The up-next title at 72 points holds at most this many lines: a longer title (a pasted page, a
// hostile calendar) would push the Start button off the screen and, drawn glyph by glyph as outlines
// at that size, take the frame far past its budget.
constexpr int kUpNextTitleLines = 3;
constexpr int kUpNextTitleWidth = 820;

// The text as its first `lines` lines at `width` show it, the last one cut with an ellipsis when
// there is more.
QString upNextTitleLines(const QString& text, const QFont& font, double width, int lines)
{
    if (width <= 0 || text.isEmpty())
        return text;
    // No line of 72-point type across 820 points holds 80 characters: what lies beyond is never shown
    // and need not be shaped.
    const QString shown = text.left(static_cast<qsizetype>(lines + 1) * 80);
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qsizetype lastStart = 0;
    bool more = false;
    for (int i = 0;; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        if (i == lines) {
            more = true;
            break;
        }
        line.setLineWidth(width);
        lastStart = line.textStart();
    }
    layout.endLayout();
    if (!more)
        return shown;
    const QFontMetricsF metrics(font);
    return shown.left(lastStart) + metrics.elidedText(shown.mid(lastStart).simplified() + QChar(0x2026), Qt::ElideRight, width);
}

}  // namespace

UpNextFace::UpNextFace(NowView& now, QWidget* parent) : NowFace(now, parent)
{
    setObjectName(QStringLiteral("upNextFace"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new UpNextHeader(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(48, 0, 48, 0);
    date_ = new InkLabel(QString(), MirnPalette::inkSecondary, MirnFont::serif(16), header);
    date_->setObjectName(QStringLiteral("nowDate"));
    greeting_ = new InkLabel(QString(), MirnPalette::inkSecondary, MirnFont::serif(16, QFont::Normal, true), header);
    greeting_->setObjectName(QStringLiteral("nowGreeting"));
    headerRow->addWidget(date_);
    headerRow->addStretch(1);
    headerRow->addWidget(greeting_);
    column->addWidget(header);
    risk_ = new RiskTriageCard(this);
    risk_->setVisible(false);  // until a risk is weighed
    connect(risk_, &RiskTriageCard::applyRemedy, this, [this](const RemedyProposal& proposal) { now_.applyRemedy(proposal); });
    column->addWidget(risk_);
    column->addStretch(1);

    auto* card = new QVBoxLayout;
    card->setContentsMargins(48, 0, 48, 0);
    card->setSpacing(0);
    marker_ = new SequenceMarker(this);
    card->addWidget(marker_, 0, Qt::AlignHCenter);
    card->addSpacing(16);
    title_ = new InkLabel(QString(), MirnPalette::ink, MirnFont::serif(72, QFont::Light, true), this);
    title_->setObjectName(QStringLiteral("upNextTitle"));
    NowTextPicture::attach(title_);
    card->addWidget(nowCentredRow(title_, 820, this));
    card->addSpacing(16);

    auto* startRow = new QHBoxLayout;
    startRow->setSpacing(6);
    startLine_ = new InkLabel(QString(), MirnPalette::inkMuted, MirnFont::sans(13), this);
    startLine_->setObjectName(QStringLiteral("upNextStartLine"));
    whyDot_ = new InkLabel(QStringLiteral("\u00B7"), MirnPalette::inkMuted, MirnFont::sans(13), this);
    whyHere_ = new NowTextButton(QStringLiteral("why here?"), MirnPalette::inkSecondary, MirnFont::sans(13), this);
    whyHere_->setObjectName(QStringLiteral("whyHere"));
    connect(whyHere_, &QAbstractButton::clicked, this, [this] { now_.toggleWhyHere(); });
    startRow->addStretch(1);
    startRow->addWidget(startLine_);
    startRow->addWidget(whyDot_);
    startRow->addWidget(whyHere_);
    startRow->addStretch(1);
    card->addLayout(startRow);

    whyHereText_ = new InkLabel(QString(), MirnPalette::ink, MirnFont::sans(13), this);
    whyHereText_->setObjectName(QStringLiteral("whyHereText"));
        whyHereText_->setContentsMargins(0, 12, 0, 0);
card->addWidget(nowCentredRow(whyHereText_, 420, this));
    whyHereText_->hide();
    whyIn_ = new NowPresence(whyHereText_, -16.0, 0.0);
    connect(whyIn_, &NowPresence::landed, whyHereText_, [this](double presence) {
        if (presence <= 0.0)
            whyHereText_->hide();
    });
    speedHint_ = new InkLabel(QString(), MirnPalette::gold, MirnFont::sans(12, QFont::Normal), this);
    QFont italic = speedHint_->font();
    italic.setItalic(true);
    speedHint_->setFont(italic);
    speedHint_->setContentsMargins(0, 4, 0, 0);
    card->addWidget(speedHint_, 0, Qt::AlignHCenter);
    lateMark_ = new InkLabel(QStringLiteral("due soon \u00B7 past your day"), MirnPalette::inkMuted, MirnFont::sans(11), this);
    lateMark_->setObjectName(QStringLiteral("lateMark"));
    lateMark_->setContentsMargins(0, 4, 0, 0);
    card->addWidget(lateMark_, 0, Qt::AlignHCenter);

    card->addSpacing(32);
    start_ = new NowCapsuleButton(QStringLiteral("Start"), NowCapsuleButton::Style::filled, this);
    start_->setObjectName(QStringLiteral("nowStart"));
    start_->setPadding(40, 16);
    startPresence_ = new MotionValue(1.0, this);
    connect(startPresence_, &MotionValue::valueChanged, start_, [this](double value) { start_->setPresence(value); });
    connect(start_, &QAbstractButton::clicked, this, [this] { now_.startBlock(block_); });
    // The guided tour finds the Start button under this name while it is on screen.
    reportPanelAnchor(start_, MirnPanelAnchor{QStringLiteral("tourStart")});
    card->addWidget(start_, 0, Qt::AlignHCenter);

    intentionRow_ = new QWidget(this);
    auto* intentionLayout = new QHBoxLayout(intentionRow_);
    intentionLayout->setContentsMargins(0, 16, 0, 0);
    intentionLayout->setSpacing(6);
    intentionLayout->addWidget(new NowGlyph(QStringLiteral("arrow.right.circle"), 11, MirnPalette::inkMuted, intentionRow_), 0,
                               Qt::AlignTop);
    QFont intentionFont = MirnFont::sans(12);
    intentionFont.setItalic(true);
    intention_ = new InkLabel(QString(), MirnPalette::inkMuted, intentionFont, intentionRow_);
    intention_->setObjectName(QStringLiteral("intention"));
    intention_->setWordWrap(true);
    intention_->setMaximumWidth(420);
    intentionLayout->addWidget(intention_);
    card->addWidget(intentionRow_, 0, Qt::AlignHCenter);

    QFont eveningFont = MirnFont::sans(14);
    eveningFont.setItalic(true);
    // The 48 points above the line are its holder's: a label's own margins are reset when the style
    // polishes it, which left the line touching the Start button.
    auto* eveningHolder = new QWidget(this);
    auto* eveningColumn = new QVBoxLayout(eveningHolder);
    eveningColumn->setContentsMargins(0, 48, 0, 0);
    eveningColumn->setSpacing(0);
    evening_ = new InkLabel(QStringLiteral("Nothing else scheduled. Your evening is open."), MirnPalette::inkMuted, eveningFont,
                            eveningHolder);
    evening_->setObjectName(QStringLiteral("eveningLine"));
    eveningColumn->addWidget(evening_, 0, Qt::AlignHCenter);
    card->addWidget(eveningHolder);
    column->addLayout(card);
    column->addStretch(1);

    laterRow_ = new QWidget(this);
    laterRow_->setObjectName(QStringLiteral("laterTodayRow"));
    auto* laterColumn = new QVBoxLayout(laterRow_);
    laterColumn->setContentsMargins(0, 32, 0, 32);
    laterColumn->setSpacing(16);
    auto* eyebrow = makeEyebrow(QStringLiteral("Later today"), laterRow_);
    eyebrow->setContentsMargins(48, 0, 48, 0);
    laterColumn->addWidget(eyebrow, 0, Qt::AlignLeft);
    laterCards_ = new QHBoxLayout;
    laterCards_->setContentsMargins(36, 0, 36, 0);
    laterCards_->setSpacing(32);
    laterCards_->addStretch(1);
    laterColumn->addLayout(laterCards_);
    column->addWidget(laterRow_);
}

std::optional<QString> UpNextFace::whyHereFor(const ScheduledBlock& block) const
{
    MirnArch& arch = now_.arch();
    const UnifiedTask* task = findTask(arch.unifiedTasks(), block.taskID());
    if (!task)
        return std::nullopt;
    const platform::Calendar calendar = now_.day().calendar();
    const SchedulingPreferencesSnapshot preferences = arch.schedulingPreferences();
    EnergyProfileManager* profile = arch.services().energyProfile;
    auto peak = [profile, &preferences, &calendar](platform::Date day) {
        return profile ? profile->peakWindow(day, preferences, calendar) : DateInterval{day, day};
    };
    return ReasonContext::make(*task->reminder(), task->meta().get(), &block, now_.day().now(), calendar, peak).reasonChip();
}

void UpNextFace::showRisk(const std::optional<NowDay::RiskCard>& risk)
{
    risk_->setVisible(risk.has_value());
    if (risk)
        risk_->set(risk->risk, risk->remedy, now_.day().calendar());
}

void UpNextFace::updateRisk()
{
    const quint64 asked = ++riskAsked_;
    MirnArch& arch = now_.arch();
    if (!arch.schedulingEngine()) {
        showRisk(std::nullopt);
        return;
    }
    // The days' room is a read of the calendars (thousands of events on a day held the window for
    // milliseconds at each refresh): read off the main thread, the card keeping what it showed.
    const platform::Date moment = now_.day().now();
    QPointer<UpNextFace> self(this);
    LetterRisk::readRoom(arch, moment, [self, asked, moment](LetterRisk::Room room) {
        if (self && self->riskAsked_ == asked)
            self->weighRisk(asked, moment, std::move(room));
    });
}

void UpNextFace::weighRisk(quint64 asked, platform::Date moment, LetterRisk::Room room)
{
    MirnArch& arch = now_.arch();
    const auto& worker = arch.services().compositionWorker;
    if (!worker || arch.unifiedTasks().size() < kOffMainRiskTasks) {
        const std::vector<UnifiedTask> open = arch.openWorkTasks();
        const auto question = LetterRisk::question(open, std::move(room.capacities), moment, now_.day().calendar());
        showRisk(question ? now_.day().riskCard(LetterRisk::answer(*question), room.today) : std::nullopt);
        return;
    }
    // Weighing thousands of tasks took the window tens of milliseconds at each refresh: what the
    // tasks owe is read as plain values, a slice of tasks a turn, and weighed on the worker; the
    // remedy is read here once the answer is back. Even the list of open work waits for a turn of its
    // own, and the first slice for the next: the refresh that asked (a publication's, often) keeps its
    // turn for the screen.
    QPointer<UpNextFace> self(this);
    platform::nextTurn(this, [self, asked, moment, room = std::move(room)]() mutable {
        if (!self || self->riskAsked_ != asked)
            return;
        std::vector<UnifiedTask> open = self->now_.arch().openWorkTasks();
        if (open.empty()) {
            self->showRisk(std::nullopt);
            return;
        }
        auto reading = std::make_shared<LetterRisk::SlicedQuestion>(std::move(open), std::move(room.capacities), moment,
                                                                    self->now_.day().calendar());
        platform::nextTurn(self.data(), [self, asked, reading = std::move(reading), today = room.today]() mutable {
            if (self)
                self->readRiskSlice(asked, std::move(reading), today);
        });
    });
}

void UpNextFace::readRiskSlice(quint64 asked, std::shared_ptr<LetterRisk::SlicedQuestion> reading, double todayCapacity)
{
    // A newer sync asked again meanwhile: this reading is no longer wanted.
    if (riskAsked_ != asked)
        return;
    QPointer<UpNextFace> self(this);
    QElapsedTimer spent;
    spent.start();
    bool read = reading->readSlice(kRiskSliceTasks);
    while (!read && spent.elapsed() < kRiskSliceMilliseconds)
        read = reading->readSlice(kRiskSliceTasks);
    if (!read) {
        platform::nextTurn(this, [self, asked, reading = std::move(reading), todayCapacity]() mutable {
            if (self)
                self->readRiskSlice(asked, std::move(reading), todayCapacity);
        });
        return;
    }
    now_.arch().services().compositionWorker([self, asked, reading = std::move(reading), todayCapacity]() mutable {
        std::optional<LetterRisk::Question> question = reading->finish();
        reading.reset();
        const std::optional<LetterFacts::DeadlineRisk> risk = question ? LetterRisk::answer(*question) : std::nullopt;
        question.reset();  // its lists go here, not on the main thread
        auto answer = [self, asked, risk, todayCapacity] {
            if (self && self->riskAsked_ == asked)
                self->showRisk(self->now_.day().riskCard(risk, todayCapacity));
        };
        QCoreApplication* const application = QCoreApplication::instance();
        if (!application || QThread::currentThread() == application->thread())
            answer();
        else
            QMetaObject::invokeMethod(application, answer, Qt::QueuedConnection);
    });
}

void UpNextFace::sync()
{
    const QUuid wasNext = block_ ? block_->id() : QUuid();
    block_ = now_.nextBlock();
    if (!block_)
        return;
    const NowDay& day = now_.day();
    const platform::Date now = day.now();
    const platform::Calendar calendar = day.calendar();
    date_->setText(NowText::longDay(now, calendar));
    greeting_->setText(NowText::greeting(calendar.components(now).hour.value_or(0)));
    updateRisk();

    marker_->show(day, block_->id());
    const int titleWidth = std::min(kUpNextTitleWidth, std::max(0, width() - 96));
    title_->setText(upNextTitleLines(day.blockTitle(*block_, QStringLiteral("Task")), title_->font(), titleWidth, kUpNextTitleLines));
    const int minutes = static_cast<int>(block_->duration() / 60.0);
    startLine_->setText(QStringLiteral("starts ") + NowText::shortTime(block_->scheduledTime(), calendar)
                        + QStringLiteral(" \u00B7 ") + minutesLabel(minutes));
    const std::optional<QString> why = whyHereFor(*block_);
    whyDot_->setVisible(why.has_value());
    whyHere_->setVisible(why.has_value());
    whyHereText_->setText(why.value_or(QString()));
    const bool showWhy = why && now_.showWhyHere();
    if (showWhy && (whyHereText_->isHidden() || whyIn_->target() < 1.0)) {
        whyHereText_->show();
        whyIn_->show(true, Animation::timed(TimedCurve::Ease::easeOut, 0.18));
    } else if (!showWhy && !whyHereText_->isHidden() && whyIn_->target() > 0.0) {
        whyIn_->show(false, Animation::timed(TimedCurve::Ease::easeOut, 0.18));
    }
    const std::optional<QString> hint =
        speedHintText(block_->durationLearningAdjusted, block_->durationLearningRatio, minutes, block_->durationLearningConcept);
    speedHint_->setVisible(hint.has_value());
    speedHint_->setText(hint.value_or(QString()));
    lateMark_->setVisible(block_->crossedEdge);

    // While a start is under way the button fades and shrinks but keeps its place.
    const double presence = now_.isStartingTask() ? 0.0 : 1.0;
    if (startPresence_->target() != presence)
        startPresence_->animateTo(presence, Animation::timed(TimedCurve::Ease::easeOut, 0.15));
    start_->setEnabled(!now_.isStartingTask());

    std::optional<QString> intention;
    if (const UnifiedTask* task = findTask(now_.arch().unifiedTasks(), block_->taskID()); task && task->meta()) {
        intention = task->meta()->intention();
        if (intention && intention->isEmpty())
            intention.reset();
    }
    intentionRow_->setVisible(intention.has_value());
    if (intention) {
        // At most two lines.
        const QFontMetrics metrics(intention_->font());
        intention_->setText(metrics.elidedText(*intention, Qt::ElideRight, 2 * 420 - 20));
    }

    const std::vector<NowView::BlockRef> upcoming = now_.upcomingBlocks();
    evening_->parentWidget()->setVisible(upcoming.empty());
    laterRow_->setVisible(!upcoming.empty());
    const int count = std::min<int>(NowText::laterTodayCount(width()), static_cast<int>(upcoming.size()));
    const std::vector<NowView::BlockRef> later(upcoming.begin(), upcoming.begin() + count);
    if (later != shownLater_) {
        shownLater_ = later;
        syncLaterCards(later, wasNext);
    } else {
        for (UpcomingBlockCard* card : laterRow_->findChildren<UpcomingBlockCard*>(Qt::FindDirectChildrenOnly))
            card->syncDot();
    }
}

void UpNextFace::syncLaterCards(const std::vector<std::shared_ptr<ScheduledBlock>>& later, const QUuid& wasNext)
{
    // One card per block, kept across changes: a card whose block stays keeps its widget (a move
    // within the row is the glide's), a new one fades in, and one whose block has left lifts away
    // toward the row's top as it fades. A block that moves between the row and the title is carried
    // by the glide alone, so it neither fades in nor lifts away.
    const bool moves = MirnMotion::animationsEnabled() && isVisible() && laterRow_->isVisible();
    // The plan's change within a face: ease-out 0.25 s.
    const Animation animation = Animation::timed(TimedCurve::Ease::easeOut, 0.25);
    std::map<QUuid, UpcomingBlockCard*> shown;
    for (UpcomingBlockCard* card : laterRow_->findChildren<UpcomingBlockCard*>(Qt::FindDirectChildrenOnly)) {
        if (!card->isLeaving())
            shown.emplace(card->block()->id(), card);
    }
    for (auto& [id, card] : shown)
        laterCards_->removeWidget(card);
    // The card of each block: its own, else (the plan published afresh, new blocks for the same work)
    // the card of a block of the same task, so that a republished plan does not churn the row.
    std::vector<UpcomingBlockCard*> cards(later.size(), nullptr);
    for (std::size_t i = 0; i < later.size(); ++i) {
        if (const auto found = shown.find(later[i]->id()); found != shown.end()) {
            cards[i] = found->second;
            shown.erase(found);
        }
    }
    for (std::size_t i = 0; i < later.size(); ++i) {
        if (cards[i] || later[i]->id() == wasNext)
            continue;
        const auto same = std::find_if(shown.begin(), shown.end(), [&](const auto& entry) {
            return entry.first != (block_ ? block_->id() : QUuid()) && entry.second->block()->taskID() == later[i]->taskID();
        });
        if (same != shown.end()) {
            cards[i] = same->second;
            shown.erase(same);
        }
    }
    int at = 0;
    for (std::size_t i = 0; i < later.size(); ++i) {
        const NowView::BlockRef& block = later[i];
        UpcomingBlockCard* card = cards[i];
        if (card) {
            card->setBlock(block);
            card->syncDot();
        } else {
            card = new UpcomingBlockCard(now_, block, true, 232, laterRow_);
            if (moves && block->id() != wasNext)
                card->enter(animation);
        }
        laterCards_->insertWidget(at++, card, 0, Qt::AlignTop);
        // Shown now, not on the next turn, so that a block gliding into the row finds its card.
        card->show();
    }
    for (auto& [id, card] : shown) {
        if (moves && id != (block_ ? block_->id() : QUuid()))
            card->leave(animation);
        else
            delete card;
    }
}

std::vector<NowBlockPlace> UpNextFace::blockPlaces() const
{
    std::vector<NowBlockPlace> places;
    if (!block_)
        return places;
    // The title is the block where its lines are, not the whole width it may take.
    const QRect lines = title_->fontMetrics()
                            .boundingRect(title_->contentsRect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, title_->text())
                            .intersected(title_->rect());
    places.push_back({block_->id(), title_, lines.isEmpty() ? title_->rect() : lines, 1.0, 1.0});
    for (UpcomingBlockCard* card : laterRow_->findChildren<UpcomingBlockCard*>(Qt::FindDirectChildrenOnly)) {
        if (!card->isLeaving())
            places.push_back({card->block()->id(), card, card->rect(), 1.0, 1.0});
    }
    return places;
}

}  // namespace mirn
