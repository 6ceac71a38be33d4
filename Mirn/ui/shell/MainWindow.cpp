/*
 * Builds the main window around the root view, restores and keeps its placement, and asks before a
 * close that would leave changes unsaved. The constructor applies the stored rectangle, the first
 * show fits it to a screen, and only then do moves and resizes trigger the delayed store; a close
 * stores once more. Without a context the constructor returns early, so the pointers the event
 * handlers test stay null and both placement and the close question are skipped.
 */
#include "ui/shell/MainWindow.h"

#include "app/IconManager.h"
#include "ui/kit/KitChrome.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/shell/NoticePanel.h"
#include "ui/shell/RootContentView.h"
#include "ui/shell/StartUpWork.h"
#include "ui/shell/WindowPlacement.h"

#include "state/MirnArch.h"

#include "platform/BackgroundWork.h"
#include "platform/DefaultsStore.h"
#include "platform/Timing.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace mirn {

MainWindow::MainWindow(std::optional<ShellContext> context, StartUpWork* startUp, MirnCommands::Services commands,
                       QWidget* parent)
    : QMainWindow(parent)
{
    // Before the first paint: every frame's large fills wait on Qt's pool.
    platform::keepPaintingHelpersToOne();
    setWindowTitle(QStringLiteral("Mirn"));
    commands_ = new MirnCommands(std::move(commands), this);
    commands_->installMenus(menuBar());

    auto* frame = new QWidget(this);
    setCentralWidget(frame);
    if (!context) {
        frame->setFixedSize(1, 1);
        return;
    }

    // The minimum is the content's, not the window's: the menu bar comes on top of it.
    frame->setMinimumSize(kMinimumContentWidth, kMinimumContentHeight);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    root_ = new RootContentView(*context, frame);
    layout->addWidget(root_);
    // Without a mail program the support address is shown where the person is looking.
    if (!commands_->services().showSupportAddress) {
        // Only an unset handler is filled in, so one the caller supplied is kept.
        commands_->services().showSupportAddress = [panels = &context->panels](const QString& address) {
            NoticePanel::present(*panels, NoticePanel::supportAddressNotice(address));
        };
    }
    // Menus, tooltips and marked stock buttons in the kit's look.
    KitChrome::install();
    // The application icon follows the scheme while the window exists.
    new IconUpdater(IconManager::shared(), this);
    if (startUp)
        connect(root_, &RootContentView::appeared, startUp, &StartUpWork::runOnce);
    // A menu bar hint of 24 makes the window 1000 by 724, leaving the content its full 700.
    resize(kDefaultWidth, kDefaultHeight + menuBar()->sizeHint().height());
    defaults_ = &context->defaults;
    arch_ = &context->arch;
    panels_ = &context->panels;
    // Replaces the default size just set, which remains when nothing is stored.
    if (const std::optional<QRect> kept = WindowPlacement::stored(*defaults_))
        setGeometry(*kept);
    keepPlacementSoon_ = std::make_unique<platform::Debouncer>(context->clock, 0.5, [this] { keepPlacement(); }, this);
}

// Defined here because the header only declares Debouncer, and the unique_ptr needs the whole type
// to delete it.
MainWindow::~MainWindow() = default;

void MainWindow::keepOnScreen()
{
    // The screen holding most of the frame; the primary one when none holds any of it.
    const QRect frame = frameGeometry();
    QScreen* on = nullptr;
    qint64 most = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect shared = screen->availableGeometry().intersected(frame);
        // Widened before multiplying so a large area cannot overflow int. A 1000 by 700 frame
        // split 600 to 400 across two screens gives 420000 against 280000, so the first is chosen;
        // on a tie the earlier screen stays.
        const qint64 area = static_cast<qint64>(shared.width()) * shared.height();
        if (!shared.isEmpty() && area > most) {
            most = area;
            on = screen;
        }
    }
    if (!on)
        on = QGuiApplication::primaryScreen();
    if (!on)
        return;
    // The title bar and borders around the window's own geometry.
    const QMargins margins(geometry().left() - frame.left(), geometry().top() - frame.top(),
                           frame.right() - geometry().right(), frame.bottom() - geometry().bottom());
    // The clamp works on the whole frame, so the margins are added to the least size: 900 by 600
    // under a 30 pixel title bar becomes 900 by 630.
    const QSize least = minimumSizeHint().expandedTo(minimumSize()).grownBy(margins);
    const QRect fitted = WindowPlacement::clamped(frame, on->availableGeometry(), least);
    // setGeometry takes the rectangle without the frame, so the margins come off again. A frame
    // that already fits is not touched.
    if (fitted != frame)
        setGeometry(fitted.marginsRemoved(margins));
}

void MainWindow::keepPlacement()
{
    // Tested when the delayed call runs, not when it was triggered, since the window may have been
    // minimized or maximized in between. Those states' geometry must not replace the ordinary one.
    if (defaults_ && placed_ && isVisible() && !isMinimized() && !isMaximized() && !isFullScreen())
        WindowPlacement::store(*defaults_, geometry());
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (placed_ || !defaults_)
        return;
    // The margins may still be zero here, hence the second pass below. placed_ stays false through
    // both, so move and resize events delivered meanwhile store nothing.
    keepOnScreen();
    // The frame's margins are known once the window is on screen.
    QTimer::singleShot(0, this, [this] {
        keepOnScreen();
        placed_ = true;
    });
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (keepPlacementSoon_ && placed_)
        keepPlacementSoon_->trigger();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (keepPlacementSoon_ && placed_)
        keepPlacementSoon_->trigger();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (arch_ && !closeConfirmed_) {
        const UnsavedChanges left = arch_->unsavedChangesAtClose();
        if (left.keeping != UnsavedChanges::Keeping::none) {
            event->ignore();
            askBeforeClosing(left);
            return;
        }
    }
    // Stored directly, because a delayed store still pending could be lost with the window.
    keepPlacement();
    QMainWindow::closeEvent(event);
}

// Returns the end of a sentence that reads "as soon as %2", so each text starts in lower case and
// has no full stop: noRoom gives "as soon as there's room".
QString MainWindow::whenPreferencesCanBeSaved(platform::DefaultsStore::WriteRefusal refusal)
{
    switch (refusal) {
    case platform::DefaultsStore::WriteRefusal::noRoom:
        return QStringLiteral("there's room");
    case platform::DefaultsStore::WriteRefusal::folderNotWritable:
        return QStringLiteral("the folder can be written again");
    case platform::DefaultsStore::WriteRefusal::none:
    case platform::DefaultsStore::WriteRefusal::other:
        break;
    }
    return QStringLiteral("the file can be written");
}

void MainWindow::askBeforeClosing(const UnsavedChanges& left)
{
    const bool heldAside = left.keeping == UnsavedChanges::Keeping::heldAside;
    // A second close while the question is up is still ignored by closeEvent, but adds no second
    // panel.
    if (askingBeforeClosing_)
        return;
    askingBeforeClosing_ = true;
    NoticePanel::Notice notice;
    notice.title = QString::fromLatin1(kUnsavedTitle);
    // Both values go into one arg call, so a percent sign and digit inside the reason is not taken
    // for a placeholder.
    notice.message = QString::fromLatin1(heldAside ? kUnsavedHeldMessage : kUnsavedLostMessage).arg(left.reason, left.whenSaved);
    notice.actions.push_back({QString::fromLatin1(heldAside ? kQuitTitle : kQuitAndLoseTitle), [this] {
                                  // Set before the queued close, which enters closeEvent again and
                                  // now passes the question.
                                  closeConfirmed_ = true;
                                  // After the panel has gone.
                                  QTimer::singleShot(0, this, &QWidget::close);
                              }});
    notice.dismissTitle = QString::fromLatin1(kKeepOpenTitle);
    // Without this reset no later close could ask again.
    NoticePanel::present(*panels_, notice, [this] { askingBeforeClosing_ = false; });
}

void MainWindow::bringForward()
{
    // showNormal would also undo a maximized or full-screen state, so it is used for a minimized
    // window only.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

}  // namespace mirn
