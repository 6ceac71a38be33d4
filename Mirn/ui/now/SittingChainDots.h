#pragma once

#include "state/BreakChain.h"

#include <QWidget>
#include <optional>
#include <vector>

namespace mirn {

// A task's day of sittings and rests as a row of marks: filled dots for sittings, rings for rests,
// the current element larger and in gold. It takes no clicks and says the same in words as its
// tooltip and accessible name.
class SittingChainDots final : public QWidget {
    Q_OBJECT
public:
    SittingChainDots(std::vector<BreakChain::Element> elements, std::optional<int> markedIndex, double dotSize = 4,
                     double markedSize = 6, double spacing = 10, QWidget* parent = nullptr);

    static QString helpText(std::size_t count, std::optional<int> markedIndex);
    // Whether element `index` is the marked one (an index outside the chain marks none).
    bool isMarked(int index) const;
    double diameter(int index) const { return isMarked(index) ? markedSize_ : dotSize_; }
    const std::vector<BreakChain::Element>& elements() const { return elements_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<BreakChain::Element> elements_;
    std::optional<int> markedIndex_;
    double dotSize_;
    double markedSize_;
    double spacing_;
};

}  // namespace mirn
