/*
 * Lays out the widgets around one PracticeFormState and keeps them in step with it. A press or
 * keystroke changes the state first, and refresh() then pushes the derived values into the
 * widgets, so no widget holds an answer of its own. Typing also starts two single-shot timers, one
 * that applies an icon suggestion and one that asks the classifier for an area. The classifier
 * answers through a callback, which a generation counter matches to the name it was asked about.
 * Saving and archiving both end in onDone_.
 */
#include "ui/study/PracticeEditForm.h"

#include "platform/Clock.h"
#include "reading/BackgroundTaskClassifier.h"
#include "state/MirnArch.h"
#include "ui/kit/InkLabel.h"
#include "ui/kit/Tokens.h"
#include "ui/study/InkTextButton.h"
#include "ui/study/PracticeEmblem.h"
#include "ui/study/PracticeGoalRows.h"
#include "ui/study/PracticeOptionRow.h"
#include "ui/study/StudyRule.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace mirn {

namespace {

// Also the index key of domainRows_: the constructor adds the rows in this order and refresh()
// compares row i with entry i, so row 2 is craft. The button's accessible description says "six
// areas" in words and has to follow any change of length.
constexpr PracticeDomain kDomainOrder[] = {PracticeDomain::attention, PracticeDomain::knowledge, PracticeDomain::craft,
                                           PracticeDomain::expression, PracticeDomain::body, PracticeDomain::world};

}  // namespace

// The state is built before the body runs, because the body already reads it for the emblem, the
// name and the choice of buttons. When a habit is given, its own name wins and initialName is not
// used.
PracticeEditForm::PracticeEditForm(MirnArch& arch, platform::Clock& clock, const std::optional<Habit>& habit, const QString& initialName,
                                   std::function<void(std::optional<Habit>)> onDone, QWidget* parent)
    : QWidget(parent), arch_(arch), clock_(clock), onDone_(std::move(onDone)), state_(PracticeFormState::initial(habit, initialName))
{
    setObjectName(QStringLiteral("practiceEditForm"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    emblem_ = new PracticeEmblem(state_.displayedDomain(), state_.emblemInitial(), 44, this);
    emblem_->setObjectName(QStringLiteral("practiceFormEmblem"));
    column->addSpacing(4);
    column->addWidget(emblem_, 0, Qt::AlignHCenter);
    column->addSpacing(10);

    nameField_ = new QLineEdit(state_.name, this);
    nameField_->setObjectName(QStringLiteral("practiceNameField"));
    nameField_->setPlaceholderText(QStringLiteral("Name this practice"));
    nameField_->setFrame(false);
    nameField_->setAlignment(Qt::AlignCenter);
    nameField_->setFont(MirnFont::serif(19));
    // textEdited fires for the person's typing only; a setText() from code would change the field
    // without reaching state_.name.
    connect(nameField_, &QLineEdit::textEdited, this, &PracticeEditForm::nameEdited);
    column->addWidget(nameField_);

    hint_ = new InkLabel(QString(), MirnPalette::inkMuted, MirnFont::sans(11), this);
    hint_->setObjectName(QStringLiteral("practiceTaskHint"));
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    column->addSpacing(8);
    column->addWidget(hint_);

    domainButton_ = new InkTextButton(QString(), MirnPalette::inkMuted, MirnFont::sans(12), this);
    domainButton_->setObjectName(QStringLiteral("practiceDomainButton"));
    domainButton_->setAccessibleName(QStringLiteral("Area"));
    connect(domainButton_, &QPushButton::clicked, this, [this] {
        state_.toggleRow(QStringLiteral("domain"));
        refresh();
    });
    column->addSpacing(6);
    column->addWidget(domainButton_, 0, Qt::AlignHCenter);
    domainList_ = new QWidget(this);
    domainList_->setObjectName(QStringLiteral("practiceDomainList"));
    auto* domains = new QVBoxLayout(domainList_);
    domains->setContentsMargins(0, 4, 0, 0);
    domains->setSpacing(0);
    for (const PracticeDomain domain : kDomainOrder) {
        auto* row = new PracticeOptionRow(displayName(domain), false, domainList_);
        row->setObjectName(QStringLiteral("practiceDomain-") + toRaw(domain));
        // The domain is captured by value because the row outlives the loop step that made it.
        // chooseDomain() also closes the list, which becomes visible with the refresh.
        connect(row, &QAbstractButton::clicked, this, [this, domain] {
            state_.chooseDomain(domain);
            refresh();
        });
        domains->addWidget(row);
        domainRows_.push_back(row);
    }
    column->addWidget(domainList_);

    column->addSpacing(12);
    column->addWidget(new StudyRule(MirnPalette::wash, 1, 0, this));
    goalRows_ = new PracticeGoalRows(state_, this);
    connect(goalRows_, &PracticeGoalRows::stateChanged, this, &PracticeEditForm::refresh);
    column->addWidget(goalRows_);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 12, 0, 0);
    buttons->setSpacing(12);
    // Only a practice that already exists can be archived. For a new one the row holds just the
    // stretch and the save button.
    if (state_.habit) {
        auto* archiveButton = new InkTextButton(QStringLiteral("Archive practice"), MirnPalette::inkSecondary, MirnFont::sans(13), this);
        archiveButton->setObjectName(QStringLiteral("practiceArchiveButton"));
        connect(archiveButton, &QPushButton::clicked, this, &PracticeEditForm::archive);
        buttons->addWidget(archiveButton);
    }
    buttons->addStretch(1);
    saveButton_ = new InkTextButton(state_.habit ? QStringLiteral("Save") : QStringLiteral("Add practice"), MirnPalette::gold,
                                    MirnFont::sans(13, QFont::Medium), this);
    saveButton_->setObjectName(QStringLiteral("practiceSaveButton"));
    connect(saveButton_, &QPushButton::clicked, this, &PracticeEditForm::save);
    buttons->addWidget(saveButton_);
    column->addLayout(buttons);

    // Left unconnected here: nameEdited() connects it anew for each text. Both timers count from
    // the latest start, so with new letters at 0 and 200 ms the icon follows at 500 ms and the
    // question at 600 ms.
    iconTimer_ = new QTimer(this);
    iconTimer_->setSingleShot(true);
    iconTimer_->setInterval(300);
    modelTimer_ = new QTimer(this);
    modelTimer_->setSingleShot(true);
    modelTimer_->setInterval(400);
    connect(modelTimer_, &QTimer::timeout, this, &PracticeEditForm::askModel);
    // Must stay last, since refresh() uses every widget made above. It also fills in the hint and
    // the area button, which were created with empty text.
    refresh();
}

PracticeEditForm::~PracticeEditForm() = default;

// Runs for each edit of the field. The name, emblem, hint and save button follow at once, while
// the icon and the classifier wait for a pause in typing.
void PracticeEditForm::nameEdited(const QString& text)
{
    // Read before the name changes, so that the comparison below sees the old question and the new
    // one.
    const QString askedBefore = state_.domainInferenceName();
    state_.name = text;
    if (!state_.userOverrodeIcon) {
        // The icon follows the name a moment after the last keystroke.
        iconTimer_->disconnect();
        connect(iconTimer_, &QTimer::timeout, this, [this, text] {
            state_.applyIconSuggestion(text);
            refresh();
        });
        // Starting a running timer restarts it. The old connection was dropped above; otherwise
        // every earlier text would be applied too when the timer fires.
        iconTimer_->start();
    }
    // The names compared are trimmed, so going from "Read" to "Read " asks nothing new and leaves
    // a pending question running. When editing, or once an area was picked, both are empty and no
    // question starts.
    if (state_.domainInferenceName() != askedBefore) {
        // Turns away answers still on their way for the old name, even if the new name is empty
        // and nothing is asked in its place.
        ++modelGeneration_;
        modelTimer_->stop();
        if (!state_.domainInferenceName().isEmpty())
            modelTimer_->start();
    }
    refresh();
}

void PracticeEditForm::askModel()
{
    // Read again at timeout, because the person may have picked an area during the 400 ms; the
    // name is then empty and the question is dropped.
    const QString name = state_.domainInferenceName();
    if (name.isEmpty())
        return;
    BackgroundTaskClassifier& classifier = arch_.foundationClassifier();
    if (!classifier.isAvailable())
        return;
    // The callback may run after the form is gone or the name has moved on. The QPointer turns
    // null in the first case, and the copied generation no longer matches in the second.
    const int generation = modelGeneration_;
    QPointer<PracticeEditForm> self(this);
    classifier.refinePracticeDomain(name, [self, generation, name](std::optional<PracticeDomain> domain) {
        if (!self || !domain || self->modelGeneration_ != generation)
            return;
        // The name is stored with the answer because resolvedPrimaryDomain() uses it only while
        // the trimmed name is still the same.
        self->state_.modelAnswer = PracticeModelAnswer{name, *domain};
        self->refresh();
    });
}

void PracticeEditForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyFieldInk();
}

void PracticeEditForm::applyFieldInk()
{
    // The field's text follows the scheme like every other ink.
    const QString style = QStringLiteral("background: transparent; color: %1;").arg(MirnPalette::ink.in(this).name());
    // refresh() comes through here on every keystroke, and setting a style sheet makes Qt restyle
    // the field, so an unchanged style is skipped.
    if (nameField_->styleSheet() != style)
        nameField_->setStyleSheet(style);
}

// Brings every widget in line with state_ and can be called at any time after construction. It
// never writes the name field's text, so the cursor stays where the person is typing.
void PracticeEditForm::refresh()
{
    applyFieldInk();
    emblem_->setContent(state_.displayedDomain(), state_.emblemInitial());
    const auto hint = state_.taskHint();
    hint_->setText(hint.value_or(QString()));
    hint_->setVisible(hint.has_value());
    const auto displayed = state_.displayedDomain();
    const bool domainOpen = state_.expandedRow == QStringLiteral("domain");
    domainButton_->setVisible(displayed.has_value());
    if (displayed) {
        domainButton_->setText(displayName(*displayed));
        domainButton_->setAccessibleDescription(domainOpen ? QStringLiteral("Closes the list of areas")
                                                           : QStringLiteral("Opens the six areas to choose from"));
        domainButton_->updateGeometry();
    }
    domainButton_->setInk(domainOpen ? MirnPalette::goldInk : MirnPalette::inkMuted);
    // Clearing the name hides the list but leaves expandedRow alone, so an open list comes back
    // with the next letter.
    domainList_->setVisible(displayed.has_value() && domainOpen);
    for (std::size_t i = 0; i < domainRows_.size(); ++i)
        domainRows_[i]->setChosen(displayed == kDomainOrder[i]);
    // stateChanged of these rows leads back to this method, so their refresh() must not emit it,
    // or the two would call each other without end.
    goalRows_->refresh();
    const bool canSave = state_.canSave();
    saveButton_->setEnabled(canSave);
    saveButton_->setInk(canSave ? MirnPalette::gold : MirnPalette::inkMuted);
}

// Public, so it checks canSave() itself and does not rely on the button being disabled. An
// unsavable name returns without calling onDone_.
void PracticeEditForm::save()
{
    if (!state_.canSave())
        return;
    if (onDone_)
        onDone_(state_.finished(clock_.now()));
}

void PracticeEditForm::archive()
{
    // The practice is archived before onDone_ runs, so the receiver already finds the change made.
    // Without a habit this step is skipped and the call only reports none.
    if (state_.habit)
        arch_.archivePractice(*state_.habit);
    if (onDone_)
        onDone_(std::nullopt);
}

}  // namespace mirn
