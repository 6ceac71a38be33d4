/*
 * Builds the Study page: a masthead with week navigation, an observation line, an optional notice,
 * the all-time forest band and the ledger of practices. The constructor sets up the lasting frame,
 * and rebuild() fills it, run by the store's change signals and by each step to another week.
 * Masthead, notice and ledger are made anew each time, while the forest band is kept as long as it
 * qualifies, so what must outlast a rebuild is held in the view: the week offset, the open panel's
 * id and the hours last shown per practice. Every way to add or edit a practice ends in
 * openPracticeList, which ties the panel to a named anchor.
 */
#include "ui/study/RenaissanceView.h"

#include "letters/ObservationEngine.h"
#include "platform/Clock.h"
#include "practices/HabitStore.h"
#include "state/MirnArch.h"
#include "ui/kit/InkLabel.h"
#include "ui/kit/Masthead.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/kit/SurfaceStyles.h"
#include "ui/kit/Tokens.h"
#include "ui/study/ForestVignette.h"
#include "ui/study/HabitManagementSheet.h"
#include "ui/study/InkTextButton.h"
#include "ui/study/PracticeLedgerEntry.h"
#include "ui/study/PracticeLedgerText.h"
#include "ui/study/StudyGlyphs.h"
#include "ui/study/StudyRule.h"
#include "ui/tasks/TasksEmptyPages.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace mirn {

namespace {

QString uppercaseId(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// The data-unavailable notice: a card with the warning and its sentence.
class StudyNoticeCard final : public QWidget {
public:
    explicit StudyNoticeCard(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("studyStoreUnavailable"));
        auto* line = new QHBoxLayout(this);
        // The left margin leaves room for the warning glyph that paintEvent draws at x 16, 13
        // wide, plus a gap of 10. The text starts at 39, and the two places have to change
        // together.
        line->setContentsMargins(16 + 13 + 10, 12, 16, 12);
        auto* text = new InkLabel(QStringLiteral("Your practices data could not be opened. It is safe on disk. Contact support."),
                                  MirnPalette::ink, MirnFont::sans(13), this);
        text->setWordWrap(true);
        line->addWidget(text, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintCardStyle(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), withOpacity(palette().color(QPalette::Base), 0.74),
                       MirnPalette::wash.in(this));
        StudyGlyphs::paint(painter, StudyGlyphs::Glyph::warning, QRectF(16, 13, 13, 13), MirnPalette::gold.in(this));
    }
};

// The olive sprig of the empty state, 44 × 44.
class StudySprig final : public QWidget {
public:
    explicit StudySprig(QWidget* parent) : QWidget(parent) { setFixedSize(44, 44); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        OliveSprigMark::paint(painter, QRectF(0, 0, 44, 44), this);
    }
};

// The ledger's last row: "+ Add a practice"; the whole row is the button.
class LedgerGhostRow final : public QWidget {
public:
    // onClick must hold a callable: the release handler calls it unchecked, and an empty
    // std::function throws when called.
    LedgerGhostRow(std::function<void()> onClick, QWidget* parent) : QWidget(parent), onClick_(std::move(onClick))
    {
        setObjectName(QStringLiteral("addPracticeGhostRow"));
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Add practice"));
        setAccessibleName(QStringLiteral("Add a practice"));
        setFixedHeight(13 + 18 + 13);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor muted = MirnPalette::inkMuted.in(this);
        // Centred by hand: in the fixed height of 44 the 11 px glyph starts at 16.5. The text
        // below begins at 23, after the glyph and a gap of 8.
        StudyGlyphs::paint(painter, StudyGlyphs::Glyph::plus, QRectF(4, (height() - 11) / 2.0, 11, 11), muted);
        painter.setPen(muted);
        painter.setFont(MirnFont::sans(12));
        painter.drawText(QRectF(4 + 11 + 8, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Add a practice"));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The row acts on release, and only with the pointer still inside it, so a press can be
        // called off by sliding away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onClick_();
    }

private:
    std::function<void()> onClick_;
};

// A section's heading: its name in ink, then what it covers, muted, on one baseline.
QHBoxLayout* sectionHeading(const QString& title, const QString& covers, QWidget* parent)
{
    // The layout comes back without a parent, so the caller has to add it to another layout, which
    // then owns it. The labels belong to `parent` from the start. Callers append their own stretch
    // and extra widgets.
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(new InkLabel(title, MirnPalette::ink, MirnFont::sans(13, QFont::Medium), parent), 0, Qt::AlignBaseline);
    heading->addWidget(new InkLabel(covers, MirnPalette::inkMuted, MirnFont::sans(12), parent), 0, Qt::AlignBaseline);
    return heading;
}

}  // namespace

RenaissanceView::RenaissanceView(Services services, QWidget* parent) : QWidget(parent), services_(std::move(services))
{
    setObjectName(QStringLiteral("studyScreen"));
    // The paper covers the whole page: what lies beneath is not filled first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Turning the scroll bars off only hides them; the page still scrolls by wheel. The resizable
    // setting lets the page fill the viewport when its content is shorter.
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("studyScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll_);

    page_ = new StudyPaper;
    page_->setObjectName(QStringLiteral("studyPage"));
    // The equal stretches on both sides of column_ keep it in the middle; its width is fixed by
    // applyColumnWidth.
    auto* centring = new QHBoxLayout(page_);
    centring->setContentsMargins(0, 0, 0, 24);
    centring->setSpacing(0);
    column_ = new QWidget(page_);
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setContentsMargins(0, 0, 0, 0);
    columnLayout_->setSpacing(0);
    observations_ = new ObservationEngine(services_.calendar(), this);
    QFont observationFont = MirnFont::serif(14);
    observationFont.setItalic(true);
    observationLine_ = new InkLabel(QString(), MirnPalette::inkSecondary, observationFont, column_);
    observationLine_->setObjectName(QStringLiteral("studyObservation"));
    observationLine_->setWordWrap(true);
    observationLine_->setContentsMargins(34, 4, 34, 0);
    observationLine_->hide();
    columnLayout_->addWidget(observationLine_);
    // The line takes no room until there is a sentence, and gives it up again when the engine has
    // none. The engine is asked to refresh in showEvent, so this can fire each time the page is
    // shown.
    connect(observations_, &ObservationEngine::todayObservationChanged, this, [this] {
        const std::optional<QString>& sentence = observations_->todayObservation();
        observationLine_->setText(sentence.value_or(QString()));
        observationLine_->setVisible(sentence.has_value());
    });
    auto* body = new QWidget(column_);
    bodyLayout_ = new QVBoxLayout(body);
    bodyLayout_->setContentsMargins(34, 0, 34, 0);
    bodyLayout_->setSpacing(0);
    // This spacer lives as long as the page, and the rebuilding code leans on it: its parent is
    // how the body widget is found again, and its place in the layout is what the forest band and
    // the ledger are inserted after. Removing it would break both.
    forestGap_ = new QWidget(body);
    forestGap_->setFixedHeight(34);
    bodyLayout_->addWidget(forestGap_);
    bodyLayout_->addStretch(1);
    columnLayout_->addWidget(body, 1);
    centring->addStretch(1);
    centring->addWidget(column_, 0, Qt::AlignTop);
    centring->addStretch(1);
    // The scroll area takes ownership of page_, which was made without a parent, and switches its
    // background fill on. That is why the fill is switched off after this call and not before it.
    scroll_->setWidget(page_);
    // The page paints its paper itself. Filled by the scroll area as well it would count as opaque and
    // cover the screen whole, and the window would then leave the screen out of each step of its fade
    // in: nothing of it showed until the fade landed.
    page_->setAutoFillBackground(false);

    HabitStore* store = &services_.store;
    // Each signal leads to a full rebuild, so no handler has to work out what changed. The
    // connections end with this view, as it is their receiver.
    connect(store, &HabitStore::habitsChanged, this, &RenaissanceView::rebuild);
    connect(store, &HabitStore::archivedHabitsChanged, this, &RenaissanceView::rebuild);
    connect(store, &HabitStore::storeUnavailableChanged, this, &RenaissanceView::rebuild);
    rebuild();
}

// Weeks are counted back from 0, so -2 is two weeks before the starting one. There is no lower
// limit.
void RenaissanceView::previousWeek()
{
    --currentWeekOffset_;
    rebuild();
}

void RenaissanceView::nextWeek()
{
    // The offset can't pass 0. makeMasthead offers the button only below 0 as well, but this check
    // also holds for calls from elsewhere.
    if (currentWeekOffset_ >= 0)
        return;
    ++currentWeekOffset_;
    rebuild();
}

// Worked out from the clock at the time of the call. makeMasthead reads it once per build, so the
// line changes only with a rebuild.
QString RenaissanceView::weekSummaryLine() const
{
    const platform::Calendar calendar = services_.calendar();
    const auto days = ledgerWeekDays(currentWeekOffset_, services_.clock.now(), calendar);
    return ledgerWeekSummaryLine(services_.store.habits(), days, calendar);
}

// `anchorName` should be one that a widget here has reported through reportPanelAnchor;
// `startsNew` is handed on to the sheet. habitPanelID_ marks the panel as open from here until its
// onDismiss runs.
void RenaissanceView::openPracticeList(const QString& anchorName, bool startsNew)
{
    // While the panel is open a second opener changes nothing.
    if (habitPanelID_)
        return;
    PanelPresenter::Panel panel;
    panel.id = QUuid::createUuid();
    panel.width = HabitManagementSheet::kPanelWidth;
    panel.placement = MirnPanelPlacement::anchored(anchorName);
    // The factory below holds pointers to the services and none to this view, so making the sheet
    // doesn't depend on the view. The services have to outlive the panel.
    HabitStore* store = &services_.store;
    MirnArch* arch = &services_.arch;
    platform::Clock* clock = &services_.clock;
    panel.content = [store, arch, clock, startsNew](std::function<void()>) -> QWidget* {
        return new HabitManagementSheet(*store, *arch, *clock, startsNew);
    };
    // The panel may be dismissed after this view is gone; the QPointer is null by then and the
    // callback does nothing.
    QPointer<RenaissanceView> self(this);
    panel.onDismiss = [self] {
        if (self)
            self->habitPanelID_.reset();
    };
    // The id is stored before the panel is moved away, and before present() runs, so a dismissal
    // during that call would still find it set and clear it.
    habitPanelID_ = panel.id;
    services_.panels.present(std::move(panel));
}

QWidget* RenaissanceView::makeNotice(QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* padded = new QVBoxLayout(holder);
    padded->setContentsMargins(0, 18, 0, 0);
    padded->addWidget(new StudyNoticeCard(holder));
    return holder;
}

QWidget* RenaissanceView::makeEmptyState(QWidget* parent)
{
    auto* empty = new QWidget(parent);
    empty->setObjectName(QStringLiteral("studyEmptyState"));
    auto* column = new QVBoxLayout(empty);
    column->setContentsMargins(40, 24, 40, 32);
    column->setSpacing(14);
    column->addWidget(new StudySprig(empty), 0, Qt::AlignHCenter);
    auto* title = new InkLabel(QStringLiteral("Make time for what you love."), MirnPalette::ink, MirnFont::serif(22), empty);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* message = new InkLabel(QStringLiteral("Piano, running, a language. Add it here and Mirn finds time for it around your work, "
                                                "then counts the hours you give it."),
                                 MirnPalette::inkSecondary, MirnFont::sans(13), empty);
    message->wrapCentred(380);
    column->addWidget(message, 0, Qt::AlignHCenter);
    auto* add = new InkTextButton(QStringLiteral("+ Add a practice"), MirnPalette::gold, MirnFont::sans(13, QFont::Medium), empty);
    add->setObjectName(QStringLiteral("addPracticeEmptyState"));
    add->setToolTip(QStringLiteral("Add practice"));
    // The anchor name has to match the one in the click handler below letter for letter, as the
    // name alone links the panel to this button.
    reportPanelAnchor(add, MirnPanelAnchor{QStringLiteral("addPracticeEmptyState")});
    connect(add, &QPushButton::clicked, this, [this] { openPracticeList(QStringLiteral("addPracticeEmptyState"), true); });
    column->addWidget(add, 0, Qt::AlignHCenter);
    return empty;
}

// Makes a row for each active practice, in the store's order, with a rule before the first and
// after each one, then the row that adds a practice. Archived practices are left out here, though
// their hours count in the forest band.
QWidget* RenaissanceView::makeLedger(QWidget* parent)
{
    auto* ledger = new QWidget(parent);
    ledger->setObjectName(QStringLiteral("practiceLedger"));
    auto* column = new QVBoxLayout(ledger);
    column->setContentsMargins(0, 0, 0, 32);
    column->setSpacing(14);
    QHBoxLayout* heading = sectionHeading(QStringLiteral("Ledger"), QStringLiteral("This week"), ledger);
    heading->addStretch(1);
    column->addLayout(heading);

    auto* list = new QVBoxLayout;
    list->setSpacing(0);
    list->addWidget(new StudyRule(MirnPalette::wash, 1, 0, ledger));
    const platform::Calendar calendar = services_.calendar();
    const auto days = ledgerWeekDays(currentWeekOffset_, services_.clock.now(), calendar);
    for (const Habit& practice : services_.store.habits()) {
        // The practice's id makes the anchor unique, so the panel opens at the row that asked for
        // it even when two practices share a name. The row's callback keeps its own copy of the
        // string.
        const QString anchor = QStringLiteral("practiceLedgerRow#") + uppercaseId(practice.id);
        auto* row = new PracticeLedgerEntry({services_.store, services_.arch, services_.panels, services_.clock, calendar}, practice, days,
                                            [this, anchor] { openPracticeList(anchor, false); }, ledger);
        reportPanelAnchor(row, MirnPanelAnchor{anchor});
        if (!days.empty()) {
            // Rows are new on each rebuild, so the hours last shown are remembered here. When a
            // session is logged the week's first day is unchanged, and the new row rolls on from
            // the old text. After a step to another week the first day differs, and the row simply
            // shows its hours.
            const auto shown = shownWeekHours_.find(practice.id);
            if (shown != shownWeekHours_.end() && shown->second.first == days.front())
                row->rollWeekHoursFrom(shown->second.second);
            // Written after the comparison above, which needs the previous entry. One entry is
            // kept per practice, for the week shown last, so going back a week and returning
            // doesn't roll either.
            shownWeekHours_[practice.id] = {days.front(), row->weekHoursText()};
        }
        list->addWidget(row);
        list->addWidget(new StudyRule(MirnPalette::wash, 1, 0, ledger));
    }
    auto* ghost = new LedgerGhostRow([this] { openPracticeList(QStringLiteral("addPracticeGhostRow"), true); }, ledger);
    reportPanelAnchor(ghost, MirnPanelAnchor{QStringLiteral("addPracticeGhostRow")});
    list->addWidget(ghost);
    column->addLayout(list);
    return ledger;
}

// The glyph colours are resolved here and fixed in the icons, unlike colours looked up while
// painting, so they are refreshed only when the masthead is built again.
QWidget* RenaissanceView::makeMasthead(QWidget* parent)
{
    auto* masthead = new PageMasthead(QStringLiteral("Study"), weekSummaryLine(), parent);
    masthead->setObjectName(QStringLiteral("studyMasthead"));
    const QColor muted = MirnPalette::inkMuted.in(this);
    // On the starting week there is nothing later to go to, so the button is left out rather than
    // disabled.
    if (currentWeekOffset_ < 0) {
        auto* next = new MastheadGlyphButton(StudyGlyphs::icon(StudyGlyphs::Glyph::chevronRight, muted), QStringLiteral("Next week"), masthead);
        next->setObjectName(QStringLiteral("studyNextWeek"));
        connect(next, &QAbstractButton::clicked, this, &RenaissanceView::nextWeek);
        masthead->addTrailing(next);
    }
    auto* add = new MastheadGlyphButton(StudyGlyphs::icon(StudyGlyphs::Glyph::plus, muted), QStringLiteral("Add practice"), masthead);
    add->setObjectName(QStringLiteral("addPracticeButton"));
    reportPanelAnchor(add, MirnPanelAnchor{QStringLiteral("addPracticeButton")});
    connect(add, &QAbstractButton::clicked, this, [this] { openPracticeList(QStringLiteral("addPracticeButton"), true); });
    masthead->addTrailing(add);
    auto* previous = new MastheadGlyphButton(StudyGlyphs::icon(StudyGlyphs::Glyph::chevronLeft, muted), QStringLiteral("Previous week"), masthead);
    previous->setObjectName(QStringLiteral("studyPreviousWeek"));
    connect(previous, &QAbstractButton::clicked, this, &RenaissanceView::previousWeek);
    masthead->addTrailing(previous);
    return masthead;
}

// Besides returning the section this sets allTimeLine_ and vignette_, which are its children and
// die with it. Whoever deletes the section has to clear both pointers, as rebuildForest does.
QWidget* RenaissanceView::makeForestSection(QWidget* parent)
{
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("studyForestSection"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 28, 0, 34);
    column->setSpacing(14);
    QHBoxLayout* heading = sectionHeading(QStringLiteral("Forest"), QStringLiteral("All time"), section);
    heading->addSpacing(12);
    heading->addStretch(1);
    allTimeLine_ = new InkLabel(QString(), MirnPalette::inkMuted, MirnFont::sans(12), section);
    allTimeLine_->setObjectName(QStringLiteral("studyAllTimeLine"));
    heading->addWidget(allTimeLine_, 0, Qt::AlignBaseline);
    column->addLayout(heading);
    vignette_ = new ForestVignette({services_.store, services_.panels, services_.clock, services_.calendar}, section);
    column->addWidget(vignette_);
    return section;
}

// Decides whether the forest band is shown, then creates, keeps or removes it. An existing band is
// left in place, so the vignette isn't started over by each store change; only the all-time text
// is set again.
void RenaissanceView::rebuildForest()
{
    const HabitStore& store = services_.store;
    double seconds = 0;
    // Archived practices count too, so archiving one doesn't lower the total or make the band
    // vanish.
    for (const auto* practices : {&store.habits(), &store.archivedHabits()})
        for (const Habit& practice : *practices)
            for (const HabitSession& session : practice.practiceLog)
                seconds += session.duration;
    // Sessions are in seconds and the threshold in hours: 5400 seconds count as 1.5. Reaching the
    // threshold exactly is enough.
    const bool shows = !store.storeUnavailable() && seconds / 3600.0 >= kForestHours;
    if (shows && !forestSection_) {
        forestSection_ = makeForestSection(forestGap_->parentWidget());
        bodyLayout_->insertWidget(bodyLayout_->indexOf(forestGap_) + 1, forestSection_);
    } else if (!shows && forestSection_) {
        // Leaving the screen this way ends the band: its plate and growth go with it.
        delete forestSection_;
        // All three are tested or used later: a stale section would be taken for a live one, and a
        // stale allTimeLine_ would be written to a few lines below.
        forestSection_ = nullptr;
        allTimeLine_ = nullptr;
        vignette_ = nullptr;
    }
    // The gap stands in for the band's own margins when there is no band. Hidden, it stays in the
    // layout, so indexOf still finds it.
    forestGap_->setVisible(!shows);
    if (allTimeLine_)
        allTimeLine_->setText(ledgerAllTimeLine(store.habits(), store.archivedHabits()));
}

// The order matters. The masthead goes in at 0, above the observation line, and the notice at 0 of
// the body, above the gap. The forest band has to be settled before the ledger, whose place
// depends on whether the band exists.
void RenaissanceView::rebuild()
{
    QWidget* body = forestGap_->parentWidget();
    delete masthead_;
    masthead_ = makeMasthead(column_);
    columnLayout_->insertWidget(0, masthead_);

    delete notice_;
    // Cleared at once because a new notice is made only while the store is unavailable; the next
    // rebuild would otherwise delete the old one twice.
    notice_ = nullptr;
    if (services_.store.storeUnavailable()) {
        notice_ = makeNotice(body);
        bodyLayout_->insertWidget(0, notice_);
    }
    rebuildForest();

    delete ledger_;
    ledger_ = services_.store.habits().empty() ? makeEmptyState(body) : makeLedger(body);
    // The ledger goes right after the band, or after the gap when there is none, and before the
    // stretch that ends the body. With a notice and a band the order is notice 0, gap 1, band 2,
    // ledger 3; with neither, gap 0 and ledger 1.
    bodyLayout_->insertWidget(bodyLayout_->indexOf(forestSection_ ? forestSection_ : forestGap_) + 1, ledger_);
    applyColumnWidth();
}

void RenaissanceView::applyColumnWidth()
{
    // The 68 is the two side margins of 34 inside the column, so the content itself gets the width
    // that contentColumnWidth returns. Changing those margins means changing this number.
    if (column_)
        column_->setFixedWidth(contentColumnWidth(width()) + 68);
}

void RenaissanceView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyColumnWidth();
}

// Today's sentence is asked for on each showing, not on store changes. The answer arrives through
// todayObservationChanged, connected in the constructor.
void RenaissanceView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    observations_->refresh(services_.arch);
}

// Has to cover the whole rectangle: WA_OpaquePaintEvent tells Qt not to clear it first, so any
// part left unpainted could show old pixels.
void RenaissanceView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), MirnPalette::paper.in(this));
}

}  // namespace mirn
