/*
 * Signals a change of the elapsed seconds only when the number differs.
 */
#include "focus/FocusClock.h"

namespace mirn {

void FocusClock::setElapsed(double seconds)
{
    if (elapsed_ == seconds)
        return;
    // Stored before the signal, so a slot that reads elapsed() gets the new value.
    elapsed_ = seconds;
    Q_EMIT elapsedChanged();
}

}  // namespace mirn
