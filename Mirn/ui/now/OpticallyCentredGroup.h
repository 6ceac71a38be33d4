#pragma once

#include <QLayout>
#include <optional>

namespace mirn {

// Places one quiet block of content a little above the middle: at 48 % of the free height, measured
// over an area that reaches `recoveringTopInset` above the container's top edge, yet never above that
// edge. Only the first item takes part.
class OpticallyCentredGroup final : public QLayout {
public:
    explicit OpticallyCentredGroup(double recoveringTopInset, QWidget* parent = nullptr);
    ~OpticallyCentredGroup() override;

    // The container's size for a proposal (10 for an unspecified side), grown to a taller content.
    static QSizeF sizeThatFits(std::optional<double> width, std::optional<double> height, std::optional<double> contentHeight);
    // The top of content `contentHeight` high inside `bounds`.
    static double placementY(const QRectF& bounds, double recoveringTopInset, double contentHeight);

    double recoveringTopInset() const { return inset_; }
    void setRecoveringTopInset(double inset);

    void addItem(QLayoutItem* item) override;
    int count() const override { return item_ ? 1 : 0; }
    QLayoutItem* itemAt(int index) const override { return index == 0 ? item_ : nullptr; }
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }

private:
    double contentHeight(int width) const;

    double inset_;
    QLayoutItem* item_ = nullptr;
};

}  // namespace mirn
