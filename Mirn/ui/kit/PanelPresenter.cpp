/*
 * Keeps the ordered stack of open panels and a table of anchor rectangles, and signals when they
 * change. All three closing methods end in closeFrom, which removes a panel together with
 * everything above it. The table is fed by an event filter that lives on the reported widget: a
 * move, resize, show, hide or change of parent leads to a fresh report, which sets or removes the
 * entry. There are no locks, so both objects must stay on the main thread.
 */
#include "ui/kit/PanelPresenter.h"

#include <algorithm>

namespace mirn {

PanelPresenter::PanelPresenter(QObject* parent) : QObject(parent) {}

PanelPresenter& PanelPresenter::shared()
{
    // Created once and not deleted, so no static destructor can take it away from objects that
    // still use it at exit.
    static PanelPresenter* instance = new PanelPresenter;
    return *instance;
}

void PanelPresenter::setLayersOnScreen(int count)
{
    // Clamped before the comparison, so a negative count while the value is already 0 sends no
    // signal.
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
    // A panel without this callback closes at once. Only the named panel is asked; those above it
    // close with it unasked.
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
    // The callbacks run from a local vector, so one that presents or dismisses panels does not
    // disturb this loop. Closing B in a stack of A, B, C calls C's callback, then B's, and leaves
    // A.
    for (auto panel = removed.rbegin(); panel != removed.rend(); ++panel) {
        if (panel->onDismiss)
            panel->onDismiss();
    }
}

}  // namespace mirn

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace mirn {

MirnPanelAnchorStore::MirnPanelAnchorStore(QObject* parent) : QObject(parent) {}

MirnPanelAnchorStore& MirnPanelAnchorStore::shared()
{
    static MirnPanelAnchorStore* instance = new MirnPanelAnchorStore;
    return *instance;
}

std::optional<QRectF> MirnPanelAnchorStore::rect(const MirnPanelAnchor& anchor) const
{
    const auto found = rects_.constFind(anchor);
    if (found == rects_.constEnd())
        return std::nullopt;
    return *found;
}

void MirnPanelAnchorStore::setRect(const QRectF& rect, const MirnPanelAnchor& anchor)
{
    const auto found = rects_.constFind(anchor);
    // Reports often repeat the same frame: moving the whole window, for one, leaves the widget's
    // place inside it unchanged.
    if (found != rects_.constEnd() && *found == rect)
        return;
    rects_.insert(anchor, rect);
    Q_EMIT rectsChanged();
}

void MirnPanelAnchorStore::removeRect(const MirnPanelAnchor& anchor)
{
    // Hiding can be reported several times, by the widget and its ancestors; only the removal of
    // an existing entry is published.
    if (rects_.remove(anchor))
        Q_EMIT rectsChanged();
}

namespace {

// Watches the widget and its ancestors for moves, resizes, showing and hiding.
class PanelAnchorReporter final : public QObject {
public:
    PanelAnchorReporter(QWidget* widget, MirnPanelAnchor anchor, MirnPanelAnchorStore& store)
        : QObject(widget), widget_(widget), anchor_(std::move(anchor)), store_(&store)
    {
        // The first report is made here because a widget that is already on screen may send no
        // further event.
        watchAncestors();
        report();
    }
    ~PanelAnchorReporter() override
    {
        // Leaves the widget alone, since it is itself being destroyed when it deletes this child.
        // The store may have gone first, which the guarded pointer shows as null.
        if (store_)
            store_->removeRect(anchor_);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            report();
            break;
        // A new parent means another chain of ancestors, so the filters are moved before the frame
        // is measured.
        case QEvent::ParentChange:
            watchAncestors();
            report();
            break;
        default:
            break;
        }
        // The events are only observed; returning true would keep them from the widgets.
        return false;
    }

private:
    void watchAncestors()
    {
        for (const QPointer<QWidget>& watched : watched_) {
            // An ancestor deleted in the meantime has become null here and needs no removal.
            if (watched)
                watched->removeEventFilter(this);
        }
        watched_.clear();
        for (QWidget* at = widget_; at; at = at->parentWidget()) {
            at->installEventFilter(this);
            watched_.push_back(at);
        }
    }

    void report()
    {
        if (!store_)
            return;
        // This is also false when an ancestor is hidden, so a panel finds no frame for a widget
        // that cannot be seen.
        if (!widget_->isVisible()) {
            store_->removeRect(anchor_);
            return;
        }
        const QPoint origin = widget_->mapTo(widget_->window(), QPoint(0, 0));
        store_->setRect(QRectF(origin, QSizeF(widget_->size())), anchor_);
    }

    QWidget* widget_;
    MirnPanelAnchor anchor_;
    QPointer<MirnPanelAnchorStore> store_;
    std::vector<QPointer<QWidget>> watched_;
};

}  // namespace

void reportPanelAnchor(QWidget* widget, const std::optional<MirnPanelAnchor>& anchor, MirnPanelAnchorStore& store)
{
    if (!widget || !anchor)
        return;
    new PanelAnchorReporter(widget, *anchor, store);
}

}  // namespace mirn
