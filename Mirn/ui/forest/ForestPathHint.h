#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace mirn {

// The hint at the top of the forest map while a path is walked: the node's date and a caption button
// ("← → walk this path · step N of M · release") that ends the walk.
class ForestPathHint final : public QWidget {
    Q_OBJECT
public:
    // The hint's words on its paper box: the date and the step's button in ink at these opacities.
    static constexpr double kPaperOpacity = 0.94;
    static constexpr double kDateInkOpacity = 0.88;
    static constexpr double kButtonInkOpacity = 0.82;
    explicit ForestPathHint(QWidget* parent = nullptr);

    void setNode(const QString& date, int step, int count);
    // Centres the hint horizontally with its centre 54 points below the map's top.
    void placeIn(int mapWidth);
    QPushButton* releaseButton() const { return release_; }
    QString dateText() const;

Q_SIGNALS:
    void releaseRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    QLabel* date_ = nullptr;
    QPushButton* release_ = nullptr;
};

}  // namespace mirn
