#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QToolButton;

namespace mirn {

class DoneMark;
class DurationField;
class MirnArch;
class RuledNoteEditor;
class TaskRowView;

// The detail area of an expanded task row: the ruled notes and the column of Length, Effort, Due and
// List, placed by `TaskRowDetailLayout`. Notes and length go into the row's edit state; effort, due
// date and list are written at once.
class TaskRowDetailView final : public QWidget {
    Q_OBJECT
public:
    TaskRowDetailView(MirnArch& arch, TaskRowView& row, QWidget* parent = nullptr);
    ~TaskRowDetailView() override;

    TaskRowView& row() const { return row_; }
    // Shows the row's edit state and its task as they are now.
    void refresh();

    RuledNoteEditor* notesEditor() const { return notes_; }
    DurationField* lengthField() const { return length_; }
    QWidget* effortLine() const { return effort_; }
    QWidget* dueChip() const { return due_; }
    // How far the chip's changed words have faded in after a swap (1 at rest).
    double dueSwapLevel() const;
    QToolButton* listButton() const { return listButton_; }
    // The menu of lists as the list button shows it.
    QMenu* listMenu() const;
    // The due popover (built on first use).
    QWidget* duePopover() const { return popover_; }
    void openDuePopover();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void heightChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();
    void rebuildListMenu();
    void refreshLength();
    void refreshDuePopover();

    MirnArch& arch_;
    TaskRowView& row_;
    RuledNoteEditor* notes_ = nullptr;
    QWidget* column_ = nullptr;
    DurationField* length_ = nullptr;
    DoneMark* doneMark_ = nullptr;
    QLabel* doneText_ = nullptr;
    QLabel* whisper_ = nullptr;
    QWidget* effort_ = nullptr;
    QWidget* due_ = nullptr;
    QWidget* listDot_ = nullptr;
    QToolButton* listButton_ = nullptr;
    QWidget* popover_ = nullptr;
    bool refreshing_ = false;
};

}  // namespace mirn
