/*
 * Keeps one quick-add panel in step with the showQuickAdd flag of the central state: a true flag
 * without a panel presents one, a false flag with a panel open dismisses it, and closing the panel
 * puts the flag back to false.
 */
#include "ui/tasks/QuickAddSheetPresenter.h"

#include "state/MirnArch.h"
#include "ui/kit/PanelPresenter.h"

#include <QPointer>

namespace mirn {

QuickAddSheetPresenter::QuickAddSheetPresenter(QuickAddSheet::Services services, PanelPresenter& panels, QObject* parent)
    : QObject(parent), services_(services), panels_(panels)
{
    connect(&services_.arch, &MirnArch::showQuickAddChanged, this, &QuickAddSheetPresenter::follow);
    // Picks up a request that was already on before the signal was connected.
    follow();
}

void QuickAddSheetPresenter::follow()
{
    MirnArch& arch = services_.arch;
    if (arch.showQuickAdd() && !panelID_) {
        PanelPresenter::Panel panel;
        panel.id = QUuid::createUuid();
        panel.width = QuickAddSheet::kPanelWidth;
        panel.surface = MirnPanelSurface::app;
        panel.placement = MirnPanelPlacement::anchored(QStringLiteral("quickAdd"));
        const QuickAddSheet::Services services = services_;
        panel.content = [services](std::function<void()> dismiss) -> QWidget* { return new QuickAddSheet(services, std::move(dismiss)); };
        QPointer<QuickAddSheetPresenter> self(this);
        // panelID_ is emptied before the flag drops, so any follow() this sets off finds nothing
        // left to dismiss.
        panel.onDismiss = [self, &arch] {
            if (self)
                self->panelID_.reset();
            arch.setShowQuickAdd(false);
        };
        panelID_ = panel.id;
        panels_.present(std::move(panel));
    } else if (!arch.showQuickAdd() && panelID_) {
        // Copied, since onDismiss empties panelID_.
        const QUuid id = *panelID_;
        panels_.dismiss(id);
    }
}

}  // namespace mirn
