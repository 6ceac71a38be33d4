#pragma once

#include <QObject>

namespace mirn {

// The seconds of the running focus session, written by the timer tick and shown by the Now screen.
// Kept apart from the central state so that the one-second tick redraws only what shows the time.
class FocusClock final : public QObject {
    Q_OBJECT
public:
    explicit FocusClock(QObject* parent = nullptr) : QObject(parent) {}

    double elapsed() const { return elapsed_; }
    void setElapsed(double seconds);

Q_SIGNALS:
    void elapsedChanged();

private:
    double elapsed_ = 0.0;
};

}  // namespace mirn
