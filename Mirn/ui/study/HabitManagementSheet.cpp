/*
 * Fills the practice panel with a single column that is thrown away and built again at each change
 * of state. editingHabit_, showingNewForm_ and showingArchived_ hold that state: showNewForm(),
 * edit(), back() and setShowingArchived() change it and call rebuild(), which chooses the form,
 * the list or the empty state from it. Store signals rebuild too, but not while a form is open. A
 * form answers through finish(), which puts the save, and then the change of view or the closing
 * of the panel, on later turns of the event loop, so that the form can return from its own handler
 * first.
 */
#include "ui/study/HabitManagementSheet.h"

#include "practices/HabitStore.h"
#include "state/MirnArch.h"
#include "ui/kit/InkLabel.h"
#include "ui/kit/Masthead.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/kit/Tokens.h"
#include "ui/study/InkTextButton.h"
#include "ui/study/PracticeEditForm.h"
#include "ui/study/PracticeLedgerText.h"
#include "ui/study/StudyGlyphs.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace mirn {

namespace {

// A practice in the list: its name and areas; the whole row is one button.
class PracticeListRow final : public QWidget {
public:
    PracticeListRow(const Habit& practice, std::function<void()> onClick, QWidget* parent)
        : QWidget(parent), onClick_(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Edit this practice"));
        setAccessibleName(practice.name);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 12, 24, 12);
        column->setSpacing(3);
        column->addWidget(new InkLabel(practice.name, MirnPalette::ink, MirnFont::serif(17), this));
        column->addWidget(new InkLabel(practiceDomainLine(practice, QStringLiteral(", ")), MirnPalette::inkMuted, MirnFont::sans(11), this));
    }

protected:
    // Acts on release, and only while the pointer is still over the row, so a press dragged off it
    // does nothing. The click leads to edit() and rebuild(), which retires this very row; it
    // outlives the call because rebuild() uses deleteLater().
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onClick_();
    }

private:
    std::function<void()> onClick_;
};

// Only a count of 1 takes the singular: 0 gives "0 sessions kept", 1 gives "1 session kept".
QString sessionsKeptText(std::size_t count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" session kept") : QStringLiteral(" sessions kept"));
}

}  // namespace

// When a practice to edit is given, the form opens on it whatever startsNew says, since rebuild()
// hands editingHabit_ to the form.
HabitManagementSheet::HabitManagementSheet(HabitStore& store, MirnArch& arch, platform::Clock& clock, bool startsNew,
                                           std::optional<Habit> editingHabit, QWidget* parent)
    : QWidget(parent), store_(store), arch_(arch), clock_(clock), editingHabit_(std::move(editingHabit)), showingNewForm_(startsNew)
{
    setObjectName(QStringLiteral("habitManagementSheet"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // An open form holds back the rebuild, which would replace it and lose what was typed. The
    // change is not missed: leaving the form rebuilds, and the list is then read from the store
    // afresh.
    connect(&store_, &HabitStore::habitsChanged, this, [this] {
        if (!form_)
            rebuild();
    });
    // restore() does not rebuild by itself, so the list relies on these two signals to show a
    // practice moving between the groups.
    connect(&store_, &HabitStore::archivedHabitsChanged, this, [this] {
        if (!form_)
            rebuild();
    });
    rebuild();
}

void HabitManagementSheet::showNewForm()
{
    showingNewForm_ = true;
    rebuild();
}

// Keeps a copy, so the form works on the practice as it was at the click and later store changes
// don't reach it.
void HabitManagementSheet::edit(const Habit& practice)
{
    editingHabit_ = practice;
    rebuild();
}

// Leaves the form without going through finish(), so nothing is saved here. Both flags are cleared
// because either one alone would bring a form up again.
void HabitManagementSheet::back()
{
    editingHabit_.reset();
    showingNewForm_ = false;
    rebuild();
}

// The choice survives later rebuilds, so the group is still open after a visit to a form.
void HabitManagementSheet::setShowingArchived(bool showing)
{
    showingArchived_ = showing;
    rebuild();
}

// Saves a copy that differs only in isArchived, so the id and the practice log go back as they
// were. A refused save shows the toast and leaves the row in place.
void HabitManagementSheet::restore(const Habit& practice)
{
    Habit restored = practice;
    restored.isArchived = false;
    if (!store_.save(restored))
        arch_.showWriteFailureToast(QString::fromLatin1(MirnArch::kPracticeWriteFailureMessage), false);
}

// Takes the form's answer: an empty one just closes the form, an edited practice is saved and
// leads back to the list, and a new one is saved and closes the whole panel.
void HabitManagementSheet::finish(const std::optional<Habit>& practice)
{
    if (practice) {
        // The form closes at once; the save and the new plan follow on the next turn of the loop.
        QPointer<MirnArch> arch(&arch_);
        HabitStore* store = &store_;
        // A copy, because the reference belongs to the form's callback and is gone by the time the
        // timer fires.
        const Habit saved = *practice;
        // The store is the timer's context, not this sheet: after an addition the panel is
        // dismissed, and the save must go through even if the sheet is destroyed first. For the
        // same reason the lambda captures no `this`.
        QTimer::singleShot(0, store, [store, arch, saved] {
            // The form is gone: a save its file refuses is told at the corner, as the other writes are.
            const bool written = store->save(saved);
            // Checked after the save, so the practice is written even when there is no one left to
            // tell.
            if (!arch)
                return;
            // The plan is made again only from a practice that was really written.
            if (written)
                arch->forceRegenerateSchedule();
            else
                arch->showWriteFailureToast(QString::fromLatin1(MirnArch::kPracticeWriteFailureMessage), false);
        });
    }
    // Must be worked out before editingHabit_ is reset below; afterwards an edit would look like
    // an addition.
    const bool added = practice && !editingHabit_;
    if (editingHabit_)
        editingHabit_.reset();
    else
        showingNewForm_ = false;
    // A practice added is the errand done: the panel goes, once the press has returned.
    if (added) {
        // The dismiss function is fetched now and called on the next turn. With the sheet as
        // context, nothing is called if it has gone by then.
        QTimer::singleShot(0, this, [dismiss = panelDismiss(this)] { dismiss(); });
        return;
    }
    // The form is still on the stack of this call; swap it out once the press has returned.
    QPointer<HabitManagementSheet> self(this);
    // Queued after the save, so the new list already reads the saved practice. Until it runs form_
    // stays set, and the store's signals cause no rebuild of their own.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->rebuild();
    });
}

QWidget* HabitManagementSheet::makeHeader()
{
    auto* header = new QWidget(this);
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(24, 16, 24, 12);
    // The same test as in rebuild(); the two must agree, or a form would appear without its back
    // button.
    const bool formShown = editingHabit_.has_value() || showingNewForm_;
    const QColor muted = MirnPalette::inkMuted.in(this);
    if (formShown) {
        auto* backButton = new MastheadGlyphButton(StudyGlyphs::icon(StudyGlyphs::Glyph::chevronLeft, muted, 13), QStringLiteral("Back"), header);
        backButton->setObjectName(QStringLiteral("practicesBack"));
        backButton->setFixedSize(26, 26);
        connect(backButton, &QAbstractButton::clicked, this, &HabitManagementSheet::back);
        line->addWidget(backButton);
    } else {
        auto* title = new InkLabel(QStringLiteral("Practices"), MirnPalette::ink, MirnFont::serif(20, QFont::Medium), header);
        title->setObjectName(QStringLiteral("practicesTitle"));
        line->addWidget(title);
    }
    line->addStretch(1);
    if (!formShown) {
        auto* add = new MastheadGlyphButton(StudyGlyphs::icon(StudyGlyphs::Glyph::plus, muted, 13), QStringLiteral("Add practice"), header);
        add->setObjectName(QStringLiteral("practicesAdd"));
        add->setFixedSize(26, 26);
        connect(add, &QAbstractButton::clicked, this, &HabitManagementSheet::showNewForm);
        line->addWidget(add);
    }
    auto* close = new MastheadGlyphButton(StudyGlyphs::icon(StudyGlyphs::Glyph::xmark, muted, 12), QStringLiteral("Close"), header);
    close->setObjectName(QStringLiteral("practicesClose"));
    close->setFixedSize(26, 26);
    // Looked up at the click and not here, because the first header is made inside the
    // constructor, before a caller can have placed the finished sheet in a panel.
    connect(close, &QAbstractButton::clicked, this, [this] { panelDismiss(this)(); });
    line->addWidget(close);
    return header;
}

QWidget* HabitManagementSheet::makeList()
{
    auto* list = new QWidget(this);
    list->setObjectName(QStringLiteral("practicesList"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(0);
    for (const Habit& practice : store_.habits()) {
        // Each row captures its own copy of the practice, so it doesn't depend on the store's list
        // staying unchanged until the click.
        auto* row = new PracticeListRow(practice, [this, practice] { edit(practice); }, list);
        row->setObjectName(QStringLiteral("practiceListRow#") + practice.id.toString(QUuid::WithoutBraces).toUpper());
        column->addWidget(row);
    }
    return list;
}

// Stands in for the list when there are no active practices; the archived group can still follow
// below it.
QWidget* HabitManagementSheet::makeEmptyState()
{
    auto* empty = new QWidget(this);
    empty->setObjectName(QStringLiteral("practicesEmpty"));
    auto* column = new QVBoxLayout(empty);
    column->setContentsMargins(24, 24, 24, 0);
    column->setSpacing(10);
    column->addWidget(new InkLabel(QStringLiteral("No practices yet."), MirnPalette::inkSecondary, MirnFont::serif(13, QFont::Normal, true), empty),
                      0, Qt::AlignHCenter);
    auto* add = new InkTextButton(QStringLiteral("Add a practice"), MirnPalette::gold, MirnFont::sans(12, QFont::Medium), empty);
    add->setObjectName(QStringLiteral("practicesEmptyAdd"));
    connect(add, &QPushButton::clicked, this, &HabitManagementSheet::showNewForm);
    column->addWidget(add, 0, Qt::AlignHCenter);
    return empty;
}

// The heading always carries the count, while the rows are built only when the group is open.
// rebuild() calls this only when something is archived.
QWidget* HabitManagementSheet::makeArchivedGroup()
{
    auto* group = new QWidget(this);
    group->setObjectName(QStringLiteral("practicesArchived"));
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(24, 18, 24, 0);
    column->setSpacing(0);
    const auto& archived = store_.archivedHabits();
    auto* disclosure = new InkTextButton((showingArchived_ ? QStringLiteral("\u25BE ") : QStringLiteral("\u25B8 ")) + QStringLiteral("Archived (")
                                             + QString::number(archived.size()) + QLatin1Char(')'),
                                         MirnPalette::inkSecondary, MirnFont::sans(12, QFont::Medium), group);
    disclosure->setObjectName(QStringLiteral("practicesArchivedToggle"));
    connect(disclosure, &QPushButton::clicked, this, [this] { setShowingArchived(!showingArchived_); });
    column->addWidget(disclosure, 0, Qt::AlignLeft);
    if (showingArchived_) {
        column->addSpacing(6);
        for (const Habit& practice : archived) {
            auto* row = new QWidget(group);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 8, 0, 8);
            line->setSpacing(10);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(new InkLabel(practice.name, MirnPalette::inkSecondary, MirnFont::sans(13, QFont::Medium), row));
            texts->addWidget(new InkLabel(sessionsKeptText(practice.practiceLog.size()), MirnPalette::inkMuted, MirnFont::sans(11), row));
            line->addLayout(texts);
            line->addStretch(1);
            auto* restoreButton = new InkTextButton(QStringLiteral("Restore"), MirnPalette::gold, MirnFont::sans(12, QFont::Medium), row);
            restoreButton->setObjectName(QStringLiteral("practiceRestore#") + practice.id.toString(QUuid::WithoutBraces).toUpper());
            // Captured by copy: restore() saves to the store while the practice is in use, so a
            // reference into the archived list could be invalidated midway.
            connect(restoreButton, &QPushButton::clicked, this, [this, practice] { restore(practice); });
            line->addWidget(restoreButton);
            column->addWidget(row);
        }
    }
    return group;
}

// Replaces header and content together, so both always show the same state.
void HabitManagementSheet::rebuild()
{
    // Cleared first, since the old form is retired just below and the pointer would dangle. It
    // stays null on the list, which is what lets store signals rebuild.
    form_ = nullptr;
    while (QLayoutItem* item = column_->takeAt(0)) {
        // Deferred, because a rebuild often runs inside a click handler of one of these widgets,
        // such as the back button. takeAt() hands over only the layout item, which is deleted
        // separately.
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    QWidget* header = makeHeader();
    column_->addWidget(header);
    auto* content = new QWidget(this);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    if (editingHabit_ || showingNewForm_) {
        auto* holder = new QWidget(content);
        auto* padded = new QVBoxLayout(holder);
        padded->setContentsMargins(24, 6, 24, 0);
        QPointer<HabitManagementSheet> self(this);
        // An empty editingHabit_ makes this the form for a new practice.
        form_ = new PracticeEditForm(arch_, clock_, editingHabit_, QString(),
                                     [self](std::optional<Habit> practice) {
                                         if (self)
                                             self->finish(practice);
                                     },
                                     holder);
        padded->addWidget(form_);
        body->addWidget(holder);
    } else {
        body->addWidget(store_.habits().empty() ? makeEmptyState() : makeList());
        if (!store_.archivedHabits().empty())
            body->addWidget(makeArchivedGroup());
    }
    body->addSpacing(12);
    column_->addWidget(content);
    content_ = content;
    // Shown now rather than on the layout's next turn, so the panel measures the new content at once.
    header->show();
    content->show();
}

}  // namespace mirn
