#pragma once

#include "state/HistoryEntry.h"

#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace mirn {

class MirnArch;
class PanelPresenter;

// The history panel: the tasks completed and the tasks deleted, as the central state keeps them
// (newest first, never reordered or cut), under "COMPLETED" and "DELETED". Under the pointer a
// completed row offers "undo" (only when it knows its reminder) and a deleted row "restore"; the row
// goes when the operation changes the list. "done" closes the panel through its host.
class HistoryView final : public QWidget {
    Q_OBJECT
public:
    // What the rows' buttons do with their entry: the central state's undo of a completion and
    // restore of a deleted task.
    struct Actions {
        std::function<void(const HistoryEntry&)> undoComplete;
        std::function<void(const HistoryEntry&)> restoreDeletedTask;
    };
    // The central state's own operations, as the main window wires them.
    static Actions actionsOf(MirnArch& arch);

    static constexpr int kPanelWidth = 520;

    // Opens the panel, 520 wide, beside the anchor of that name (the Tasks page's history button);
    // its id.
    static QUuid present(PanelPresenter& panels, MirnArch& arch, Actions actions, std::function<platform::Date()> now,
                         const QString& anchorName);

    // `now` gives the moment the "… ago" texts count from.
    HistoryView(MirnArch& arch, Actions actions, std::function<platform::Date()> now, QWidget* parent = nullptr);

    const std::optional<QUuid>& hoveredEntryID() const { return hoveredEntryID_; }
    // The pointer entered (true) or left (false) the row of an entry. Leaving clears the hover only
    // when that row still holds it.
    void hoverChanged(bool hovering, const QUuid& entryID);

    // The "… ago" text of an entry dated `date`, seen at `now`.
    static QString relativeText(platform::Date date, platform::Date now);

    // Filled while the lists are shown.
    QWidget* completedSection() const { return completedSection_; }
    QWidget* deletedSection() const { return deletedSection_; }
    QWidget* emptyNote() const { return emptyNote_; }
    QWidget* rowFor(const QUuid& entryID) const;
    // The row's button ("undo" or "restore"), shown only under the pointer; null when it has none.
    QWidget* buttonFor(const QUuid& entryID) const;
    int dividerCount() const { return dividers_; }

private:
    void rebuild();
    QWidget* makeSection(const QString& label, int topPadding, const std::vector<HistoryEntry>& entries, bool completed);
    void updateButtons();

    MirnArch& arch_;
    Actions actions_;
    std::function<platform::Date()> now_;
    std::optional<QUuid> hoveredEntryID_;
    QVBoxLayout* body_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* completedSection_ = nullptr;
    QWidget* deletedSection_ = nullptr;
    QWidget* emptyNote_ = nullptr;
    struct RowWidgets {
        QUuid id;
        QWidget* row = nullptr;
        QWidget* button = nullptr;
    };
    std::vector<RowWidgets> rows_;
    int dividers_ = 0;
};

}  // namespace mirn
