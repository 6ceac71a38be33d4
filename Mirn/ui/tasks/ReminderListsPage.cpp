/*
 * Builds a page of reminder lists whose rows follow the calendars, the tasks and the preferences,
 * and floats one colour card over them. The constructor ties four change signals to rebuild, which
 * reads fresh rows, updates the row widgets in place or makes them again in batches, and ends in
 * placeCard. A tap on a state control or a dot goes back through the page, which writes to the
 * central state or the preferences; the row then changes when a signal brings the new data back.
 * openListID_ decides whether a card exists: placeCard deletes and remakes it from that id, while
 * a picture of the card plays the fades.
 */
#include "ui/tasks/ReminderListsPage.h"

#include "calendar/CalendarManager.h"
#include "model/MirnPreferencesManager.h"
#include "platform/RawEnum.h"
#include "state/MirnArch.h"
#include "ui/kit/CalendarFolderAccess.h"
#include "ui/kit/EmptyState.h"
#include "ui/kit/InkLabel.h"
#include "ui/kit/ListColourCard.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Tokens.h"
#include "ui/tasks/ReminderListStateControl.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace mirn {

namespace {

// Sets WindowText for labels and ButtonText for push buttons, so one helper serves both. The tone
// is resolved to a fixed colour for the widget at the time of the call, so the ink does not follow
// a later scheme change by itself.
void paintInk(QWidget* widget, Tone tone)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, MirnPalette::textForm(tone).in(widget));
    palette.setColor(QPalette::ButtonText, MirnPalette::textForm(tone).in(widget));
    widget->setPalette(palette);
}

// The round colour dot that opens the colour card.
class ListColourDotButton final : public QWidget {
public:
    ListColourDotButton(Tone tone, bool dimmed, std::function<void()> click, QWidget* parent)
        : QWidget(parent), tone_(tone), dimmed_(dimmed), click_(std::move(click))
    {
        // The button is larger than the dot it draws, to give the pointer more room. placeCard
        // relies on this size and on the centre at (11, 11) to find the dot.
        setFixedSize(22, 22);
        setCursor(Qt::PointingHandCursor);
    }
    // The page writes these two flags directly, raised in placeCard and lifted in hoverChanged,
    // and must call update() itself, as no setter does it.
    bool raised = false;
    bool lifted = false;
    void setTone(Tone tone)
    {
        if (tone_ != tone) {
            tone_ = tone;
            update();
        }
    }
    void setDimmed(bool dimmed)
    {
        if (dimmed_ != dimmed) {
            dimmed_ = dimmed;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Raised means the card is open for this list, lifted that its row is hovered. The radius
        // goes from 4 at rest to 4 * 1.34 = 5.36 with both, well inside the 11 pixels from centre
        // to edge.
        const double scale = raised ? (lifted ? 1.34 : 1.28) : (lifted ? 1.12 : 1.0);
        const double r = 4 * scale;
        painter.setPen(Qt::NoPen);
        painter.setBrush(tone_.in(this, dimmed_ ? 0.45 : 1.0));
        painter.drawEllipse(QPointF(11, 11), r, r);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Accepting ends the release here. Passed on, it would climb to the page's
        // mouseReleaseEvent, which closes the card that this click may just have opened.
        event->accept();
        click_();
    }

private:
    Tone tone_;
    bool dimmed_;
    std::function<void()> click_;
};

// One list row: hover fill, dot, title, open count and the state control, a rule under it.
class ReminderListRowWidget final : public QWidget {
public:
    ReminderListRowWidget(ReminderListsPage& page, const TasksListVisibility::ListRow& row, bool isLast, QWidget* parent)
        : QWidget(parent), page_(page), id_(row.id), title_(row.title), state_(row.state), isLast_(isLast)
    {
        // The page finds rows by this name in stateControl, colorDot, hoverChanged and placeCard,
        // so the prefix has to stay the same in all of them.
        setObjectName(QStringLiteral("listRow-") + row.id);
        setMinimumHeight(40);
        setAccessibleName(row.title);
        setAccessibleDescription(page.colorHint(row.id));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        dot = new ListColourDotButton(row.color, row.state == ReminderListState::off,
                                      [this] { page_.toggleColorCard(id_); }, this);
        dot->setObjectName(QStringLiteral("listDot-") + row.id);
        layout->addWidget(dot);
        titleLabel = new QLabel(row.title, this);
        titleLabel->setFont(MirnFont::sans(13));
        paintInk(titleLabel, row.state == ReminderListState::off ? MirnPalette::inkMuted : MirnPalette::ink);
        layout->addWidget(titleLabel, 1);
        // The count label is not kept in a member: rebuild compares open counts and makes the rows
        // again when one differs, so its text never changes in place.
        auto* count = new QLabel(QLocale().toString(row.openCount), this);
        count->setObjectName(QStringLiteral("listCount"));
        count->setFont(MirnFont::sans(12));
        paintInk(count, MirnPalette::inkMuted);
        layout->addWidget(count);
        // The row argument refers to an entry of the page's shownRows_, which rebuild replaces
        // while this widget lives on, so the callback holds its own copy of the id.
        const QString id = row.id;
        control = new ReminderListStateControl(row.state, [&page, id](ReminderListState state) { page.setState(state, id); }, this);
        layout->addWidget(control);
    }

    ListColourDotButton* dot = nullptr;
    QLabel* titleLabel = nullptr;
    ReminderListStateControl* control = nullptr;

    // The committed state of a row that stays: the control, the title's ink and the dot's dimming follow it.
    void setState(ReminderListState state)
    {
        // The control is told before the early return, because a committed state equal to the old
        // one can still settle a pending choice: a list that is off, tapped to work and back to
        // off, ends with off committed again.
        control->setState(state);
        if (state_ == state)
            return;
        state_ = state;
        paintInk(titleLabel, state == ReminderListState::off ? MirnPalette::inkMuted : MirnPalette::ink);
        dot->setDimmed(state == ReminderListState::off);
    }

    // The colour of a row that stays, and the hint that names it.
    void setColor(Tone color)
    {
        // The dot repaints only if the tone differs. The description is set regardless, since it
        // is read from the preferences and not from the tone.
        dot->setTone(color);
        setAccessibleDescription(page_.colorHint(id_));
    }

    ReminderListsPage& page() const { return page_; }
    const QString& id() const { return id_; }
    const QString& title() const { return title_; }
    ReminderListState state() const { return state_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The hovered id lives in the page, so the fill is right only if the page repaints the
        // rows when it changes; hoverChanged does so.
        if (page_.hoveredRowID() == id_)
            painter.fillRect(rect(), MirnPalette::gold.in(this, 0.055));
        if (!isLast_)
            painter.fillRect(QRectF(0, height() - 1, width(), 1), MirnPalette::rule.in(this));
    }
    void enterEvent(QEnterEvent* event) override
    {
        QWidget::enterEvent(event);
        page_.hoverChanged(true, id_);
    }
    void leaveEvent(QEvent* event) override
    {
        QWidget::leaveEvent(event);
        page_.hoverChanged(false, id_);
    }

private:
    ReminderListsPage& page_;
    QString id_;
    QString title_;
    ReminderListState state_;
    bool isLast_;
};

// Rows past the first screenfuls are made a batch a turn: two thousand lists made at once held the
// window most of a second.
constexpr std::size_t kRowsAtOnce = 60;
constexpr std::size_t kRowsPerTurn = 100;

// actionNames offers these strings and doAction compares against the same constants, so an offered
// name is also a recognised one.
const QString kChangeColorAction = QStringLiteral("Change color");
const QString kScheduleAction = QStringLiteral("Let Mirn schedule this list");
const QString kJustRemindersAction = QStringLiteral("Keep as just reminders");
const QString kTurnOffAction = QStringLiteral("Turn this list off");

// A list row is one accessible element: its title, its state as the value, the colour hint, and
// named actions for the colour card and the three states (its dot and control are not exposed).
class ReminderListRowAccessible final : public QAccessibleWidget {
public:
    explicit ReminderListRowAccessible(ReminderListRowWidget* row) : QAccessibleWidget(row, QAccessible::ListItem) {}

    // The value is the row's committed state, so a choice still pending in the control is not read
    // out until rebuild brings it to the row.
    QString text(QAccessible::Text kind) const override
    {
        const ReminderListRowWidget* r = row();
        switch (kind) {
        case QAccessible::Name: return r->title();
        case QAccessible::Value:
            switch (r->state()) {
            case ReminderListState::work: return QStringLiteral("Work");
            case ReminderListState::justReminders: return QStringLiteral("Just reminders");
            case ReminderListState::off: return QStringLiteral("Off");
            }
            return {};
        case QAccessible::Description:
        case QAccessible::Help: return r->page().colorHint(r->id());
        default: return QAccessibleWidget::text(kind);
        }
    }
    // These four overrides must agree that the row has no children; otherwise a search by index or
    // by screen position could still reach the dot or the control.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QStringList actionNames() const override { return {kChangeColorAction, kScheduleAction, kJustRemindersAction, kTurnOffAction}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& name) override
    {
        ReminderListRowWidget* r = row();
        ReminderListsPage* page = &r->page();
        // The page and the id are taken out of the row now, because the queued call may run after
        // the row is deleted. With the page as its context, the call is dropped if the page goes
        // first.
        const QString id = r->id();
        std::optional<ReminderListState> state;
        if (name == kScheduleAction)
            state = ReminderListState::work;
        else if (name == kJustRemindersAction)
            state = ReminderListState::justReminders;
        else if (name == kTurnOffAction)
            state = ReminderListState::off;
        else if (name != kChangeColorAction)
            return;
        // On the next turn: the change rebuilds the rows, this one included.
        QMetaObject::invokeMethod(page, [page, id, state] {
            // An empty state stands for the colour action, as unknown names have already returned.
            // It opens and does not toggle, so asking twice leaves the card open.
            if (state)
                page->setState(*state, id);
            else
                page->openColorCard(id);
        }, Qt::QueuedConnection);
    }

private:
    // The cast holds because reminderListRowAccessible makes this interface only for an object it
    // has found to be a row.
    ReminderListRowWidget* row() const { return static_cast<ReminderListRowWidget*>(widget()); }
};

// The card drawn over a clear background (its shadow margins stay see-through).
QPixmap clearPictureOf(QWidget* widget)
{
    const qreal ratio = widget->devicePixelRatioF();
    // The pixmap is sized in device pixels and then told its ratio: a 200 by 100 widget at ratio 2
    // gives 400 by 200 pixels that still draw as 200 by 100, so the picture is as sharp as the
    // card.
    QPixmap picture(widget->size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps the window background out of the picture, so
    // the transparent fill shows wherever the card paints nothing.
    widget->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

// A picture of the colour card that plays its coming or going, then removes itself.
class ListCardGhost final : public QWidget {
public:
    // The picture is taken while the ghost is constructed, so the card must already have its final
    // size and may be hidden or deleted straight afterwards. The anchor is in the card's own
    // coordinates, which match the ghost's because it takes the card's geometry.
    ListCardGhost(QWidget* card, QPointF anchor, bool entering, QWidget* parent)
        : QWidget(parent), picture_(clearPictureOf(card)), anchor_(anchor), entering_(entering), motion_(new MotionValue(0.0, this))
    {
        setObjectName(QStringLiteral("listCardGhost"));
        // Clicks pass through to what lies beneath, so a card fading out does not block the rows.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(card->geometry());
        connect(motion_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
        // The signal comes from motion_, a child of this widget, so the ghost hides at once and
        // leaves its deletion to the event loop instead of destroying the sender during its own
        // signal.
        connect(motion_, &MotionValue::finished, this, [this] {
            hide();
            deleteLater();
        });
        show();
        raise();
    }
    // Runs from 0 to 1; `scaled` adds the scale from 0.92 to the fade.
    void play(const Animation& animation, bool scaled, std::function<void()> done = {})
    {
        scaled_ = scaled;
        // Connected after the constructor's handler, so the ghost is hidden before done runs. The
        // ghost is the context object: deleting it early also drops done.
        if (done)
            connect(motion_, &MotionValue::finished, this, std::move(done));
        motion_->animateTo(1.0, animation);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Clamped so that a value outside 0 to 1 cannot give an opacity out of range or scale the
        // picture past its full size.
        const double t = std::clamp(motion_->value(), 0.0, 1.0);
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(entering_ ? t : 1.0 - t);
        if (scaled_) {
            const double scale = 0.92 + 0.08 * t;
            // Moving to the anchor, scaling and moving back keeps the anchor point still: at t =
            // 0.5 the scale is 0.96 and the card grows out of that corner.
            painter.translate(anchor_);
            painter.scale(scale, scale);
            painter.translate(-anchor_);
        }
        painter.drawPixmap(QPointF(0, 0), picture_);
    }

private:
    QPixmap picture_;
    QPointF anchor_;
    bool entering_;
    bool scaled_ = false;
    MotionValue* motion_;
};

// The class name cannot tell a row apart, because the row class has no Q_OBJECT and reports
// QWidget's name; the dynamic_cast does it instead. Returning null lets Qt go on to its other
// factories.
QAccessibleInterface* reminderListRowAccessible(const QString&, QObject* object)
{
    if (auto* row = dynamic_cast<ReminderListRowWidget*>(object))
        return new ReminderListRowAccessible(row);
    return nullptr;
}

}  // namespace

ReminderListsPage::ReminderListsPage(MirnArch& arch, MirnPreferencesManager& preferences, Chrome chrome, bool showsDoneButton,
                                     std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), arch_(arch), preferences_(preferences), chrome_(chrome), showsDoneButton_(showsDoneButton),
      dismiss_(std::move(dismiss))
{
    setObjectName(QStringLiteral("reminderListsPage"));
    // A static local is initialised once per process, so opening further pages does not install
    // the factory again.
    static const bool accessibleRows = [] {
        QAccessible::installFactory(&reminderListRowAccessible);
        return true;
    }();
    Q_UNUSED(accessibleRows);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The header, and with it the Done button, belongs to the sheet alone; in the settings panel
    // showsDoneButton_ has no effect.
    if (chrome_ == Chrome::sheet) {
        auto* header = new QWidget(this);
        auto* headerLayout = new QHBoxLayout(header);
        headerLayout->setContentsMargins(24, 20, 24, 16);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto* title = new InkLabel(QStringLiteral("Lists"), MirnPalette::ink, MirnFont::serif(24), header);
        texts->addWidget(title);
        auto* explanation = new InkLabel(QStringLiteral("Work lists are planned into your week. A Just reminders list shows as a "
                                                        "mark on its day and is never scheduled. An Off list Mirn leaves alone."),
                                         MirnPalette::inkMuted, MirnFont::sans(11), header);
        explanation->setWordWrap(true);
        texts->addWidget(explanation);
        headerLayout->addLayout(texts, 1);
        if (showsDoneButton_) {
            auto* done = new QPushButton(QStringLiteral("Done"), header);
            done->setObjectName(QStringLiteral("listsDoneButton"));
            done->setFlat(true);
            done->setFont(MirnFont::sans(13));
            paintInk(done, MirnPalette::gold);
            // dismiss_ is optional and empty by default, and calling an empty std::function
            // throws, hence the test.
            connect(done, &QPushButton::clicked, this, [this] {
                if (dismiss_)
                    dismiss_();
            });
            headerLayout->addWidget(done, 0, Qt::AlignTop);
        }
        layout->addWidget(header);
        layout->addWidget(new MirnSheetRule(this));
    }
    // The notice is made whether or not access is granted; rebuild shows or hides it, so a change
    // of authorization needs no new widgets.
    notice_ = new QWidget(this);
    auto* noticeLayout = new QVBoxLayout(notice_);
    noticeLayout->setContentsMargins(24, 0, 24, 16);
    auto* noticeTitle = new QLabel(QStringLiteral("Task list access is off."), notice_);
    noticeTitle->setFont(MirnFont::sans(13, QFont::Medium));
    noticeLayout->addWidget(noticeTitle);
    auto* noticeText = new QLabel(QStringLiteral("Mirn can still show your schedule, but it cannot read your task lists."), notice_);
    noticeText->setWordWrap(true);
    noticeText->setFont(MirnFont::sans(12));
    noticeLayout->addWidget(noticeText);
    auto* open = new QPushButton(QStringLiteral("Open the task lists folder"), notice_);
    open->setFlat(true);
    // The folder is looked up at the click and not here, so the button follows the store's path as
    // it is then.
    connect(open, &QPushButton::clicked, this, [this] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(
            CalendarFolderAccess::nearestExistingFolder(arch_.calendarManager().store().rootPath())));
    });
    noticeLayout->addWidget(open, 0, Qt::AlignLeft);
    layout->addWidget(notice_);

    auto* rowsHost = new QWidget(this);
    rowsLayout_ = new QVBoxLayout(rowsHost);
    rowsLayout_->setContentsMargins(24, 0, 24, chrome_ == Chrome::sheet ? 16 : 0);
    rowsLayout_->setSpacing(0);
    layout->addWidget(rowsHost);
    emptyText_ = new QLabel(this);
    emptyText_->setObjectName(QStringLiteral("listsEmptyText"));
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyText_->setFont(MirnFont::sans(13));
    emptyText_->setContentsMargins(0, 40, 0, 40);
    layout->addWidget(emptyText_);
    layout->addStretch(1);

    CalendarManager& calendars = arch_.calendarManager();
    connect(&calendars, &CalendarManager::userListsChanged, this, &ReminderListsPage::rebuild);
    connect(&calendars, &CalendarManager::isRemindersAuthorizedChanged, this, &ReminderListsPage::rebuild);
    connect(&arch_, &MirnArch::unifiedTasksChanged, this, &ReminderListsPage::rebuild);
    connect(&preferences_, &MirnPreferencesManager::preferencesChanged, this, &ReminderListsPage::rebuild);
    // The first fill comes last because rebuild uses notice_, rowsLayout_ and emptyText_ without
    // testing them.
    rebuild();
}

ReminderListsPage::~ReminderListsPage() = default;

// Worked out anew on each call and not cached, so rebuild can compare the result with shownRows_,
// the copy that the widgets were made from.
std::vector<TasksListVisibility::ListRow> ReminderListsPage::rows() const
{
    const UserPreferences prefs = preferences_.preferences();
    const auto options = TasksListVisibility::sortedOptions(arch_.calendarManager().userLists(), prefs.listColorOverrides);
    return TasksListVisibility::makeRows(options, TasksListVisibility::openCounts(arch_.unifiedTasks()),
                                         prefs.justReminderListIDs, prefs.hiddenTasksPageListIDs);
}

void ReminderListsPage::rebuild()
{
    const std::vector<TasksListVisibility::ListRow> fresh = rows();
    const bool authorized = arch_.calendarManager().isRemindersAuthorized();
    notice_->setVisible(!authorized);
    // Rows whose list set is unchanged keep their widgets, so a control keeps its pending choice; a
    // colour picked for one list repaints the dots whose colour moved, not a thousand rows made anew.
    bool sameLists = fresh.size() == shownRows_.size();
    // Compared position by position, so a new order counts as a change. State and colour are left
    // out on purpose: they are the two things a living row can take over.
    for (std::size_t i = 0; sameLists && i < fresh.size(); ++i)
        sameLists = fresh[i].id == shownRows_[i].id && fresh[i].title == shownRows_[i].title
            && fresh[i].openCount == shownRows_[i].openCount;
    if (sameLists) {
        // Runs over the widgets made so far, which may be fewer than the lists while batches are
        // still due. The later rows are made from shownRows_, so storing the fresh data below
        // brings them up to date too.
        for (std::size_t i = 0; i < rowWidgets_.size(); ++i) {
            auto* row = static_cast<ReminderListRowWidget*>(rowWidgets_[i]);
            row->setState(fresh[i].state);
            row->setColor(fresh[i].color);
        }
        shownRows_ = fresh;
    } else {
        // Deleting a batch deletes its rows, which are its children, so rowWidgets_ then holds
        // dead pointers and has to be cleared before anything walks it.
        for (QWidget* batch : rowBatches_)
            delete batch;
        rowBatches_.clear();
        rowWidgets_.clear();
        // Must come before makeRows, which reads its rows from shownRows_.
        shownRows_ = fresh;
        makeRows(kRowsAtOnce);
        // Lays the page out now, so that the new rows have positions when placeCard maps the dot's
        // place further down.
        layout()->activate();
        // Forgets the open card if its list is gone. The test is against the data and not the
        // widgets, as the row may merely wait for a later batch.
        if (openListID_ && std::none_of(fresh.begin(), fresh.end(), [&](const auto& r) { return r.id == *openListID_; }))
            openListID_.reset();
    }
    emptyText_->setVisible(fresh.empty());
    emptyText_->setText(authorized ? QStringLiteral("No task lists yet.")
                                   : QStringLiteral("Mirn will list them here once it can read your task lists."));
    paintInk(emptyText_, MirnPalette::inkSecondary);
    // Called on both paths: the card holds the title, colours and taken swatches it was made with,
    // so it is made again from the new data.
    placeCard();
}

void ReminderListsPage::makeRows(std::size_t count)
{
    // With 250 lists the successive calls stop at 60, 160 and 250; the minimum keeps the last
    // batch from running past the end.
    const std::size_t upTo = std::min(shownRows_.size(), rowWidgets_.size() + count);
    if (rowWidgets_.size() < upTo) {
        // A batch is laid out once, hidden, and shown whole: a row shown on its own lays out every row
        // before it again.
        auto* batch = new QWidget(rowsLayout_->parentWidget());
        auto* batchLayout = new QVBoxLayout(batch);
        batchLayout->setContentsMargins(0, 0, 0, 0);
        batchLayout->setSpacing(0);
        for (std::size_t i = rowWidgets_.size(); i < upTo; ++i) {
            // The last row is judged against the whole list and not the batch, so the row that
            // ends a batch still draws its rule.
            auto* widget = new ReminderListRowWidget(*this, shownRows_[i], i + 1 == shownRows_.size(), batch);
            batchLayout->addWidget(widget);
            rowWidgets_.push_back(widget);
        }
        rowsLayout_->addWidget(batch);
        batch->show();
        rowBatches_.push_back(batch);
    }
    // The flag keeps a single timer in flight. A rebuild during the wait makes its first rows and
    // lets the waiting turn carry on from there, instead of starting a second chain.
    if (rowWidgets_.size() < shownRows_.size() && !moreRowsPending_) {
        moreRowsPending_ = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before makeRows, which could not otherwise schedule the turn after this one.
            moreRowsPending_ = false;
            makeRows(kRowsPerTurn);
            if (openListID_ && !card_)
                placeCard();  // its row may have come only now
        });
    }
}

void ReminderListsPage::setState(ReminderListState state, const QString& listID)
{
    // No row is touched here; the row takes the committed state when rebuild next runs.
    arch_.applyReminderListChange(state, listID);
}

void ReminderListsPage::hoverChanged(bool inside, const QString& listID)
{
    // A leave counts only for the row still recorded as hovered. If the pointer enters B before
    // A's leave arrives, the late leave finds B recorded and changes nothing.
    if (inside)
        hoveredRowID_ = listID;
    else if (hoveredRowID_ == listID)
        hoveredRowID_.reset();
    for (QWidget* widget : rowWidgets_) {
        auto* row = static_cast<ReminderListRowWidget*>(widget);
        row->dot->lifted = hoveredRowID_ && row->objectName() == QStringLiteral("listRow-") + *hoveredRowID_;
        row->update();
        row->dot->update();
    }
}

void ReminderListsPage::toggleColorCard(const QString& listID)
{
    if (openListID_ == listID)
        closeColorCard();
    else
        openColorCard(listID);
}

void ReminderListsPage::openColorCard(const QString& listID)
{
    // The order matters when the card moves: cardLeaves pictures the old card before placeCard
    // deletes it, and cardEnters needs the new one. Opening the list that is already open only
    // places the card again, without animation.
    const bool moves = openListID_ != listID;
    if (moves)
        cardLeaves();
    openListID_ = listID;
    placeCard();
    if (moves)
        cardEnters();
}

void ReminderListsPage::closeColorCard()
{
    if (!openListID_)
        return;
    // The leaving picture is taken first; once the id is cleared, placeCard deletes the card and
    // lowers its dot.
    cardLeaves();
    openListID_.reset();
    placeCard();
}

void ReminderListsPage::cardEnters()
{
    // There is no card yet if the list's row waits for a later batch. The timer in makeRows then
    // places the card, and it appears without an entrance.
    if (!card_ || !MirnMotion::animationsEnabled())
        return;
    const bool reduce = MirnMotion::reduceMotion();
    const QRectF inner = card_->cardRect();
    // A card above its dot grows from its lower left corner, one below from its upper left. The
    // ghost takes its picture here, before the card is hidden on the next line.
    auto* ghost = new ListCardGhost(card_, cardAbove_ ? inner.bottomLeft() : inner.topLeft(), true, this);
    card_->hide();
    cardEntering_ = ghost;
    QPointer<ReminderListsPage> self(this);
    ghost->play(Animation::timed(TimedCurve::Ease::easeOut, reduce ? 0.12 : 0.16), !reduce, [self] {
        if (!self)
            return;
        // Reset first, so that a later placeCard shows its card at once. The card shown next is
        // whichever is current, since a rebuild during the entrance may have replaced the one that
        // was pictured.
        self->cardEntering_ = nullptr;
        if (self->card_)
            self->card_->show();
    });
}

void ReminderListsPage::cardLeaves()
{
    // A card closed while it is still coming in just goes.
    delete cardEntering_.data();
    // During an entrance the real card is hidden, so this test also keeps a half-arrived card from
    // playing a departure.
    if (!card_ || !card_->isVisible() || !MirnMotion::animationsEnabled())
        return;
    auto* ghost = new ListCardGhost(card_, QPointF(), false, this);
    ghost->play(MirnMotion::quick(), false);
}

void ReminderListsPage::clearColorOverride(const QString& listID)
{
    // The preferences are copied, changed and written back whole. Without an override for the
    // list, erase does nothing.
    UserPreferences prefs = preferences_.preferences();
    prefs.listColorOverrides.erase(listID);
    preferences_.setPreferences(prefs);
}

QString ReminderListsPage::colorHint(const QString& listID) const
{
    const auto& overrides = preferences_.preferences().listColorOverrides;
    // A stored value that names no known swatch falls through to the same answer as no override.
    if (const auto entry = overrides.find(listID); entry != overrides.end()) {
        if (const auto swatch = fromRaw<MirnListSwatch>(entry->second))
            return QStringLiteral("Colored ") + toRaw(*swatch);
    }
    return QStringLiteral("Using the list's own color");
}

// Gives null for an unknown list and also for one whose row has not been made yet, so callers have
// to test the result.
ReminderListStateControl* ReminderListsPage::stateControl(const QString& listID) const
{
    for (QWidget* widget : rowWidgets_) {
        if (widget->objectName() == QStringLiteral("listRow-") + listID)
            return static_cast<ReminderListRowWidget*>(widget)->control;
    }
    return nullptr;
}

// Null here is how placeCard learns that the row is still to come.
QWidget* ReminderListsPage::colorDot(const QString& listID) const
{
    for (QWidget* widget : rowWidgets_) {
        if (widget->objectName() == QStringLiteral("listRow-") + listID)
            return static_cast<ReminderListRowWidget*>(widget)->dot;
    }
    return nullptr;
}

std::pair<double, bool> ReminderListsPage::cardTop(const QRectF& dot, double pageHeight)
{
    // The card is taken as 44 high, with a gap of 8 to the dot and to the page edge. On a page of
    // 400, a dot from 92 to 100 leaves 292 below, so the top is 108; a dot from 362 to 370 leaves
    // 22, so the card goes above, at 362 - 52 = 310.
    const double below = pageHeight - dot.bottom() - 8;
    const bool above = below < 44;
    double top = above ? dot.top() - 8 - 44 : dot.bottom() + 8;
    const double maxTop = pageHeight - 44 - 8;
    // The top is held between 8 and maxTop. On a page of 50, maxTop is -2 and no position fits, so
    // the upper margin wins and the top is 8.
    if (maxTop >= 8)
        top = top <= 8 ? 8 : std::min(top, maxTop);
    else
        top = 8;
    return {top, above};
}

void ReminderListsPage::placeCard()
{
    // The card is always made anew and never adjusted, so this can be called at any time to bring
    // it in line with openListID_ and the current data.
    delete card_;
    card_ = nullptr;
    // Done before the early returns, so that the dot of a card just closed goes back to its
    // resting size.
    for (QWidget* widget : rowWidgets_) {
        auto* row = static_cast<ReminderListRowWidget*>(widget);
        row->dot->raised = openListID_ && row->objectName() == QStringLiteral("listRow-") + *openListID_;
        row->dot->update();
    }
    if (!openListID_)
        return;
    const auto row = std::find_if(shownRows_.begin(), shownRows_.end(), [&](const auto& r) { return r.id == *openListID_; });
    QWidget* dot = colorDot(*openListID_);
    if (row == shownRows_.end() || !dot)
        return;
    const QString id = row->id;
    // The row's colour may be an override, so the list's own tone is looked up among the user
    // lists; the row's colour remains only if the list is not found there.
    Tone reminders = row->color;
    for (const platform::StoreCalendar& list : arch_.calendarManager().userLists()) {
        if (list.calendarIdentifier == id)
            reminders = TasksListVisibility::remindersTone(list);
    }
    std::optional<MirnListSwatch> active;
    const auto& overrides = preferences_.preferences().listColorOverrides;
    if (const auto entry = overrides.find(id); entry != overrides.end())
        active = fromRaw<MirnListSwatch>(entry->second);
    // Built from shownRows_ and not the widgets, so lists whose rows are not made yet are counted
    // as well.
    std::map<QString, Tone> colors;
    for (const auto& r : shownRows_)
        colors[r.id] = r.color;
    const bool dark = isDark(this);
    card_ = new ListColourCard(row->title, reminders, active, TasksListVisibility::takenSwatches(colors, id, dark), this);
    card_->setObjectName(QStringLiteral("listColourCard"));
    connect(card_, &ListColourCard::picked, this, [this, id](MirnListSwatch swatch) { preferences_.setListSwatch(swatch, id); });
    connect(card_, &ListColourCard::clearedToReminders, this, [this, id] { clearColorOverride(id); });
    // Queued because closing deletes the card, which is still emitting this signal.
    connect(card_, &ListColourCard::closeRequested, this, [this] { QMetaObject::invokeMethod(this, [this] { closeColorCard(); }, Qt::QueuedConnection); });
    // The dot at rest, in page coordinates: centre 11 less radius 4 gives 7, and the diameter is
    // 8. The enlarged size is ignored, so hovering does not shift the card.
    const QRectF dotRect(dot->mapTo(this, QPoint(7, 7)), QSizeF(8, 8));
    const auto [top, above] = cardTop(dotRect, height());
    cardAbove_ = above;
    const QSize size = card_->sizeHint();
    const QRectF inner = card_->cardRect();
    // The widget is larger than the visible card by its shadow margins, so the inner offset is
    // taken off: with an inner left of 10 the widget sits at 14 and the card's edge at 24, in line
    // with the rows.
    card_->setGeometry(static_cast<int>(24 - inner.left()), static_cast<int>(top - inner.top()), size.width(), size.height());
    // While the card's entrance plays, its picture stands in for it.
    card_->setVisible(!cardEntering_);
    // Raised above the rows, and a running entrance above the card in turn.
    card_->raise();
    if (cardEntering_)
        cardEntering_->raise();
}

void ReminderListsPage::mouseReleaseEvent(QMouseEvent* event)
{
    // Reached by releases that no child accepted, so a click beside the card or on a row's plain
    // area closes it.
    closeColorCard();
    QWidget::mouseReleaseEvent(event);
}

void ReminderListsPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), (chrome_ == Chrome::sheet ? MirnPalette::sheetSurface : MirnPalette::paper).in(this));
}

void ReminderListsPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (openListID_) {
        // Clears the id directly instead of calling closeColorCard, as a page out of sight has no
        // departure to play; the card does not come back when the page is shown again.
        openListID_.reset();
        placeCard();
    }
}

void ReminderListsPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The rows take their inks when they are made: a scheme change makes them again.
    if (event->type() == QEvent::PaletteChange && !rowWidgets_.empty()) {
        // With the record emptied, the sizes differ in rebuild as soon as there is a list, which
        // forces new rows where the old ones would otherwise be kept.
        shownRows_.clear();
        // Queued so that the rows are deleted after the palette change has been delivered and not
        // during it. If two changes come in one turn, the first rebuild makes the rows and the
        // second only refreshes them.
        QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
    }
}

void ReminderListsPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The card's place depends on the page height through cardTop, and the height can also change
    // as row batches arrive.
    if (openListID_)
        placeCard();
}

}  // namespace mirn
