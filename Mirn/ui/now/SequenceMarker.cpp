/*
 * Picks one child widget to stand for a block and keeps it between calls: show() compares the
 * freshly read pieces and chain with the stored ones, and a difference replaces the child.
 */
#include "ui/now/SequenceMarker.h"

#include "ui/now/RunRibbon.h"
#include "ui/now/SittingChainDots.h"

#include <QHBoxLayout>

namespace mirn {

namespace {

bool sameChain(const std::optional<NowDay::ChainPlace>& a, const std::optional<NowDay::ChainPlace>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || (a->elements == b->elements && a->markedIndex == b->markedIndex);
}

}  // namespace

SequenceMarker::SequenceMarker(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sequenceMarker"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
}

void SequenceMarker::show(const NowDay& day, const QUuid& blockID)
{
    std::vector<RunRibbon::Piece> pieces = day.runRibbonPieces(blockID);
    // A lone piece counts as none, so the chain is looked up instead.
    if (pieces.size() < 2)
        pieces.clear();
    std::optional<NowDay::ChainPlace> chain = pieces.empty() ? day.chainHolding(blockID) : std::nullopt;
    // Without built_, a first call with neither pieces nor chain would match the empty fields and
    // return with no content_.
    if (built_ && pieces == pieces_ && sameChain(chain, chain_))
        return;
    built_ = true;
    pieces_ = pieces;
    chain_ = chain;
    // Deleting the child also takes it out of the layout; on the first call it is null, which
    // delete ignores.
    delete content_;
    if (!pieces.empty()) {
        content_ = new RunRibbon(std::move(pieces), std::nullopt, true, 3.5, this);
    } else if (chain) {
        content_ = new SittingChainDots(chain->elements, chain->markedIndex, 4, 6, 10, this);
    } else {
        content_ = new QWidget(this);
        content_->setObjectName(QStringLiteral("sequenceSpacer"));
        content_->setFixedSize(1, 6);
    }
    static_cast<QHBoxLayout*>(layout())->addWidget(content_, 0, Qt::AlignHCenter | Qt::AlignTop);
}

}  // namespace mirn
