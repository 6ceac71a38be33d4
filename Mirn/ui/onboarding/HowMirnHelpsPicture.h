#pragma once

#include <QWidget>

namespace mirn {

enum class HowMirnHelpsPictureKind { list, plan, edge };

// The small fixed illustrations of the how-it-helps cards: a task list, a planned day, and a day that
// ends before the evening. They show sample tasks and read no data.
class HowMirnHelpsPicture final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 148;

    explicit HowMirnHelpsPicture(HowMirnHelpsPictureKind kind, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {190, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HowMirnHelpsPictureKind kind_;
};

}  // namespace mirn
