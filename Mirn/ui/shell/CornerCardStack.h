#pragma once

#include "ui/kit/Tokens.h"

#include <QFont>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

namespace mirn {

class MotionValue;

// The short notices in the window's bottom-trailing corner, top to bottom 8 apart and aligned to the
// trailing edge: the move-undo card ("Moved." and "Undo", with the due-today offer when there is one),
// the completion-pull card, the write-failure card and the delete-undo card ("Deleted." and "Undo"). The stack keeps no state of its own: its host
// sets the inputs from the central state, and a card is on screen while its input is present. Cards
// come in from the bottom edge while fading in and leave the same way; the stack sits 20 from the
// bottom and trailing edges of its parent and takes clicks only on its cards.
class CornerCardStack final : public QWidget {
    Q_OBJECT
public:
    struct DueTodayCopy {
        QString primaryCopy;
        QString deadlineCopy;
        bool operator==(const DueTodayCopy&) const = default;
    };
    struct MoveUndoModel {
        std::optional<DueTodayCopy> dueTodayOffer;
        bool operator==(const MoveUndoModel&) const = default;
    };
    enum class DueTodayAction { putBack, changeDeadline };
    Q_ENUM(DueTodayAction)

    struct Inputs {
        std::optional<MoveUndoModel> moveUndo;
        std::optional<QString> completionPullCopy;
        std::optional<QString> writeFailureMessage;
        bool writeFailureWraps = true;
        // The write-failure card offers "Dismiss" (it does not leave by itself).
        bool writeFailureDismissable = false;
        // A deletion waits out its undo window ("Deleted." and "Undo").
        bool deleteUndo = false;
        // Without an action behind it a text is shown but not offered as a button ("Undo" is left out).
        bool canUndo = true;
        bool canAnswerDueToday = true;
        bool canAcceptCompletionPull = true;
        bool operator==(const Inputs&) const = default;
    };

    enum class CardKind { moveUndo, completionPull, writeFailure, deleteUndo };
    // Where the clickable texts of a card sit, for hit testing and tests.
    enum class Target { undo, putBack, changeDeadline, acceptCompletionPull, undoDelete, dismissWriteFailure };

    static constexpr double kInset = 20;
    static constexpr double kSpacing = 8;
    static constexpr double kOfferMaxWidth = 260;
    static constexpr double kWrapWidth = 280;
    // Room kept around each card for its shadow.
    static constexpr int kShadowMargin = 8;

    explicit CornerCardStack(QWidget* parent);
    ~CornerCardStack() override;

    const Inputs& inputs() const { return inputs_; }
    void setInputs(const Inputs& inputs);

    // The cards on screen, top first (leaving ones included until they have gone).
    std::vector<CardKind> cards() const;
    // A card's frame in the stack, without its shadow; none when it is not on screen.
    std::optional<QRectF> cardFrame(CardKind kind) const;
    // A clickable text's frame in the stack; none when it is not shown.
    std::optional<QRectF> targetFrame(Target target) const;
    // A card's text runs as laid out (for tests: wrapping and widths).
    struct TextRun {
        QString text;
        QFont font;
        Tone ink;
        double opacity = 1.0;
        QRectF frame;  // in the card, content inset included
        std::optional<Target> target;
        bool wraps = false;
    };

    // The card's runs and size for a given width limit (the window's), without the stack.
    struct CardLayout {
        QSizeF size;
        std::vector<TextRun> runs;
    };
    static CardLayout layOut(CardKind kind, const Inputs& inputs, double availableWidth);

    // Clicks as the stack turns them into requests.
    void clickAt(const QPointF& point);

Q_SIGNALS:
    void undoRequested();
    void dueTodayActionRequested(mirn::CornerCardStack::DueTodayAction action);
    void completionPullAccepted();
    void deleteUndoRequested();
    void writeFailureDismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Card {
        CardKind kind;
        CardLayout layout;
        MotionValue* presence = nullptr;
        bool leaving = false;
        QPointF origin;  // card frame top-left in the stack
    };
    void syncCards();
    // With `force` unset, a relayout waits while the pointer rests on the stack.
    void relayout(bool force = false);
    // The stack's frame moved to the leading side of the papers in the page's corner it would cover.
    QRect keptClear(QRect place) const;
    Card* find(CardKind kind);
    const Card* find(CardKind kind) const;
    std::optional<Target> targetAt(const QPointF& point) const;

    Inputs inputs_;
    std::vector<Card> cards_;
    bool travels_ = true;
    // The pointer is over the stack, and a relayout is waiting for it to leave.
    bool pointerInside_ = false;
    bool relayoutHeld_ = false;
};

}  // namespace mirn
