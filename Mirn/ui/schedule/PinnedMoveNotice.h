#pragma once

#include "model/ScheduledBlock.h"
#include "platform/Calendar.h"
#include "platform/Date.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <vector>

class QLabel;
class QPushButton;

namespace mirn {

class MirnArch;

// A block of a pinned task that the planner moved to make room for something due.
struct PinnedMove {
    QString taskID;
    std::optional<QString> explanationText;
    platform::Date start;
};

// "<task>@<whole seconds since 2001 of the move's local midnight>": one key per task and day.
QString pinnedDisplacementKey(const QString& taskID, platform::Date date, const platform::Calendar& calendar);
// The tasks, each once in order of first appearance, moved with an explanation beginning "Moved from "
// whose key is not acknowledged.
std::vector<QString> unacknowledgedPinnedMoves(const std::vector<PinnedMove>& moves, const std::set<QString>& acknowledged,
                                               const std::function<QString(const PinnedMove&)>& key);
std::vector<PinnedMove> pinnedMoves(const std::vector<ScheduledBlockRef>& blocks);

// The one-line notice above the week grid while a pinned task was moved and not acknowledged; "Got it"
// remembers every current move's key under "week.acknowledgedPinDisplacements".
class PinnedMoveNotice final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kAcknowledgedKey = "week.acknowledgedPinDisplacements";

    explicit PinnedMoveNotice(MirnArch& arch, QWidget* parent = nullptr);

    std::set<QString> acknowledged() const;
    void acknowledge();
    QPushButton* gotItButton() const { return gotIt_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    MirnArch& arch_;
    QLabel* text_ = nullptr;
    QPushButton* gotIt_ = nullptr;
};

}  // namespace mirn
