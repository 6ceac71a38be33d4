#pragma once

#include "platform/Calendar.h"
#include "platform/Date.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace mirn {

class MirnArch;
class TaskMeta;
namespace platform {
struct Reminder;
}

// The deferred reminder write of one opened task edit panel: the sheet keeps replacing `pending`, and
// the title and due date reach the reminder once when the panel closes (whichever closing path comes
// first) and, before that, each time the sheet's length field finishes editing. Main thread only.
class TaskEditCommit {
public:
    struct Pending {
        bool needsReplan = false;
        QString title;
        std::optional<platform::Date> dueDate;
        bool untouched = true;

        bool operator==(const Pending&) const = default;
    };

    using Write = std::function<void(const Pending&)>;

    TaskEditCommit(Pending pending, Write write);

    // The commit the week grid opens a panel with: the reminder's title and due date, untouched, and a
    // write through the central state's task edit.
    static std::shared_ptr<TaskEditCommit> forReminder(MirnArch& arch, std::shared_ptr<platform::Reminder> reminder,
                                                       std::shared_ptr<TaskMeta> meta);

    const Pending& pending() const { return pending_; }
    void setPending(const Pending& pending) { pending_ = pending; }
    bool hasWritten() const { return hasWritten_; }

    // The closing write: at most once, and never for an untouched edit.
    void flush();
    // A write that leaves the commit open (the length field finished editing).
    void writeInterim();

    // One pass of the central state's task edit with this Pending.
    static void deliver(const Pending& pending, MirnArch& arch, platform::Reminder& reminder,
                        const std::shared_ptr<TaskMeta>& meta);
    // Title, due date (to the minute, in the calendar's zone) and exactly one absolute alarm at the due
    // minute; no due date clears the components and every alarm. Saves nothing.
    static void applyPending(const Pending& pending, platform::Reminder& reminder, const platform::Calendar& calendar);

private:
    Pending pending_;
    Write write_;
    bool hasWritten_ = false;
};

}  // namespace mirn
