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
