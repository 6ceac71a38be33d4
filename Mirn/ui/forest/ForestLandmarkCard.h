#pragma once

#include "forest/ForestLandmark.h"

#include <QWidget>

class QLabel;

namespace mirn {

// The small card beside a landmark of the forest map: caption with date, italic body and an optional
// faint line, with a leader line from the landmark to the card's corner. It takes no clicks, so the
// pointer over it still hovers the map beneath.
class ForestLandmarkCard final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLeader = 16;
    static constexpr int kMaxWidth = 240;
    // The card stands on its own forest paper, so its words read whatever the forest behind holds; the
    // caption and the secondary line are ink at this opacity on it.
    static constexpr double kPaperOpacity = 0.94;
    static constexpr double kQuietInkOpacity = 0.82;

    explicit ForestLandmarkCard(QWidget* parent = nullptr);

    void setCard(const ForestLandmark::Card& card);
    const ForestLandmark::Card& card() const { return card_; }
    // Places the card so that its leader starts at the landmark's view point.
    void placeAt(QPointF anchor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    ForestLandmark::Card card_;
    QLabel* caption_ = nullptr;
    QLabel* body_ = nullptr;
    QLabel* secondary_ = nullptr;
};

}  // namespace mirn
