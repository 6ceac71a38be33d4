#pragma once

#include "ui/now/NowDay.h"

#include <QWidget>

namespace mirn {

// Above a hero title: the rest of the block's run as a ribbon when two or more pieces remain, else
// the block's place in its sitting chain, else a clear 1 by 6 pt strip. The marker is rebuilt only
// when what it shows changes, so a hovered ribbon keeps its hover across the face's refreshes.
class SequenceMarker final : public QWidget {
    Q_OBJECT
public:
    explicit SequenceMarker(QWidget* parent);
    void show(const NowDay& day, const QUuid& blockID);
    // The ribbon, the dots or the spacer now shown.
    QWidget* content() const { return content_; }

private:
    QWidget* content_ = nullptr;
    std::vector<RunRibbon::Piece> pieces_;
    std::optional<NowDay::ChainPlace> chain_;
    bool built_ = false;
};

}  // namespace mirn
