#pragma once

#include <QWidget>

#include <vector>

class QLabel;

namespace mirn {

class NowView;
struct NowBlockPlace;

// A wrapping label on a row of its own: as wide as the row allows up to `maximumWidth`, centred,
// and as tall as its wrapped lines (a label centred by a column's alignment would keep the height of
// one line and cut the rest).
QWidget* nowCentredRow(QLabel* label, int maximumWidth, QWidget* parent);

// One face of the Now screen: a view over the screen's state that brings itself up to date when told.
class NowFace : public QWidget {
    Q_OBJECT
public:
    NowFace(NowView& now, QWidget* parent) : QWidget(parent), now_(now) {}
    // Re-reads what the face shows; called after every change the screen reacts to.
    virtual void sync() {}
    // Whether the face shows the clock's time (and so wants a redraw when the minute turns).
    virtual bool showsClockTime() const { return false; }
    // Where planned blocks show on the face, for the glide of a block from one place to another.
    virtual std::vector<NowBlockPlace> blockPlaces() const;

protected:
    NowView& now_;
};

}  // namespace mirn
