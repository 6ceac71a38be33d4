#pragma once

#include <QString>
#include <QUuid>
#include <QWidget>
#include <cstdint>

class QLineEdit;

namespace mirn {

class HabitStore;

// "NAME THIS WOOD": a field whose placeholder proposes a default name for the practice's wood,
// "Suggest another" to step to the next proposal, and "Name it", which stores the typed name (or the
// proposal when the field is empty) and closes the panel. Return stores nothing.
class WoodNamingSheet final : public QWidget {
    Q_OBJECT
public:
    WoodNamingSheet(HabitStore& store, const QUuid& habitID, QWidget* parent = nullptr);

    const QUuid& habitID() const { return habitID_; }
    QString name() const;
    std::int64_t reroll() const { return reroll_; }
    // Worked out afresh from the store each time.
    QString proposal() const;

    void suggestAnother();
    void nameIt();

protected:
    void changeEvent(QEvent* event) override;

private:
    void showProposal();
    void applyFieldFont();

    HabitStore& store_;
    QUuid habitID_;
    std::int64_t reroll_ = 0;
    QLineEdit* field_ = nullptr;
};

}  // namespace mirn
