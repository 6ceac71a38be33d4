#pragma once

#include "ui/tasks/TasksListVisibility.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace mirn {

class ListColourCard;
class MirnArch;
class MirnPreferencesManager;
class ReminderListStateControl;

// The reminder lists page: one row per list with its colour dot, title, open count and state control
// (work, just reminders, off). States are written through the central state, colours through the
// preferences; the page keeps nothing of its own but which card is open and which row is hovered.
class ReminderListsPage final : public QWidget {
    Q_OBJECT
public:
    enum class Chrome { sheet, settingsPanel };

    ReminderListsPage(MirnArch& arch, MirnPreferencesManager& preferences, Chrome chrome, bool showsDoneButton,
                      std::function<void()> dismiss = {}, QWidget* parent = nullptr);
    ~ReminderListsPage() override;

    // The rows as the central state and the preferences give them now.
    std::vector<TasksListVisibility::ListRow> rows() const;
    std::optional<QString> openListID() const { return openListID_; }
    std::optional<QString> hoveredRowID() const { return hoveredRowID_; }

    void setState(ReminderListState state, const QString& listID);
    void hoverChanged(bool inside, const QString& listID);
    void toggleColorCard(const QString& listID);
    void openColorCard(const QString& listID);
    void closeColorCard();
    void clearColorOverride(const QString& listID);
    // "Colored <swatch>" or "Using the list's own color".
    QString colorHint(const QString& listID) const;

    ReminderListStateControl* stateControl(const QString& listID) const;
    QWidget* colorDot(const QString& listID) const;
    ListColourCard* colorCard() const { return card_; }
    // Where the card goes for a dot rectangle on a page of `pageHeight`: its top and whether it opens above.
    static std::pair<double, bool> cardTop(const QRectF& dot, double pageHeight);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    // Makes up to `count` more of the shown rows; the rest follow on later turns.
    void makeRows(std::size_t count);
    void placeCard();
    // The card comes in with a fade and (motion allowed) a scale from 0.92 about the corner nearest its
    // dot; it leaves with a fade.
    void cardEnters();
    void cardLeaves();

    MirnArch& arch_;
    MirnPreferencesManager& preferences_;
    Chrome chrome_;
    bool showsDoneButton_;
    std::function<void()> dismiss_;
    std::optional<QString> openListID_;
    std::optional<QString> hoveredRowID_;
    QVBoxLayout* rowsLayout_ = nullptr;
    QWidget* notice_ = nullptr;
    QLabel* emptyText_ = nullptr;
    std::vector<QWidget*> rowWidgets_;
    std::vector<QWidget*> rowBatches_;  // the rows' holders, a batch of rows each
    std::vector<TasksListVisibility::ListRow> shownRows_;
    ListColourCard* card_ = nullptr;
    bool cardAbove_ = false;
    bool moreRowsPending_ = false;
    QPointer<QWidget> cardEntering_;
};

}  // namespace mirn
