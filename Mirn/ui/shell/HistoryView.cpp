/*
 * Builds a panel that lists completed and deleted entries with their ages, each row offering a
 * button only while the pointer is over it. The constructor lays out the header and day summary
 * once; rebuild() then replaces the whole list below them when either history signal fires or the
 * minute timer ticks. makeSection() creates the rows and records them in rows_, which the hover
 * handling and the lookups read. A click only calls the matching function in actions_: no row is
 * removed here, and the list follows the state at the next rebuild.
 */
#include "ui/shell/HistoryView.h"

#include "state/MirnArch.h"
#include "ui/kit/EmptyState.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/kit/Tokens.h"
#include "ui/shell/ShellText.h"
#include "ui/shell/TodaySummaryView.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace mirn {

namespace {

// A word in one ink that acts as a button: no bezel, the pointing hand over it.
class HistoryTextButton final : public QAbstractButton {
public:
    HistoryTextButton(const QString& text, Tone ink, const QFont& font, QWidget* parent) : QAbstractButton(parent), ink_(ink)
    {
        setText(text);
        setFont(font);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(text);
    }
    QSize sizeHint() const override
    {
        // The advance can be fractional, so it is rounded up and given 2 spare pixels to keep the
        // last letter whole: 30.4 becomes 31 + 2 = 33.
        const QFontMetricsF metrics(font());
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 2, static_cast<int>(std::ceil(metrics.height()))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(MirnPalette::textForm(ink_).in(this));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    Tone ink_;
};

// The done mark: a ring in the rule colour with a gold tick.
class HistoryDoneMark final : public QWidget {
public:
    explicit HistoryDoneMark(QWidget* parent) : QWidget(parent) { setFixedSize(16, 16); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(MirnPalette::rule.in(this), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The inset of 0.75 is half the 1.5 pen, so the stroke's outer edge lands on 0 and 16 and
        // is not clipped by the fixed 16 by 16 size.
        painter.drawEllipse(QRectF(0.75, 0.75, 14.5, 14.5));
        QPainterPath tick;
        tick.moveTo(5.0, 8.2);
        tick.lineTo(7.1, 10.2);
        tick.lineTo(11.0, 5.9);
        painter.setPen(QPen(MirnPalette::gold.in(this), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(tick);
    }
};

// A filled bar: the short rule under a section label and the dividers between rows.
class HistoryBar final : public QWidget {
public:
    // A positive width fixes the bar, as for the 18 wide rule under a label; 0 lets it stretch
    // across its column, as for the dividers.
    HistoryBar(Tone tone, double opacity, int width, QWidget* parent) : QWidget(parent), tone_(tone), opacity_(opacity)
    {
        setFixedHeight(1);
        if (width > 0)
            setFixedWidth(width);
        else
            setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), tone_.in(this, opacity_));
    }

private:
    Tone tone_;
    double opacity_;
};

// One history row; it tells the panel when the pointer enters or leaves anywhere in its rectangle.
class HistoryRow final : public QWidget {
public:
    HistoryRow(HistoryView* view, const QUuid& id, QWidget* parent) : QWidget(parent), view_(view), id_(id)
    {
        setMinimumHeight(44);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void enterEvent(QEnterEvent* event) override
    {
        // Qt sends a parent no leave event when the pointer moves onto its child, so the row stays
        // hovered while the pointer is on its button.
        view_->hoverChanged(true, id_);
        QWidget::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        view_->hoverChanged(false, id_);
        QWidget::leaveEvent(event);
    }

private:
    HistoryView* view_;
    QUuid id_;
};

}  // namespace

// The panel keeps arch by reference, so arch must outlive it. `now` must hold a callable, because
// makeSection() calls it for every section; the two actions may be empty, since a click tests them
// first.
HistoryView::HistoryView(MirnArch& arch, Actions actions, std::function<platform::Date()> now, QWidget* parent)
    : QWidget(parent), arch_(arch), actions_(std::move(actions)), now_(std::move(now))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 20, 24, 16);
    auto* title = new ShellText(QStringLiteral("History"), MirnPalette::ink, MirnFont::serif(24), header);
    headerRow->addWidget(title, 0, Qt::AlignTop);
    headerRow->addStretch(1);
    auto* done = new HistoryTextButton(QStringLiteral("done"), MirnPalette::gold, MirnFont::sans(13), header);
    done->setObjectName(QStringLiteral("historyDone"));
    // The dismiss function is looked up at the click, not here: present() creates the view without
    // a parent, so no host surrounds it yet.
    connect(done, &QAbstractButton::clicked, this, [this] { panelDismiss(this)(); });
    headerRow->addWidget(done, 0, Qt::AlignTop);
    layout->addWidget(header);
    layout->addWidget(new MirnSheetRule(this));
    // The day at a glance above what was done and deleted.
    layout->addWidget(new TodaySummaryView(arch_, this));

    // This layout stays for the panel's life and holds one widget, content_, which rebuild()
    // swaps. It has to exist before the first rebuild() below.
    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(body_);

    connect(&arch_, &MirnArch::completedHistoryChanged, this, &HistoryView::rebuild);
    connect(&arch_, &MirnArch::deletedHistoryChanged, this, &HistoryView::rebuild);
    // The "… ago" texts move on with the time.
    auto* minute = new QTimer(this);
    // Past the first minute no text shows a unit finer than minutes, so one tick a minute is
    // enough. Each tick replaces the row widgets too, so pointers from rowFor() and buttonFor()
    // must not be kept.
    minute->setInterval(60'000);
    connect(minute, &QTimer::timeout, this, &HistoryView::rebuild);
    minute->start();
    rebuild();
}

// Both functions hold a bare pointer to arch and must not be called once it is gone.
HistoryView::Actions HistoryView::actionsOf(MirnArch& arch)
{
    MirnArch* state = &arch;
    Actions actions;
    actions.undoComplete = [state](const HistoryEntry& entry) { state->undoComplete(entry); };
    actions.restoreDeletedTask = [state](const HistoryEntry& entry) { state->restoreDeletedTask(entry); };
    return actions;
}

QUuid HistoryView::present(PanelPresenter& panels, MirnArch& arch, Actions actions, std::function<platform::Date()> now,
                           const QString& anchorName)
{
    PanelPresenter::Panel panel;
    panel.id = QUuid::createUuid();
    panel.width = kPanelWidth;
    panel.placement = MirnPanelPlacement::anchored(anchorName);
    MirnArch* state = &arch;
    // The presenter's argument is ignored because the view finds its own way to close. Actions and
    // clock are copied into the view, not moved, so the factory keeps its own.
    panel.content = [state, actions = std::move(actions), now = std::move(now)](std::function<void()>) -> QWidget* {
        return new HistoryView(*state, actions, now);
    };
    // Taken before the move below, after which the panel's fields can no longer be relied on.
    const QUuid id = panel.id;
    panels.present(std::move(panel));
    return id;
}

// Ages are whole seconds rounded down, and a date later than `now` counts as 0, giving "0 seconds
// ago" rather than a negative age.
QString HistoryView::relativeText(platform::Date date, platform::Date now)
{
    const qint64 seconds = std::max<qint64>(0, static_cast<qint64>(std::floor(now.timeIntervalSinceReferenceDate()
                                                                               - date.timeIntervalSinceReferenceDate())));
    auto unit = [](qint64 count, const char* one, const char* many) {
        return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
    };
    // Hours and days carry one smaller unit, left out when it would be zero. 3725 seconds is 1
    // hour with 125 left over, so "1 hour, 2 minutes ago"; 3630 leaves only 30, so "1 hour ago";
    // 90000 gives "1 day, 1 hour ago".
    QString elapsed;
    if (seconds < 60)
        elapsed = unit(seconds, "second", "seconds");
    else if (seconds < 3600)
        elapsed = unit(seconds / 60, "minute", "minutes");
    else if (seconds < 86400)
        elapsed = unit(seconds / 3600, "hour", "hours") + (seconds % 3600 >= 60 ? QStringLiteral(", ") + unit(seconds % 3600 / 60, "minute", "minutes") : QString());
    else
        elapsed = unit(seconds / 86400, "day", "days") + (seconds % 86400 >= 3600 ? QStringLiteral(", ") + unit(seconds % 86400 / 3600, "hour", "hours") : QString());
    return elapsed + QStringLiteral(" ago");
}

// Moving from row A to row B ends with B hovered whichever event comes first: a leave from A that
// arrives after B's enter matches nothing and returns.
void HistoryView::hoverChanged(bool hovering, const QUuid& entryID)
{
    if (hovering)
        hoveredEntryID_ = entryID;
    else if (hoveredEntryID_ == entryID)
        hoveredEntryID_.reset();
    else
        return;
    updateButtons();
}

// The first match wins, and completed rows are recorded before deleted ones. rebuild() also relies
// on the null result to learn that a hovered entry has gone.
QWidget* HistoryView::rowFor(const QUuid& entryID) const
{
    for (const RowWidgets& row : rows_) {
        if (row.id == entryID)
            return row.row;
    }
    return nullptr;
}

QWidget* HistoryView::buttonFor(const QUuid& entryID) const
{
    for (const RowWidgets& row : rows_) {
        if (row.id == entryID)
            return row.button;
    }
    return nullptr;
}

void HistoryView::updateButtons()
{
    // An empty hoveredEntryID_ equals no id, so with nothing hovered all buttons are hidden.
    for (const RowWidgets& row : rows_) {
        if (row.button)
            row.button->setVisible(hoveredEntryID_ == row.id);
    }
}

// Besides returning the section, this appends to rows_ and dividers_, so rebuild() must reset both
// first and must already have set content_, the section's parent.
QWidget* HistoryView::makeSection(const QString& label, int topPadding, const std::vector<HistoryEntry>& entries, bool completed)
{
    auto* section = new QWidget(content_);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* labelBlock = new QWidget(section);
    auto* labelColumn = new QVBoxLayout(labelBlock);
    labelColumn->setContentsMargins(0, topPadding, 0, 10);
    labelColumn->setSpacing(8);
    auto* text = new ShellText(label, MirnPalette::inkSecondary, MirnFont::sans(11, QFont::Medium), labelBlock);
    text->setLetterSpacing(1.3);
    text->setObjectName(QStringLiteral("historySectionLabel"));
    labelColumn->addWidget(text);
    labelColumn->addWidget(new HistoryBar(MirnPalette::divider, 1.0, 18, labelBlock));
    column->addWidget(labelBlock);

    // Read once, so that all ages in the section count from the same moment.
    const platform::Date now = now_();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const HistoryEntry& entry = entries[i];
        auto* row = new HistoryRow(this, entry.id, section);
        row->setObjectName(QStringLiteral("historyRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 6, 0, 6);
        line->setSpacing(12);
        if (completed)
            line->addWidget(new HistoryDoneMark(row), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new ShellText(entry.title, completed ? MirnPalette::ink : MirnPalette::inkSecondary, MirnFont::sans(14), row);
        texts->addWidget(title);
        texts->addWidget(new ShellText(relativeText(entry.date, now), MirnPalette::inkMuted, MirnFont::sans(12), row));
        line->addLayout(texts, 1);
        line->addSpacing(12);
        QWidget* button = nullptr;
        // Undo needs the reminder to put back; restore rebuilds one from the entry.
        if (!completed || entry.taskID) {
            auto* action = new HistoryTextButton(completed ? QStringLiteral("undo") : QStringLiteral("restore"),
                                                 MirnPalette::gold, MirnFont::sans(12), row);
            action->setObjectName(completed ? QStringLiteral("historyUndo") : QStringLiteral("historyRestore"));
            // `entry` refers into the state's own list, which can change while the button lives,
            // even through the action it triggers. The click therefore works on a copy.
            const HistoryEntry copy = entry;
            connect(action, &QAbstractButton::clicked, this, [this, copy, completed] {
                const auto& act = completed ? actions_.undoComplete : actions_.restoreDeletedTask;
                if (act)
                    act(copy);
            });
            // The row keeps its height whether or not the button shows.
            QSizePolicy policy = action->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            action->setSizePolicy(policy);
            line->addWidget(action, 0, Qt::AlignVCenter);
            button = action;
        }
        column->addWidget(row);
        rows_.push_back({entry.id, row, button});
        // Dividers go only between rows, and both sections add to the same count: 3 completed and
        // 2 deleted entries give 2 + 1 = 3.
        if (i + 1 < entries.size()) {
            column->addWidget(new HistoryBar(MirnPalette::wash, 0.55, 0, section));
            ++dividers_;
        }
    }
    return section;
}

void HistoryView::rebuild()
{
    if (content_) {
        body_->removeWidget(content_);
        // Deletion is put off because a rebuild may be set off by a click on a button inside this
        // very widget, which must survive until its handler returns.
        content_->deleteLater();
    }
    // These rows, and the section pointers reset below, belong to the old content and would dangle
    // once it is deleted.
    rows_.clear();
    dividers_ = 0;
    completedSection_ = deletedSection_ = emptyNote_ = nullptr;
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setSpacing(0);

    const std::vector<HistoryEntry>& completed = arch_.completedHistory();
    const std::vector<HistoryEntry>& deleted = arch_.deletedHistory();
    if (completed.empty() && deleted.empty()) {
        column->setContentsMargins(0, 40, 0, 40);
        column->setSpacing(8);
        auto* title = new ShellText(QStringLiteral("No history yet"), MirnPalette::inkSecondary, MirnFont::sans(15, QFont::Medium), content_);
        auto* message = new ShellText(QStringLiteral("Completed and deleted tasks appear here"), MirnPalette::inkMuted,
                                      MirnFont::sans(13), content_);
        column->addWidget(title, 0, Qt::AlignHCenter);
        column->addWidget(message, 0, Qt::AlignHCenter);
        emptyNote_ = content_;
    } else {
        column->setContentsMargins(24, 0, 24, 24);
        if (!completed.empty()) {
            completedSection_ = makeSection(QStringLiteral("COMPLETED"), 4, completed, true);
            column->addWidget(completedSection_);
        }
        if (!deleted.empty()) {
            // The deleted section takes the small top padding when it comes first, and 26 to set
            // it apart from a completed section above.
            deletedSection_ = makeSection(QStringLiteral("DELETED"), completed.empty() ? 4 : 26, deleted, false);
            column->addWidget(deletedSection_);
        }
    }
    body_->addWidget(content_);
    // A row that went away takes its hover with it.
    if (hoveredEntryID_ && !rowFor(*hoveredEntryID_))
        hoveredEntryID_.reset();
    // New buttons start out unhidden, so this hides all but the hovered one. The hover is kept by
    // id, not by widget, and so carries over to the new row.
    updateButtons();
}

}  // namespace mirn
