/*
 * Shows a card that explains what stands between the program and the task lists, with one button
 * whose wording and action follow the current access status. The status combines the store's
 * answer with an inspection of the folder, and it is worked out anew on each call instead of being
 * kept. refresh() is the single place that writes the title, body and button; construction,
 * showing, manager signals, activation and the button's own action lead there. The one piece of
 * request state is isRequesting_, which disables the button and blocks a second request until the
 * first is answered.
 */
#include "ui/kit/ReminderAccessGate.h"

#include "calendar/CalendarManager.h"
#include "platform/EventStore.h"
#include "platform/Logger.h"
#include "ui/kit/InkLabel.h"
#include "ui/kit/MirnPrimaryButton.h"
#include "ui/kit/Tokens.h"

#include "ui/kit/PermissionBannerLogic.h"

#include <QDesktopServices>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace mirn {

namespace {

const platform::Logger& reminderAccessGateLog()
{
    // Built on first use and then shared, so it does not depend on the order in which static
    // objects are initialised.
    static const platform::Logger instance(QStringLiteral("Permissions"));
    return instance;
}

// A checklist mark drawn in gold, standing where the gate shows its symbol.
class ChecklistGlyph final : public QWidget {
public:
    explicit ChecklistGlyph(QWidget* parent) : QWidget(parent) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Looked up at paint time against this widget, so a repaint picks up the colour that
        // applies then.
        const QColor gold = MirnPalette::gold.in(this);
        QPen pen(gold, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        for (int row = 0; row < 3; ++row) {
            // The rows sit at 8, 20 and 32; with ticks reaching 3 above and below, they span 5 to
            // 35 of the 40 high glyph.
            const double y = 8.0 + row * 12.0;
            painter.setPen(pen);
            painter.drawPolyline(QPolygonF({QPointF(4, y), QPointF(7, y + 3), QPointF(12, y - 3)}));
            painter.drawLine(QPointF(18, y), QPointF(36, y));
        }
    }
};

InkLabel* wrappedLabel(QWidget* parent, Tone ink, const QFont& font, int maximumWidth)
{
    auto* label = new InkLabel(QString(), ink, font, parent);
    label->wrapCentred(maximumWidth);
    return label;
}

}  // namespace

const char* const ReminderAccessGate::kCalendarNote = "Calendar access is optional. It lets Mirn schedule around your meetings.";

ReminderAccessGate::ReminderAccessGate(CalendarManager& calendarManager, QWidget* parent, FolderOpener openFolder)
    : QWidget(parent), calendarManager_(calendarManager), openFolder_(std::move(openFolder))
{
    // A caller can pass its own opener to replace the desktop call; an empty one gets this
    // default, so openFolder_ can be called later without a check.
    if (!openFolder_) {
        openFolder_ = [](const QUrl& folder) { PermissionBannerLogic::openSettings(folder.toString()); };
    }

    card_ = new QWidget(this);
    card_->setMaximumWidth(480);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(48, 48, 48, 48);
    column->setSpacing(22);
    column->addWidget(new ChecklistGlyph(card_), 0, Qt::AlignHCenter);

    // The card is at most 480 wide with 48 on each side, so no text runs wider than 384.
    constexpr int kTextWidth = 384;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(10);
    title_ = wrappedLabel(card_, MirnPalette::ink, MirnFont::sans(26, QFont::DemiBold), kTextWidth);
    body_ = wrappedLabel(card_, MirnPalette::inkSecondary, MirnFont::sans(15), kTextWidth);
    title_->setObjectName(QStringLiteral("reminderAccessTitle"));
    body_->setObjectName(QStringLiteral("reminderAccessBody"));
    texts->addWidget(title_, 0, Qt::AlignHCenter);
    texts->addWidget(body_, 0, Qt::AlignHCenter);
    column->addLayout(texts);

    button_ = new MirnPrimaryButton(QString(), card_);
    button_->setObjectName(QStringLiteral("reminderAccessButton"));
    column->addWidget(button_, 0, Qt::AlignHCenter);
    connect(button_, &QPushButton::clicked, this, &ReminderAccessGate::performPrimaryAction);

    note_ = wrappedLabel(card_, MirnPalette::inkMuted, MirnFont::sans(12), 360);
    note_->setText(QString::fromUtf8(kCalendarNote));
    column->addWidget(note_, 0, Qt::AlignHCenter);

    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    outer->addWidget(card_, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    connect(&calendarManager_, &CalendarManager::isRemindersAuthorizedChanged, this, &ReminderAccessGate::refresh);
    connect(&calendarManager_, &CalendarManager::remindersEverGrantedChanged, this, &ReminderAccessGate::refresh);
    // The cast yields null when no GUI application object exists, and the gate then simply goes
    // without activation updates. Passing `this` as context ends the connection when the gate is
    // destroyed.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refreshOnActivation();
        });
    }
    // The labels and button were built with empty text, so this first call has to come after all
    // of them exist.
    refresh();
}

// Depends on its arguments alone, apart from how displayPath words the root. The status picks
// title and body, with restricted the one special case; the folder state matters just for the
// button, and then just while access is undecided. An undecided status with a missing folder gives
// "Create Task Folder", but a restricted one gives "Open Task Folder" whatever the folder state.
ReminderAccessGate::Texts ReminderAccessGate::textsFor(platform::AuthorizationStatus status,
                                                      CalendarFolderAccess::FolderState folder, const QString& root)
{
    using platform::AuthorizationStatus;
    const QString where = CalendarFolderAccess::displayPath(root);
    Texts texts;
    if (status == AuthorizationStatus::restricted) {
        texts.title = QStringLiteral("This computer blocks your task lists");
        texts.body = QStringLiteral(
                         "This computer's own settings keep Mirn from reading and writing your task lists in %1. "
                         "Open the folder to check its permissions, or ask whoever manages this computer to allow it.")
                         .arg(where);
    } else {
        texts.title = QStringLiteral("Mirn needs your task lists");
        texts.body = QStringLiteral(
                         "Your tasks live in the task list folders in %1, where a sync tool such as vdirsyncer keeps "
                         "them the same everywhere you use them. Mirn needs to read and write them to find your tasks "
                         "a place in your day. To use another folder, use Choose folder… in Settings.")
                         .arg(where);
    }
    if (status == AuthorizationStatus::notDetermined)
        texts.button = folder == CalendarFolderAccess::FolderState::missing ? QStringLiteral("Create Task Folder")
                                                                            : QStringLiteral("Allow Task List Access");
    else
        texts.button = QStringLiteral("Open Task Folder");
    return texts;
}

platform::AuthorizationStatus ReminderAccessGate::remindersStatus() const
{
    // The store is asked about reminders while the folder is inspected on its own, so a change to
    // the folder can alter the result without the store's answer changing.
    const platform::EventStore& store = calendarManager_.store();
    return CalendarFolderAccess::effectiveStatus(store.authorizationStatus(platform::EntityType::reminder),
                                                 CalendarFolderAccess::inspect(store.rootPath()));
}

QString ReminderAccessGate::primaryButtonTitle() const
{
    const QString& root = calendarManager_.store().rootPath();
    return textsFor(remindersStatus(), CalendarFolderAccess::inspect(root), root).button;
}

void ReminderAccessGate::performPrimaryAction()
{
    if (isRequesting_)
        return;
    const QString root = calendarManager_.store().rootPath();
    // This test has to match the one in textsFor, since that chose the words on the button:
    // undecided goes on to create or ask, and any other status opens a folder.
    if (remindersStatus() != platform::AuthorizationStatus::notDetermined) {
        // The root itself may not exist, so the nearest folder that does is opened instead.
        openFolder_(QUrl::fromLocalFile(CalendarFolderAccess::nearestExistingFolder(root)));
        return;
    }
    // Set before anything is asked for, because the answer may arrive inside the request call and
    // clear the flag there. Setting it afterwards would leave the button disabled for good.
    isRequesting_ = true;
    refresh();
    // Inspected again at the moment of the press, since the folder may have appeared or gone since
    // the card was last filled. An existing folder skips creation and goes straight to the
    // request.
    if (CalendarFolderAccess::inspect(root) == CalendarFolderAccess::FolderState::missing) {
        QString error;
        if (!CalendarFolderAccess::create(root, &error)) {
            // The card now tells what stands in the way; there is nothing to ask for.
            reminderAccessGateLog().error("reminder access: could not create %{private}s: %{public}s", root, error);
            // Without this the check at the top would turn away later presses, and a retry would
            // be impossible.
            isRequesting_ = false;
            refresh();
            return;
        }
    }
    // The request may answer before it returns, or after this gate has gone.
    QPointer<ReminderAccessGate> self(this);
    calendarManager_.requestRemindersAccess([self] {
        // The guarded pointer turns null when the gate is destroyed, so a late answer touches
        // nothing.
        if (!self)
            return;
        self->isRequesting_ = false;
        self->refresh();
    });
}

void ReminderAccessGate::refresh()
{
    const QString& root = calendarManager_.store().rootPath();
    const Texts texts = textsFor(remindersStatus(), CalendarFolderAccess::inspect(root), root);
    title_->setText(texts.title);
    body_->setText(texts.body);
    button_->setText(texts.button);
    button_->setMinimumWidth(220);
    // Measured after setText, because the hint follows the new wording. A hint 180 wide gives 220
    // and one 260 wide gives 260; fixing the size each time also lets the button shrink back after
    // a longer text.
    button_->setFixedSize(std::max(220, button_->sizeHint().width()), button_->sizeHint().height());
    button_->setEnabled(!isRequesting_);
    update();
}

void ReminderAccessGate::refreshOnActivation()
{
    // A hidden gate skips the re-reading here; showEvent fills the card again when it appears.
    if (!isVisible())
        return;
    // A change made while the program was in the background (a folder's permissions put right, a
    // sync that brought the tree) is read from the files, not from what was read before.
    calendarManager_.store().reset();
    // The order matters: the store drops what it had read, the manager then works out access from
    // fresh data, and the card is filled last. That final refresh is needed even if access stays
    // the same, as a folder that was missing may now exist and change the button.
    calendarManager_.refreshAuthorization();
    refresh();
}

void ReminderAccessGate::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), MirnPalette::paper.in(this));
    QPainterPath card;
    // card_ is a plain widget used for layout, so its background is painted here from its
    // geometry. The half-pixel inset centres the 1 wide border on pixels, keeping its straight
    // edges sharp.
    card.addRoundedRect(QRectF(card_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), MirnMetrics::cardRadius,
                        MirnMetrics::cardRadius);
    painter.fillPath(card, MirnPalette::card.in(this));
    painter.setPen(QPen(MirnPalette::wash.in(this), 1));
    painter.drawPath(card);
}

void ReminderAccessGate::showEvent(QShowEvent* event)
{
    // The folder may have changed while the gate was hidden, so the texts are brought up to date
    // before it appears.
    refresh();
    QWidget::showEvent(event);
}

}  // namespace mirn
