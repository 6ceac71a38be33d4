/*
 * Shows the state of the tasks folder and of notifications as two action rows, with a note and two
 * text links below. The constructor builds the widgets once; showState() then fills them and can
 * be called again whenever the state changes. folderRow() only maps a folder's state to texts and
 * a FolderAction, and showState() turns that choice into one of the callbacks in actions_. The
 * step does no folder or permission work itself: clicks leave through the callbacks, and a new
 * result appears only when the owner calls showState() again.
 */
#include "ui/onboarding/PermissionsStep.h"

#include "ui/kit/InkLabel.h"
#include "ui/onboarding/OnboardingComponents.h"
#include "ui/settings/SettingsRows.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirn {

namespace {

// "Open Folder" as a gold text link.
class FolderLink final : public QPushButton {
public:
    FolderLink(const QString& text, QWidget* parent) : QPushButton(text, parent)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setFont(MirnFont::sans(13, QFont::Medium));
        // The size is measured with the font set just above, so setFont() has to come first. The
        // text is painted left-aligned, which puts the 4 spare pixels on its right.
        setFixedSize(QFontMetrics(font()).horizontalAdvance(text) + 4, QFontMetrics(font()).height() + 6);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(font());
        // The base class's painting is not called, so this change while pressed is the only
        // feedback the link draws.
        p.setPen(MirnPalette::goldInk.in(this, isDown() ? 0.6 : 1.0));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

}  // namespace

// Depends on nothing but its argument, so a row can be worked out without building the widget. The
// ready and missing states return early; the other four set only their status and share the ending
// below the switch.
PermissionsStep::FolderRow PermissionsStep::folderRow(const Folder& folder)
{
    using State = CalendarFolderAccess::FolderState;
    const QString path = CalendarFolderAccess::displayPath(folder.root);
    FolderRow row;
    switch (folder.state) {
    case State::ready:
        // A ready folder counts as granted only if the store has access too. With both, the action
        // stays none and the button title empty; a ready folder without access offers "Check
        // Again" instead.
        if (folder.accessGranted) {
            row.status = QStringLiteral("Reading and writing %1").arg(path);
            row.granted = true;
        } else {
            row.status = QStringLiteral("%1 is there, but Mirn has no access to it yet").arg(path);
            row.action = FolderAction::checkAgain;
            row.buttonTitle = QStringLiteral("Check Again");
        }
        return row;
    case State::missing:
        row.status = QStringLiteral("%1 does not exist yet").arg(path);
        row.action = FolderAction::create;
        row.buttonTitle = QStringLiteral("Create Folder");
        return row;
    case State::cannotCreate:
        row.status = QStringLiteral("%1 cannot be created here").arg(path);
        break;
    case State::notAFolder:
        row.status = QStringLiteral("A file stands where %1 should be").arg(path);
        break;
    case State::unreadable:
        row.status = QStringLiteral("%1 cannot be read").arg(path);
        break;
    case State::readOnly:
        row.status = QStringLiteral("%1 cannot be written").arg(path);
        break;
    }
    // Reached by cannotCreate, notAFolder, unreadable and readOnly, which the row cannot settle
    // itself, so it offers to open the folder. A state added to the enum without a case would also
    // land here, with an empty status.
    row.action = FolderAction::open;
    row.buttonTitle = QStringLiteral("Open Folder");
    return row;
}

PermissionsStep::PermissionsStep(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addWidget(OnboardingParts::header(
        QStringLiteral("Mirn needs your tasks."),
        QStringLiteral("Your tasks and calendars live in a folder of calendar files, so a sync tool can keep them the same "
                       "everywhere you use them. Mirn reads and writes that folder to see your tasks and find them a "
                       "place in your day."),
        this));
    auto* rows = new QVBoxLayout;
    rows->setSpacing(12);
    folderRow_ = new PermissionActionRow(QStringLiteral("calendar"), QStringLiteral("Tasks and calendars"), this);
    // Both rows and the note below have the same width, so their edges line up although each is
    // centred on its own.
    folderRow_->setFixedWidth(470);
    rows->addWidget(folderRow_, 0, Qt::AlignHCenter);
    notificationRow_ = new PermissionActionRow(QStringLiteral("bell"), QStringLiteral("Notifications"), this);
    notificationRow_->setFixedWidth(470);
    rows->addWidget(notificationRow_, 0, Qt::AlignHCenter);
    column->addLayout(rows);

    auto* note = new QWidget(this);
    note->setFixedWidth(470);
    auto* noteColumn = new QVBoxLayout(note);
    noteColumn->setContentsMargins(0, 0, 0, 0);
    noteColumn->setSpacing(4);
    explanation_ = new SettingsText(QString(), MirnPalette::inkSecondary, MirnFont::sans(12), std::nullopt, note);
    explanation_->setObjectName(QStringLiteral("folderExplanation"));
    explanation_->setMaximumWidth(470);
    noteColumn->addWidget(explanation_);
    openFolder_ = new FolderLink(QStringLiteral("Open Folder"), note);
    openFolder_->setObjectName(QStringLiteral("openFolder"));
    connect(openFolder_, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws std::bad_function_call, so a link whose action was
        // not supplied does nothing.
        if (actions_.openFolder)
            actions_.openFolder();
    });
    chooseFolder_ = new FolderLink(QStringLiteral("Choose folder…"), note);
    chooseFolder_->setObjectName(QStringLiteral("chooseFolder"));
    connect(chooseFolder_, &QPushButton::clicked, this, [this] {
        if (actions_.chooseFolder)
            actions_.chooseFolder();
    });
    auto* links = new QHBoxLayout;
    links->setContentsMargins(0, 0, 0, 0);
    links->setSpacing(16);
    links->addWidget(openFolder_);
    links->addWidget(chooseFolder_);
    links->addStretch(1);
    noteColumn->addLayout(links);
    column->addWidget(note, 0, Qt::AlignHCenter);
}

// Sets both rows, the explanation and the link's visibility anew from the arguments, so nothing
// from an earlier call lingers. For example, a missing folder gives "Create Folder" wired to
// createFolder; once it is ready with access, the next call passes an empty title and an empty
// action.
void PermissionsStep::showState(const Folder& folder, const Notifications& notifications)
{
    const FolderRow row = folderRow(folder);
    std::function<void()> action;
    QString help;
    switch (row.action) {
    case FolderAction::create:
        action = actions_.createFolder;
        help = QStringLiteral("Creates the folder, with its parents");
        break;
    case FolderAction::open:
        action = actions_.openFolder;
        help = QStringLiteral("Opens the nearest folder in your file manager");
        break;
    case FolderAction::checkAgain:
        action = actions_.checkAgain;
        break;
    case FolderAction::none:
        break;
    }
    folderRow_->setState(row.status, row.granted, row.buttonTitle, help, action);
    // The parentheses matter: + binds tighter than ?:, so without them the closing sentence would
    // be added only to the second text.
    explanation_->setText(
        (folder.namedByEnvironment ? QStringLiteral("This folder is the one Mirn was started with. ")
                                   : QStringLiteral("To use another folder, for example one a sync tool keeps, pick it with "
                                                    "Choose folder… below. "))
        + QStringLiteral("Each task list and calendar is a folder inside it."));
    // The link fills the gap the row leaves. A ready folder's row offers "Check Again" or nothing,
    // a missing folder cannot be opened yet, and in the remaining states the row's own button
    // already opens it.
    openFolder_->setVisible(folder.state == CalendarFolderAccess::FolderState::ready);

    // A missing service or a denial wins over the granted flag, and the row then offers a new
    // check rather than a request. If both are set, the denial's help text is shown; a missing
    // service alone has none.
    if (notifications.serviceMissing || notifications.denied)
        notificationRow_->setState(notifications.statusText, false, QStringLiteral("Check Again"),
                               notifications.denied ? QStringLiteral("Notifications are turned on in your desktop's settings")
                                                    : QString(),
                               actions_.checkAgain);
    else
        notificationRow_->setState(notifications.statusText, notifications.granted, QStringLiteral("Allow Notifications"), QString(),
                               actions_.requestNotifications);
}

}  // namespace mirn
