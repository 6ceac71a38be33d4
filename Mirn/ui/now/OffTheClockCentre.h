#pragma once

#include <QWidget>
#include <vector>

namespace mirn {

class OffTheClockOffer;

// Lines the middle of the off-the-clock offer's entry row up under the middle of the headline: the
// offer starts half an entry row left of the centre, and its wider rows and opened choices reach out
// to the right from there.
class OffTheClockCentreRow final : public QWidget {
    Q_OBJECT
public:
    OffTheClockCentreRow(OffTheClockOffer* offer, double entryRowWidth, QWidget* parent);

    // The widest reported entry width; 0 when nothing reports.
    static double reduceEntryWidths(const std::vector<double>& reports);
    // The offer's leading edge for a centre line at `centreX`.
    static double offerLeft(double centreX, double entryRowWidth) { return centreX - 0.5 * entryRowWidth; }

    double entryRowWidth() const { return entryRowWidth_; }
    // Reads the entries' widths again (a report of 0 keeps the last width) and places the offer.
    void refresh();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    OffTheClockOffer* offer_;
    double entryRowWidth_;
};

}  // namespace mirn
