/*
 * Centres a wrapping label in a row of its own, and gives faces a default of no block places, so
 * nothing glides there.
 */
#include "ui/now/NowFace.h"

#include "ui/now/NowBlockGlide.h"

#include <QHBoxLayout>
#include <QLabel>

namespace mirn {

QWidget* nowCentredRow(QLabel* label, int maximumWidth, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    label->setParent(row);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setMaximumWidth(maximumWidth);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    // The label's stretch of 1 takes width first, up to its maximum; the side stretches share the
    // rest.
    layout->addStretch(0);
    layout->addWidget(label, 1);
    layout->addStretch(0);
    return row;
}

std::vector<NowBlockPlace> NowFace::blockPlaces() const
{
    return {};
}

}  // namespace mirn
