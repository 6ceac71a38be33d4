#pragma once

#include <QMutex>
#include <QObject>
#include <QStringList>

namespace mirn {

// What the stores found damaged at launch, in words for the person. A store reports from whichever
// thread opened it, often before any window exists; the window takes the notices when it is made and
// again at each report, and shows them.
class StoreDamageNotices final : public QObject {
    Q_OBJECT
public:
    static StoreDamageNotices& shared();

    void report(const QString& notice);
    // The notices not yet taken, oldest first; they are taken only once.
    QStringList take();

Q_SIGNALS:
    // Queued to the object's thread; `take()` gives the notice.
    void reported();

private:
    QMutex mutex_;
    QStringList pending_;
};

}  // namespace mirn
