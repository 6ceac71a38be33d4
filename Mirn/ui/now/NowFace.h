#pragma once

#include <QWidget>

namespace mirn {

class NowView;

// One face of the Now screen: a view over the screen's state that brings itself up to date when told.
class NowFace : public QWidget {
    Q_OBJECT
public:
    NowFace(NowView& now, QWidget* parent) : QWidget(parent), now_(now) {}
    // Re-reads what the face shows; called after every change the screen reacts to.
    virtual void sync() {}
    // Whether the face shows the clock's time (and so wants a redraw when the minute turns).
    virtual bool showsClockTime() const { return false; }

protected:
    NowView& now_;
};

}  // namespace mirn
