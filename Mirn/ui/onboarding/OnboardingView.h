#pragma once

#include "ui/onboarding/OnboardingFlow.h"

#include <QUrl>
#include <QWidget>
#include <functional>

class QPushButton;
class QScrollArea;

namespace mirn {

class AvailabilityGridView;
class MotionValue;
class PageSlide;
class CalendarSelectionStep;
class MirnArch;
class NotificationScheduler;
class PermissionsStep;
class RhythmQuestionPage;
class TimeControl;
class WorkListsStep;

// What the first-run flow works with, handed in by the root view. Without the central state and the
// calendar manager the flow offers no lists and no calendars.
struct OnboardingServices {
    MirnPreferencesManager& preferences;
    platform::DefaultsStore& defaults;
    platform::NotificationCenter& notifications;
    MirnArch* arch = nullptr;
    CalendarManager* calendarManager = nullptr;
    NotificationScheduler* notificationScheduler = nullptr;
    std::function<bool()> notificationServiceAvailable{};
    // Hands a folder to the desktop's file manager.
    std::function<void(const QUrl&)> openUrl{};

    // Whether org.freedesktop.Notifications answers (or can be started) on the session bus.
    static bool desktopHasNotificationService();
};

// The first-run flow over the main window: a progress line, the step on screen, and Back and
// Continue between the first and the last step. The welcome step starts it, the ready step ends it
// with "Add first task", which completes onboarding and opens the Tasks screen.
class OnboardingView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 620;
    static constexpr int kHoursScrollOffset = 134;
    static constexpr int kHoursOverhang = 100;

    explicit OnboardingView(OnboardingServices services, QWidget* parent = nullptr);

    OnboardingFlow& flow() { return flow_; }
    // The step's own button ("Get started", "Add first task"); null on steps without one.
    QPushButton* stepButton() const { return stepButton_; }
    QPushButton* backButton() const { return backButton_; }
    QPushButton* continueButton() const { return continueButton_; }
    // The page on screen, and the step views when they are on screen (null otherwise).
    QWidget* page() const { return page_; }
    PageSlide* stepSlide() const { return stepSlide_; }
    PageSlide* quizSlide() const { return quizSlide_; }
    PermissionsStep* permissionsStep() const { return permissions_; }
    CalendarSelectionStep* calendarSelectionStep() const { return calendars_; }
    TimeControl* wakeControl() const { return wake_; }
    TimeControl* bedControl() const { return bed_; }
    RhythmQuestionPage* questionPage() const { return question_; }
    AvailabilityGridView* hoursGrid() const { return grid_; }
    QScrollArea* hoursScroll() const { return hoursScroll_; }
    WorkListsStep* workListsStep() const { return lists_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showStep();
    void showQuestion();
    void updateNavigation();
    void showAccess();
    void showLists();
    QWidget* buildWelcome();
    QWidget* buildHowMirnHelps();
    QWidget* buildPermissions();
    QWidget* buildCalendarSelection();
    QWidget* buildDailyRhythm();
    QWidget* buildQuiz();
    QWidget* buildChooseHours();
    QWidget* buildWorkLists();
    QWidget* buildReady();

    OnboardingServices services_;
    OnboardingFlow flow_;
    QWidget* column_ = nullptr;
    QWidget* page_ = nullptr;
    QWidget* navigation_ = nullptr;
    QPushButton* stepButton_ = nullptr;
    QPushButton* backButton_ = nullptr;
    QPushButton* continueButton_ = nullptr;
    PermissionsStep* permissions_ = nullptr;
    CalendarSelectionStep* calendars_ = nullptr;
    TimeControl* wake_ = nullptr;
    TimeControl* bed_ = nullptr;
    QWidget* quizFrame_ = nullptr;
    RhythmQuestionPage* question_ = nullptr;
    AvailabilityGridView* grid_ = nullptr;
    QScrollArea* hoursScroll_ = nullptr;
    WorkListsStep* lists_ = nullptr;
    MotionValue* progress_ = nullptr;
    // The slide from one step to the next, and from one quiz page to the next.
    PageSlide* stepSlide_ = nullptr;
    PageSlide* quizSlide_ = nullptr;
    bool appeared_ = false;
};

}  // namespace mirn
