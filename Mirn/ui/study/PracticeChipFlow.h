#pragma once

#include <QLayout>
#include <QList>
#include <QSizeF>
#include <vector>

namespace mirn {

// Lays chips out left to right and wraps them onto further lines, each line leading-aligned or
// centred, each chip centred vertically in its line. A chip wider than the space keeps a line of its own.
class PracticeChipFlow final : public QLayout {
public:
    struct Line {
        std::vector<QSizeF> sizes;
        qreal width = 0;
        qreal height = 0;
    };

    PracticeChipFlow(qreal spacing, qreal lineSpacing, Qt::Alignment alignment, QWidget* parent = nullptr);
    ~PracticeChipFlow() override;

    // The line breaking both passes share.
    static std::vector<Line> lines(const std::vector<QSizeF>& sizes, qreal maxWidth, qreal spacing);
    // The height and width the chips take within `maxWidth` (zero by zero without chips).
    QSizeF fittingSize(qreal maxWidth) const;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }

private:
    std::vector<QSizeF> itemSizes() const;

    qreal spacing_;
    qreal lineSpacing_;
    Qt::Alignment alignment_;
    QList<QLayoutItem*> items_;
};

}  // namespace mirn
