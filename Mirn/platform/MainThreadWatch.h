#pragma once

#include <QEvent>
#include <QObject>

#include <functional>

namespace mirn::platform {

// Tells each stretch of work on the main thread that kept it from its event loop longer than a limit.
// It has no beat of its own, so an idle program stays asleep: a stretch starts with the first event
// the thread delivers after its loop last came round, and ends when the loop comes round again (the
// dispatcher's aboutToBlock or awake, whichever it emits between its turns). Everything the loop runs in
// one turn is one stretch, since input waits for all of it.
class MainThreadWatch final : public QObject {
public:
    struct Stall {
        qint64 startedAt = 0;
        qint64 lasted = 0;
        // The event that held the stretch longest: from its start to the next event's (an event sent
        // from inside another's handler takes over from there).
        QEvent::Type longestType = QEvent::None;
        const QMetaObject* longestReceiver = nullptr;
        const QMetaObject* longestOwner = nullptr;
        qint64 longestSpent = 0;
        // The main thread's own CPU time over the stretch: far below `lasted`, the thread was kept
        // waiting (for a core on a busy machine, a lock, a file) rather than working.
        qint64 cpuSpent = 0;
    };

    // `now` gives milliseconds on any steady clock; `report` is called for each stretch over `limitMs`.
    MainThreadWatch(std::function<qint64()> now, qint64 limitMs, std::function<void(const Stall&)> report,
                    QObject* parent = nullptr);
    ~MainThreadWatch() override;

    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    struct Delivery {
        const QMetaObject* receiver = nullptr;
        const QMetaObject* owner = nullptr;
        QEvent::Type type = QEvent::None;
        qint64 at = -1;
        qint64 spent = 0;
    };

    void backAtLoop();
    void endStretch(qint64 now);
    void noteLongest(qint64 now);

    std::function<qint64()> now_;
    const qint64 limitMs_;
    std::function<void(const Stall&)> report_;
    qint64 busySince_ = -1;
    qint64 cpuSince_ = 0;
    Delivery current_;
    Delivery longest_;
    bool looping_ = false;
};

}  // namespace mirn::platform
