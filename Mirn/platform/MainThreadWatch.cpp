#include "platform/MainThreadWatch.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <ctime>

namespace mirn::platform {

namespace {

qint64 threadCpuMilliseconds()
{
    timespec spent{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
    return static_cast<qint64>(spent.tv_sec) * 1000 + static_cast<qint64>(spent.tv_nsec) / 1000000;
}

}  // namespace

MainThreadWatch::MainThreadWatch(std::function<qint64()> now, qint64 limitMs, std::function<void(const Stall&)> report,
                                 QObject* parent)
    : QObject(parent), now_(std::move(now)), limitMs_(limitMs), report_(std::move(report))
{
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread())) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &MainThreadWatch::backAtLoop, Qt::DirectConnection);
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, &MainThreadWatch::backAtLoop, Qt::DirectConnection);
    }
    QCoreApplication::instance()->installEventFilter(this);
}

MainThreadWatch::~MainThreadWatch()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool MainThreadWatch::eventFilter(QObject* receiver, QEvent* event)
{
    const qint64 now = now_();
    // Timers and queued calls due together run one after another in one turn, and input waits for all
    // of them: the stretch lasts until the loop comes round. Work that posts its next slice gets a
    // turn of its own for it, since the loop takes what was posted meanwhile only in its next turn.
    if (busySince_ < 0) {
        busySince_ = now;
        cpuSince_ = threadCpuMilliseconds();
        longest_ = {};
    } else {
        noteLongest(now);
    }
    const QObject* owner = receiver->parent();
    current_ = {receiver->metaObject(), owner ? owner->metaObject() : nullptr, event->type(), now, 0};
    return false;
}

void MainThreadWatch::backAtLoop()
{
    // The work before the event loop first came round (making and showing the window) is the
    // launch's, not a stall.
    if (!looping_) {
        looping_ = true;
        busySince_ = -1;
        current_ = {};
        return;
    }
    if (busySince_ >= 0)
        endStretch(now_());
}

void MainThreadWatch::endStretch(qint64 now)
{
    noteLongest(now);
    if (now - busySince_ > limitMs_ && report_)
        report_({busySince_, now - busySince_, longest_.type, longest_.receiver, longest_.owner, longest_.spent,
                 threadCpuMilliseconds() - cpuSince_});
    busySince_ = -1;
    current_ = {};
}

void MainThreadWatch::noteLongest(qint64 now)
{
    if (current_.at < 0)
        return;
    current_.spent = now - current_.at;
    if (current_.spent >= longest_.spent)
        longest_ = current_;
    current_.at = -1;
}

}  // namespace mirn::platform
