#pragma once

#include "ui/onboarding/OnboardingFlow.h"

#include <QWidget>

class QPushButton;

namespace mirn {

// The first-run flow over the main window: a progress line, the step on screen, and Back and
// Continue between the first and the last step. The welcome step starts it, the ready step ends it
// with "Add first task", which completes onboarding and opens the Tasks screen.
class OnboardingView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 620;

    OnboardingView(MirnPreferencesManager& preferences, platform::DefaultsStore& defaults,
                   platform::NotificationCenter& notifications, QWidget* parent = nullptr);

    OnboardingFlow& flow() { return flow_; }
    // The step's own button ("Get started", "Add first task"); null on steps without one.
    QPushButton* stepButton() const { return stepButton_; }
    QPushButton* backButton() const { return backButton_; }
    QPushButton* continueButton() const { return continueButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showStep();
    QWidget* buildWelcome();
    QWidget* buildHowMirnHelps();
    QWidget* buildReady();

    OnboardingFlow flow_;
    QWidget* column_ = nullptr;
    QWidget* page_ = nullptr;
    QWidget* navigation_ = nullptr;
    QPushButton* stepButton_ = nullptr;
    QPushButton* backButton_ = nullptr;
    QPushButton* continueButton_ = nullptr;
};

}  // namespace mirn
