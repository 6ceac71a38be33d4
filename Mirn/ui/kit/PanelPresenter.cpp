#include "ui/kit/PanelPresenter.h"

#include <algorithm>

namespace mirn {

PanelPresenter::PanelPresenter(QObject* parent) : QObject(parent) {}

PanelPresenter& PanelPresenter::shared()
{
    static PanelPresenter* instance = new PanelPresenter;
    return *instance;
}

void PanelPresenter::setLayersOnScreen(int count)
{
    count = std::max(count, 0);
    if (count == layersOnScreen_)
        return;
    layersOnScreen_ = count;
    Q_EMIT layersOnScreenChanged();
}

void PanelPresenter::present(Panel panel)
{
    stack_.push_back(std::move(panel));
    Q_EMIT stackChanged();
}

void PanelPresenter::dismiss(const QUuid& id)
{
    const auto found = std::find_if(stack_.begin(), stack_.end(), [&id](const Panel& panel) { return panel.id == id; });
    if (found == stack_.end())
        return;
    closeFrom(static_cast<std::size_t>(found - stack_.begin()));
}

void PanelPresenter::requestClose(const QUuid& id)
{
    const auto found = std::find_if(stack_.begin(), stack_.end(), [&id](const Panel& panel) { return panel.id == id; });
    if (found == stack_.end())
        return;
    if (found->shouldClose && !found->shouldClose())
        return;
    closeFrom(static_cast<std::size_t>(found - stack_.begin()));
}

void PanelPresenter::dismissAll()
{
    closeFrom(0);
}

void PanelPresenter::closeFrom(std::size_t index)
{
    // The stack shows its final state before any callback runs, so a callback that presents a new
    // panel puts it above what remains.
    std::vector<Panel> removed(std::make_move_iterator(stack_.begin() + static_cast<std::ptrdiff_t>(index)),
                               std::make_move_iterator(stack_.end()));
    stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(index), stack_.end());
    Q_EMIT stackChanged();
    for (auto panel = removed.rbegin(); panel != removed.rend(); ++panel) {
        if (panel->onDismiss)
            panel->onDismiss();
    }
}

}  // namespace mirn
