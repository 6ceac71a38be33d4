#pragma once

#include <QObject>

namespace mirn {

// Carries the Schedule tab's closing phase into the ritual's panel, which was built once.
class RitualCloseSignal final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool isClosing() const { return isClosing_; }
    void setIsClosing(bool value)
    {
        if (isClosing_ == value)
            return;
        isClosing_ = value;
        Q_EMIT isClosingChanged(value);
    }

Q_SIGNALS:
    void isClosingChanged(bool isClosing);

private:
    bool isClosing_ = false;
};

}  // namespace mirn
