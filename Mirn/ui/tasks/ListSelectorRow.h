#pragma once

#include "state/ScheduleRecords.h"

#include <QColor>
#include <QToolButton>
#include <optional>
#include <vector>

namespace mirn {

class MotionValue;

// The pop-up menu that chooses the reminder list a task goes to: a coloured dot alone (compact) or
// the dot and the list's title (named). It shows the chosen list, or the fallback while none of the
// offered lists is chosen, and reports a choice through `listChosen`; it keeps no choice of its own
// beyond what its owner sets, and never talks to the reminders store.
class ListSelectorRow final : public QToolButton {
    Q_OBJECT
public:
    explicit ListSelectorRow(bool showsName, QWidget* parent = nullptr);
    ~ListSelectorRow() override;

    void setOptions(const std::vector<ReminderListOption>& options);
    // The owner's choice; nothing (or an id no option has) means none.
    void setSelectedListId(const std::optional<QString>& id);
    void setFallback(const std::optional<ReminderListOption>& fallback);

    const std::vector<ReminderListOption>& options() const { return options_; }
    const std::optional<QString>& selectedListId() const { return selected_; }
    bool showsName() const { return showsName_; }
    // The chosen option, else the fallback, else none.
    std::optional<ReminderListOption> selectedOption() const;
    // The colour the dot is drawn in at this moment (moves to a new list's colour over 0.25 s).
    QColor dotColour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Which option the shown list is, for a test of the menu: the id that carries the checkmark.
    static std::optional<QString> checkedId(const std::vector<ReminderListOption>& options,
                                            const std::optional<ReminderListOption>& shown);
    static std::optional<ReminderListOption> shownOption(const std::vector<ReminderListOption>& options,
                                                         const std::optional<QString>& selected,
                                                         const std::optional<ReminderListOption>& fallback);

Q_SIGNALS:
    // The person picked this list in the menu (also the one already checked).
    void listChosen(const QString& id);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void rebuildMenu();

    bool showsName_;
    std::vector<ReminderListOption> options_;
    std::optional<QString> selected_;
    std::optional<ReminderListOption> fallback_;
    QColor fromColour_;
    QColor toColour_;
    MotionValue* colourMix_ = nullptr;
};

}  // namespace mirn
