#pragma once

#include "ui/kit/Tokens.h"
#include "ui/tasks/TaskRowEditor.h"

#include <QObject>
#include <QRectF>

#include <optional>

class QPainter;
class QWidget;

namespace mirn {

class MirnArch;
class MotionValue;

namespace platform {
class Clock;
}

// One task row of the Tasks page, drawn by the page's list surface: the list dot, the done mark, the
// title and its time text, and when expanded the editable title band with its delete zone. It keeps
// the row's own state (edit state, completion sequence, title editing) and does its own hit tests;
// the expanded row's detail area is a widget the surface places under the line.
class TaskRowView final : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        UnifiedTask task;
        std::optional<QString> scheduledTime;
        bool isOverdue = false;
        bool isAnyTime = false;
        bool showListDot = true;
        bool isLastInGroup = false;
        Tone listColor = MirnPalette::rule;
    };

    static constexpr double kLineHeight = 52;
    static constexpr double kTrailingInset = 16;
    static constexpr double kDeleteZone = 28;
    // Times of the completion sequence, from the click.
    static constexpr double kCompletionWriteDelay = 0.78;
    static constexpr double kCompletionCheckDelay = 0.15;

    TaskRowView(MirnArch& arch, platform::Clock& clock, Inputs inputs, QObject* parent = nullptr);
    ~TaskRowView() override;

    const Inputs& inputs() const { return inputs_; }
    // Fresh inputs from the page; a due date or completion flag that changed under a completing row
    // puts it back.
    void setInputs(Inputs inputs);
    QString taskID() const { return inputs_.task.id(); }
    TaskRowEditor& editor() { return editor_; }
    const TaskRowEditor& editor() const { return editor_; }

    bool isExpanded() const { return expanded_; }
    // The page's expansion of this row: expanding loads the edit state, collapsing flushes it.
    void setExpanded(bool expanded);
    bool isEditingTitle() const { return editingTitle_; }
    void setEditingTitle(bool editing);
    bool isDeleteHovering() const { return deleteHovering_; }
    void setDeleteHovering(bool hovering);

    // ---- Completion
    bool isCompleting() const { return editor_.isCompleting; }
    bool rowCollapsed() const { return rowCollapsed_; }
    double circleScale() const;
    double titleOpacity() const;
    double rowOpacity() const;
    // Sound, the mark swelling, the title dimming, the row folding and fading; the completion is
    // written 0.78 s after the click and the row comes back when it did not take hold.
    void complete();
    void revertCompletion();

    // ---- Geometry, in the row's own coordinates (x from the row's leading edge)
    // The row's height over its line and its detail area of `detailHeight`, opened as far as the
    // expansion spring has got (a collapsing row closes over the detail height it last had).
    double height(double detailHeight) const;
    // 0 collapsed … 1 expanded, moving on the row expansion spring.
    double expansion() const;
    bool isExpansionMoving() const;
    double leadingInset() const { return inputs_.showListDot ? 65 : 47; }
    QRectF dotRect() const;
    QRectF checkRect() const;
    QRectF bandRect(double width) const;
    QRectF deleteRect(double width) const;
    // The width the title takes in the band (the edit title when expanded).
    double titleWidth() const;

    // The list colour as drawn now: a new list colour fades in over 0.25 s (dot and expanded outline).
    QColor shownListColor(const QWidget* surface, double opacity = 1.0) const;
    bool isListColorFading() const;

    // A tap in the title band at `x` (from the band's leading edge).
    void handleBandTap(double x, double bandWidth);
    void paint(QPainter& painter, const QRectF& rect, const QWidget* surface) const;

Q_SIGNALS:
    void changed();
    void expansionRequested(bool expanded);
    void titleEditingChanged(bool editing);

private:
    void schedule(double delay, std::function<void()> work);

    MirnArch& arch_;
    platform::Clock& clock_;
    Inputs inputs_;
    TaskRowEditor editor_;
    bool expanded_ = false;
    bool editingTitle_ = false;
    bool deleteHovering_ = false;
    bool rowCollapsed_ = false;
    MotionValue* circleScale_;
    MotionValue* titleOpacity_;
    MotionValue* rowOpacity_;
    MotionValue* fold_;
    MotionValue* fill_;
    MotionValue* open_;
    MotionValue* listTint_;  // 0 at the previous list colour … 1 at the current one
    Tone listColorFrom_;
    mutable double lastDetailHeight_ = 0;
};

}  // namespace mirn
