#pragma once

#include "ui/now/NowFace.h"
#include "ui/now/WinCardView.h"

#include <QImage>

class QAbstractButton;
class QVBoxLayout;

namespace mirn {

class InkLabel;
class NowCapsuleButton;

// Every must-do task of today is done: the screen stops once to say so, lists the finished must-do
// blocks, and offers to keep going or to call it a day.
class CoreWinsFace final : public NowFace {
    Q_OBJECT
public:
    CoreWinsFace(NowView& now, QWidget* parent);
    void sync() override;

    int checkCount() const { return checks_; }
    int listedWins() const { return listed_; }
    NowCapsuleButton* keepGoingButton() const { return keepGoing_; }
    NowCapsuleButton* callItADayButton() const { return callItADay_; }
    QAbstractButton* saveImageButton() const { return saveImage_; }
    QAbstractButton* copyImageButton() const { return copyImage_; }
    // The keepsake of the finished must-do blocks, as of now, and its image at twice the size.
    WinCardView winCard() const;
    QImage winCardImage() const;

private:
    void offerSave();

    QWidget* card_ = nullptr;
    QWidget* checkRow_ = nullptr;
    QVBoxLayout* wins_ = nullptr;
    NowCapsuleButton* keepGoing_ = nullptr;
    NowCapsuleButton* callItADay_ = nullptr;
    QAbstractButton* saveImage_ = nullptr;
    QAbstractButton* copyImage_ = nullptr;
    int checks_ = 0;
    int listed_ = 0;
};

}  // namespace mirn
