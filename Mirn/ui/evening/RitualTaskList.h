#pragma once

#include "ui/kit/Motion.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

namespace mirn {

class RitualRowButton;

// Tomorrow's task rows in the ritual's work beat: the kept rows, then under "set aside" the rows set
// aside. Each task keeps its row widget for as long as it is listed, so a change only makes the rows
// that arrive and removes the ones that leave; a row that changes place glides there, and a row moving
// between kept and set aside takes on its new look (faded, hollow dot) on the way.
class RitualTaskList final : public QWidget {
    Q_OBJECT
public:
    struct Row {
        QString id;
        QString title;
        QString help;
        bool setAside = false;
    };
    explicit RitualTaskList(QWidget* parent = nullptr);

    // Shows `rows` (kept rows first, then the set-aside ones, each group in order). With an animation
    // the rows move, fade and change look on it (under reduce motion they change look and fade in
    // place, without travelling); without one everything lands at once.
    void setRows(const std::vector<Row>& rows, const std::optional<Animation>& animation);

    RitualRowButton* row(const QString& id) const;
    // Where a task's row is drawn now (its top, in this widget), how far it has gone towards the
    // set-aside look (0 kept, 1 set aside), and how present it is (0 arriving or gone, 1 shown).
    double rowTop(const QString& id) const;
    double asideShare(const QString& id) const;
    double presence(const QString& id) const;
    // Where the row is going.
    double targetTop(const QString& id) const;
    bool isMoving() const;
    // Lands every motion under way on its end (a hidden list runs no motion).
    void finishMotion();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int kLabelTop = 18;
    static constexpr int kLabelBottom = 2;

Q_SIGNALS:
    void rowClicked(const QString& id);
    // The list's height moved (each frame of a change of height).
    void heightChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Slot {
        QPointer<RitualRowButton> button;
        MotionValue* top = nullptr;
        MotionValue* aside = nullptr;
        MotionValue* presence = nullptr;
        bool hairline = false;
        bool leaving = false;
    };
    void place();
    void applyLook(Slot& slot);
    void dropSlot(const QString& id);
    double labelHeight() const;

    std::map<QString, Slot> slots_;
    MotionValue* height_ = nullptr;
    MotionValue* labelTop_ = nullptr;
    MotionValue* labelPresence_ = nullptr;
};

}  // namespace mirn
