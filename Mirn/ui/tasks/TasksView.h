#pragma once

#include "ui/tasks/TaskRowView.h"
#include "ui/tasks/TasksPageModel.h"

#include <QElapsedTimer>
#include <QHash>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace mirn {

class CalendarManager;
class MastheadGlyphButton;
class MirnArch;
class MirnEmptyState;
class MirnPreferencesManager;
class MotionValue;
class PageMasthead;
class PanelPresenter;
class TaskRowDetailView;
class TaskRowView;
class TasksEmptyPage;
class TasksListSurface;
class TasksReminderAccessAskPage;

namespace platform {
class Clock;
class NotificationCenter;
}  // namespace platform

// The Tasks tab: the masthead with its counts and the Lists and History buttons, the quick-add line,
// and the open tasks in groups, each a task row that completes, expands, edits, moves between lists
// and can be dragged onto today to lock it in. With no task open it shows the empty page over the
// list; without access to the task lists (after it was once granted) the access page instead.
class TasksView final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        MirnArch& arch;
        CalendarManager& calendarManager;
        MirnPreferencesManager& preferences;
        PanelPresenter& panels;
        platform::Clock& clock;
        platform::NotificationCenter& notifications;
    };

    explicit TasksView(Services services, QWidget* parent = nullptr);
    ~TasksView() override;

    // The quick-add line sits above the list; the page takes ownership.
    void setQuickAddLine(QWidget* line);
    QWidget* quickAddLine() const { return quickAdd_; }
    // Opens the history panel and gives its id (the shell builds it); without one the button is hidden.
    void setHistoryPresenter(std::function<QUuid()> present);
    // Opens the task lists folder from the access page; the desktop's file manager when none.
    void setFolderOpener(std::function<void()> open);

    // ---- State, for the shell and for tests
    const TasksPageModel& model() const { return *model_; }
    QString subtitle() const;
    std::optional<QString> expandedTaskID() const { return expandedTaskID_; }
    // The rows' expansion: expanding pins the row to its current group and closes any other row.
    void setExpanded(const QString& taskID, bool expanded);
    // Collapses the expanded row; false when none was expanded.
    bool collapseExpandedRow();
    bool isPeekingAtHidden() const { return peeking_; }
    void peekAtHiddenLists();
    std::set<QString> hiddenListIDs() const;
    // The access page's restricted flag when it is shown.
    std::optional<bool> accessAsk() const;

    TasksListSurface* surface() const { return surface_; }
    QScrollArea* scrollArea() const { return scroll_; }
    TaskRowView* rowView(const QString& taskID) const;
    TaskRowDetailView* detailView() const;
    QLineEdit* titleField() const;
    // A row's line in the page's coordinates; empty when the row is not shown.
    QRectF rowLineRect(const QString& taskID) const;
    // The bottom of the today section in the page's coordinates; 0 when it is not on screen.
    double focusZoneMaxY() const;
    bool isDragTarget() const;
    std::optional<QString> draggingTaskID() const;
    MirnEmptyState* everyListOffNotice() const { return notice_; }
    TasksEmptyPage* emptyPage() const { return empty_; }
    // The paper-coloured fade over the list's top 18 and bottom 24 points.
    QWidget* edgeFade() const { return edgeFade_; }
    TasksReminderAccessAskPage* accessPage() const { return access_; }
    MastheadGlyphButton* listsButton() const { return listsButton_; }
    MastheadGlyphButton* historyButton() const { return historyButton_; }
    std::optional<QUuid> listsPanelID() const { return listsPanelID_; }
    // Builds the page again from the central state now (changes are otherwise picked up on the next turn).
    void refreshNow();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class TasksListSurface;

    void scheduleRefresh();
    void refresh();
    // The model of the central state as it stands (an expanded task that left the list is let go).
    std::shared_ptr<const TasksPageModel> buildModel();
    // Shows `model`: the subtitle, the access page, the rows and the empty page.
    void showModel(std::shared_ptr<const TasksPageModel> model);
    void presentListsPanel();
    void presentHistoryPanel();
    void placeOverlays();
    void reportAnchors();

    Services s_;
    std::shared_ptr<const TasksPageModel> model_;
    std::optional<QString> expandedTaskID_;
    std::optional<TasksRenderGroup> pinnedGroup_;
    bool peeking_ = false;
    bool refreshPending_ = false;
    bool staleWhileHidden_ = false;
    qint64 lastRefreshMs_ = 0;
    QElapsedTimer sinceRefresh_;  // since the page last took a model
    std::shared_ptr<TasksTitleOrders> titleOrders_;  // from one model to the next, and from one page to the next
    quint64 refreshGeneration_ = 0;  // counts the page's builds; a model made for a later turn is shown only while it is the last
    static constexpr size_t kLongList = 2000;
    std::optional<QUuid> listsPanelID_;
    std::optional<QUuid> historyPanelID_;
    std::function<QUuid()> presentHistory_;
    std::function<void()> openFolder_;

    PageMasthead* masthead_ = nullptr;
    QLabel* subtitle_ = nullptr;
    MastheadGlyphButton* listsButton_ = nullptr;
    MastheadGlyphButton* historyButton_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
    QWidget* quickAdd_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    TasksListSurface* surface_ = nullptr;
    MirnEmptyState* notice_ = nullptr;
    TasksEmptyPage* empty_ = nullptr;
    TasksReminderAccessAskPage* access_ = nullptr;
    QWidget* edgeFade_ = nullptr;
    std::optional<bool> shownAccess_;
    std::optional<bool> shownEmpty_;
};

// The scrolling surface of the Tasks page: paints the sections and their rows and does the rows' hit
// tests, their drag onto today and their context menu; hosts the expanded row's detail area and
// title field.
class TasksListSurface final : public QWidget {
    Q_OBJECT
public:
    struct RowPlace {
        QString taskID;
        QRectF rect;  // the whole row, in the surface's coordinates
    };
    struct SectionPlace {
        TasksRenderGroup group;
        QRectF rect;
        bool isFirst = false;
        std::vector<RowPlace> rows;
    };

    static constexpr double kSidePadding = 34;
    static constexpr double kHeaderColumn = 100;
    // The list fades out under its top 18 points.
    static constexpr double kListTopFade = 18;
    // Where a section's day label is drawn (its top, surface coordinates) with the list scrolled to
    // `viewTop`: in place, or held just below the top fade while the section's rows scroll past, until
    // the section's end pushes it out. `labelHeight` runs from the top to the rule under the label.
    static double stickyLabelTop(double sectionTop, double sectionBottom, double viewTop, double labelHeight);

    TasksListSurface(TasksView& page, TasksView::Services services, QWidget* parent = nullptr);
    ~TasksListSurface() override;

    // Takes the page's model: rows are kept by task id and dropped for gone ones; a row is made only
    // when something asks for it (its paint, a click, an expansion), so a long list costs its screen.
    void rebuild(std::shared_ptr<const TasksPageModel> model, const std::optional<QString>& expandedID, bool showNotice);
    void relayout();

    const std::vector<SectionPlace>& sections() const { return sections_; }
    // The row of a shown task, made on first ask; none for a task not shown.
    TaskRowView* row(const QString& taskID) const;
    TaskRowDetailView* detail() const { return detail_; }
    QLineEdit* titleField() const { return titleField_; }
    // The expanded row's delete button over its drawn glyph: what keyboard and assistive tools press.
    QAbstractButton* deleteButton() const { return deleteButton_; }
    const RowPlace* place(const QString& taskID) const;
    double rowsLeft() const { return kSidePadding + kHeaderColumn; }
    double rowsWidth() const { return std::max(0.0, width() - 2 * kSidePadding - kHeaderColumn); }
    std::optional<QString> draggingTaskID() const { return dragging_; }
    bool isDragTarget() const { return dragTarget_; }
    // The drag's motion: the lifted look of the dragged row (0…1), the today highlight and the
    // "Lock in" badge (0…1 each), and the row that springs back to its place after a release.
    double liftLevel() const;
    double highlightLevel() const;
    double badgeLevel() const;
    std::optional<QString> settlingTaskID() const { return settling_; }
    double settleOffset() const;
    // When the open tasks change, rows and sections glide from where they were to their new places
    // (ease-out 0.28 s): how far a row is still drawn from its place.
    double reflowOffset(const QString& taskID) const;
    // "Take a look" fades the rows of the hidden lists in (ease-out 0.2 s): their opacity now.
    void revealRows();
    double revealLevel() const;
    QSize sizeHint() const override;

    // The row's menu as the context menu shows it.
    void fillContextMenu(class QMenu& menu, const QString& taskID);
    // What assistive tools read and do on a painted row.
    QString listTitle(const QString& taskID) const;
    void setRowExpanded(const QString& taskID, bool expanded);
    void deleteRow(const QString& taskID);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    const RowPlace* rowAt(const QPointF& point) const;
    void ensureDetail(TaskRowView* row);
    void dropDetail();
    void placeTitleField();
    void placeDeleteButton();
    double pageY(double surfaceY) const;
    void paintSection(QPainter& painter, const SectionPlace& section) const;
    void paintLifted(QPainter& painter, const RowPlace& place, double offset) const;
    void setDragTarget(bool over);
    void settleDrop(double offset);
    // Where the rows stood before a rebuild, and how far each row of an unfinished glide was still drawn
    // from its place.
    struct FormerPlaces {
        std::vector<SectionPlace> sections;
        QHash<QString, double> drawnOff;
    };
    void startReflow(const FormerPlaces& former);
    double sectionReflowOffset(const SectionPlace& section) const;

    // The row at (section, index) of shown(), made now.
    TaskRowView* makeRow(const QString& taskID, std::size_t section, std::size_t index) const;
    // The row at (section, index) of shown(), made on first ask without indexing the list.
    TaskRowView* rowAtPlace(std::size_t section, std::size_t index, const QString& taskID) const;
    // The buckets shown: the model's, none while the notice stands.
    const std::vector<TasksRenderBucket>& shown() const;
    // What the row at (section, index) of shown() draws.
    TaskRowView::Inputs inputsAt(std::size_t section, std::size_t index) const;
    const RowPlace* placeAt(const QString& taskID) const;

    TasksView& page_;
    TasksView::Services s_;
    mutable std::map<QString, TaskRowView*> rows_;
    mutable QHash<const TaskRowView*, std::pair<size_t, size_t>> madeAt_;  // where each made row stands in shown()
    // Where each shown row stands (section, row) in shown() and sections_, by task id, made on first ask.
    const QHash<QString, std::pair<size_t, size_t>>& placeIndex() const;
    mutable QHash<QString, std::pair<size_t, size_t>> placeIndex_;
    mutable bool placeIndexStale_ = true;
    // The list colours its rows take.
    std::map<QString, Tone> tones_;
    std::vector<SectionPlace> sections_;
    std::shared_ptr<const TasksPageModel> model_;
    bool showNotice_ = false;
    bool rebuilding_ = false;
    bool placesStale_ = true;  // sections_ no longer follow the shown rows' order
    double contentHeight_ = 0;
    TaskRowDetailView* detail_ = nullptr;
    QLineEdit* titleField_ = nullptr;
    QAbstractButton* deleteButton_ = nullptr;
    std::optional<QString> pressedID_;
    QPointF pressPoint_;
    std::optional<QString> dragging_;
    double dragStartY_ = 0;
    double dragY_ = 0;
    bool dragTarget_ = false;
    std::optional<QString> settling_;
    double settleFromTop_ = 0;
    MotionValue* lift_ = nullptr;
    MotionValue* highlight_ = nullptr;
    MotionValue* badge_ = nullptr;
    MotionValue* settle_ = nullptr;
    // Row id → old top − new top, only for rows whose glide crosses the page's visible band: a
    // list of thousands moved by one row glides on screen only.
    QHash<QString, double> reflowFrom_;
    double reflowReach_ = 0;  // the largest distance in reflowFrom_
    std::vector<std::pair<TasksRenderGroup, double>> sectionReflowFrom_;
    MotionValue* reflow_ = nullptr;
    MotionValue* reveal_ = nullptr;
};

}  // namespace mirn
