#pragma once

#include "ui/tasks/QuickAddSheet.h"

#include <QObject>
#include <QUuid>
#include <optional>

namespace mirn {

class PanelPresenter;

// Shows the quick-add sheet when the central state asks for it (`showQuickAdd` turns true): one panel
// 520 wide on the app surface beside the "quickAdd" anchor, with no close guard. Whatever closes the
// panel sets the request back to false; a request withdrawn while the panel is open closes it.
class QuickAddSheetPresenter final : public QObject {
    Q_OBJECT
public:
    QuickAddSheetPresenter(QuickAddSheet::Services services, PanelPresenter& panels, QObject* parent = nullptr);

    const std::optional<QUuid>& panelID() const { return panelID_; }

private:
    void follow();

    QuickAddSheet::Services services_;
    PanelPresenter& panels_;
    std::optional<QUuid> panelID_;
};

}  // namespace mirn
