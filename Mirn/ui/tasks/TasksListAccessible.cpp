/*
 * Gives assistive tools a view of task rows that are painted rather than built as widgets. A
 * factory installed with Qt answers for two kinds of object: a row view gets an element with text,
 * state and actions, and the list surface gets one that numbers the shown rows ahead of its widget
 * children. Both read the surface's current places at each call and keep no copy, so answers
 * follow the list as it changes. Actions go back to the row or the surface, which do the work.
 */
#include "ui/tasks/TasksListAccessible.h"

#include "ui/tasks/TaskRowView.h"
#include "ui/tasks/TasksView.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>

#include <algorithm>

namespace mirn {

namespace {

// These texts are also the keys doAction() compares with, so actionNames() must hand out exactly
// the same strings.
const QString kExpandRowAction = QStringLiteral("Expand");
const QString kCollapseRowAction = QStringLiteral("Collapse");
const QString kDeleteRowAction = QStringLiteral("Delete");

// Collects the views in section order, then row order; a place with no view is skipped. Child
// numbers are positions in this result, so the methods that count, fetch and find children must
// all go through it.
std::vector<TaskRowView*> shownRows(const TasksListSurface* surface)
{
    std::vector<TaskRowView*> rows;
    for (const TasksListSurface::SectionPlace& section : surface->sections()) {
        for (const TasksListSurface::RowPlace& place : section.rows) {
            if (TaskRowView* view = surface->row(place.taskID))
                rows.push_back(view);
        }
    }
    return rows;
}

// One painted row: title as the name, the due text as the value, list and done state as the
// description; completing it is the toggle action, as the done mark does it.
class TaskRowAccessible final : public QAccessibleObject, public QAccessibleActionInterface {
public:
    explicit TaskRowAccessible(TaskRowView* row) : QAccessibleObject(row) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: with two base classes the action interface lies at another address
        // than `this`, and a bare void pointer would lose the adjustment.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QAccessibleInterface* parent() const override
    {
        return surface() ? QAccessible::queryAccessibleInterface(surface()) : nullptr;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        const TaskRowView* r = row();
        // A view without a place in the surface is not on the page. It is reported as invisible,
        // with no other state.
        if (!r || !surface() || !surface()->place(r->taskID())) {
            s.invisible = true;
            return s;
        }
        s.expandable = true;
        s.expanded = r->isExpanded();
        s.collapsed = !r->isExpanded();
        s.checkable = true;
        s.checked = isDone(*r);
        s.focusable = true;
        return s;
    }

    // Places are in the surface's coordinates while accessibility asks for screen ones, so the
    // corner is mapped and the size kept. A row without a place gives an empty rectangle.
    QRect rect() const override
    {
        const TaskRowView* r = row();
        const TasksListSurface* list = surface();
        const TasksListSurface::RowPlace* place = r && list ? list->place(r->taskID()) : nullptr;
        if (!place)
            return {};
        const QRect local = place->rect.toAlignedRect();
        return QRect(list->mapToGlobal(local.topLeft()), local.size());
    }

    QString text(QAccessible::Text kind) const override
    {
        const TaskRowView* r = row();
        if (!r)
            return {};
        switch (kind) {
        case QAccessible::Name: return r->inputs().task.title();
        case QAccessible::Value: return r->inputs().scheduledTime.value_or(QString());
        case QAccessible::Description: {
            // Joined in a fixed order, for instance "Errands, Overdue, Not done". The list title
            // and "Overdue" are left out when they do not apply; the done state is always there.
            QStringList parts;
            if (surface()) {
                const QString list = surface()->listTitle(r->taskID());
                if (!list.isEmpty())
                    parts << list;
            }
            if (r->inputs().isOverdue)
                parts << QStringLiteral("Overdue");
            parts << (isDone(*r) ? QStringLiteral("Done") : QStringLiteral("Not done"));
            return parts.join(QStringLiteral(", "));
        }
        default: return {};
        }
    }

    QStringList actionNames() const override
    {
        const TaskRowView* r = row();
        if (!r)
            return {};
        // The middle name follows the row's present state, so one of Expand and Collapse is
        // offered at a time.
        return {toggleAction(), r->isExpanded() ? kCollapseRowAction : kExpandRowAction, kDeleteRowAction};
    }
    QString localizedActionDescription(const QString& name) const override
    {
        if (name == toggleAction())
            return QStringLiteral("Mark as Done");
        if (name == kDeleteRowAction)
            return QStringLiteral("Delete task");
        return name;
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& name) override
    {
        TaskRowView* r = row();
        TasksListSurface* list = surface();
        if (!r || !list)
            return;
        const QString id = r->taskID();
        if (name == toggleAction())
            r->complete();  // a completion under way cannot be taken back, as with a second click
        else if (name == kExpandRowAction || name == kCollapseRowAction)
            list->setRowExpanded(id, name == kExpandRowAction);
        else if (name == kDeleteRowAction)
            list->deleteRow(id);
    }

private:
    // A row counts as done from the moment its completion starts, before the task itself says so.
    static bool isDone(const TaskRowView& r) { return r.isCompleting() || r.inputs().task.isCompleted(); }
    // object() turns null once the view is destroyed, which is why callers test the result. The
    // static cast holds because the constructor takes nothing but a TaskRowView.
    TaskRowView* row() const { return static_cast<TaskRowView*>(object()); }
    // Null when the row has no parent or its parent is not a list surface.
    TasksListSurface* surface() const { return row() ? qobject_cast<TasksListSurface*>(row()->parent()) : nullptr; }
};

// The surface lists its shown rows first, in page order, then its real widgets (the expanded row's
// title field, detail area and delete button).
class TasksListSurfaceAccessible final : public QAccessibleWidget {
public:
    explicit TasksListSurfaceAccessible(TasksListSurface* surface) : QAccessibleWidget(surface, QAccessible::List) {}

    int childCount() const override { return int(shownRows(surface()).size()) + QAccessibleWidget::childCount(); }

    // Rows take the first numbers and widgets the rest: with five rows, index 4 is the last row
    // and index 5 is the base class's child 0.
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0)
            return nullptr;
        const std::vector<TaskRowView*> rows = shownRows(surface());
        if (std::size_t(index) < rows.size())
            return QAccessible::queryAccessibleInterface(rows[std::size_t(index)]);
        return QAccessibleWidget::child(index - int(rows.size()));
    }

    // The inverse of child(): a shown row gives its position, and a widget's own index is moved up
    // by the number of rows. A row view that is not shown gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        const std::vector<TaskRowView*> rows = shownRows(surface());
        if (auto* view = qobject_cast<TaskRowView*>(child->object())) {
            const auto at = std::find(rows.begin(), rows.end(), view);
            return at == rows.end() ? -1 : int(at - rows.begin());
        }
        // The base class's -1 must be kept as it is; adding the row count would turn it into a
        // valid index.
        const int index = QAccessibleWidget::indexOfChild(child);
        return index < 0 ? -1 : index + int(rows.size());
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The expanded row's widgets lie over its painted band, so they answer first.
        const int widgets = QAccessibleWidget::childCount();
        for (int i = 0; i < widgets; ++i) {
            QAccessibleInterface* widget = QAccessibleWidget::child(i);
            if (widget && !widget->state().invisible && widget->rect().contains(x, y))
                return widget;
        }
        // The point comes in screen coordinates, but row places are in the surface's own.
        const QPointF local = surface()->mapFromGlobal(QPoint(x, y));
        for (TaskRowView* view : shownRows(surface())) {
            const TasksListSurface::RowPlace* place = surface()->place(view->taskID());
            if (place && place->rect.contains(local))
                return QAccessible::queryAccessibleInterface(view);
        }
        return nullptr;
    }

private:
    TasksListSurface* surface() const { return static_cast<TasksListSurface*>(widget()); }
};

// Qt asks its installed factories about objects of many kinds. Null means this one has no answer,
// and leaves the object to the others.
QAccessibleInterface* tasksListAccessible(const QString&, QObject* object)
{
    if (auto* view = qobject_cast<TaskRowView*>(object))
        return new TaskRowAccessible(view);
    if (auto* surface = qobject_cast<TasksListSurface*>(object))
        return new TasksListSurfaceAccessible(surface);
    return nullptr;
}

}  // namespace

void installTasksListAccessibility()
{
    // A local static is initialised once, even when several threads arrive together, so repeated
    // calls do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(&tasksListAccessible);
        return true;
    }();
    (void)installed;
}

}  // namespace mirn
