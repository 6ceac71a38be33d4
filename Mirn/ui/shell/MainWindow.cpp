#include "ui/shell/MainWindow.h"

#include "app/IconManager.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/shell/NoticePanel.h"
#include "ui/shell/RootContentView.h"
#include "ui/shell/StartUpWork.h"

#include <QMenuBar>
#include <QVBoxLayout>

namespace mirn {

MainWindow::MainWindow(std::optional<ShellContext> context, StartUpWork* startUp, MirnCommands::Services commands,
                       QWidget* parent)
    : QMainWindow(parent)
{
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
        commands_->services().showSupportAddress = [panels = &context->panels](const QString& address) {
            NoticePanel::present(*panels, NoticePanel::supportAddressNotice(address));
        };
    }
    // The application icon follows the scheme while the window exists.
    new IconUpdater(IconManager::shared(), this);
    if (startUp)
        connect(root_, &RootContentView::appeared, startUp, &StartUpWork::runOnce);
    resize(kDefaultWidth, kDefaultHeight + menuBar()->sizeHint().height());
}

void MainWindow::bringForward()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

}  // namespace mirn
