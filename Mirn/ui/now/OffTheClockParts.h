#pragma once

#include "model/Habit.h"
#include "practices/PracticeSessionSpans.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace mirn {

class InkLabel;
class MirnArch;
class PanelPresenter;
class NowCapsuleButton;
class NowGlyph;
class NowTextButton;
class ScheduledBlock;


// A symbol and a large italic title side by side, a subtitle, and an optional quiet line to click.
class OffTheClockHeadline final : public QWidget {
    Q_OBJECT
public:
    explicit OffTheClockHeadline(QWidget* parent = nullptr);
    void set(const QString& icon, const QString& title, const QString& subtitle, double iconOpacity,
             const std::optional<QString>& quietLine);

    NowGlyph* icon() const { return icon_; }
    InkLabel* title() const { return title_; }
    InkLabel* subtitle() const { return subtitle_; }
    NowTextButton* quietLine() const { return quietLine_; }

Q_SIGNALS:
    void quietLineClicked();

private:
    NowGlyph* icon_ = nullptr;
    InkLabel* title_ = nullptr;
    InkLabel* subtitle_ = nullptr;
    NowTextButton* quietLine_ = nullptr;
};

// Five fixed bars over the one-line summary of today's logged sessions; nothing at all without one.
class OffTheClockLoggedRow final : public QWidget {
    Q_OBJECT
public:
    OffTheClockLoggedRow(int topPadding, QWidget* parent = nullptr);
    void setLogged(const TodayLoggedSessions& logged);
    InkLabel* summary() const { return summary_; }

private:
    InkLabel* summary_ = nullptr;
};

// "Choose from backlog" and "Return to a practice": two entries that open up to three chips each in
// place. Opening one list closes the other; the open state belongs to the caller.
class OffTheClockOffer final : public QWidget {
    Q_OBJECT
public:
    struct Input {
        std::vector<Habit> practices;
        bool showsBacklog = true;
        std::vector<std::shared_ptr<ScheduledBlock>> backlog;
        bool showBacklog = false;
        bool showPractices = false;
        // What the practice chips open their session sheet with; a preview's chips open nothing.
        MirnArch* arch = nullptr;
        PanelPresenter* panels = nullptr;
        bool isPreview = false;
    };
    explicit OffTheClockOffer(QWidget* parent = nullptr);
    void set(const Input& input);

    NowCapsuleButton* backlogEntry() const { return backlogEntry_; }
    NowCapsuleButton* practiceEntry() const { return practiceEntry_; }
    QWidget* backlogChoices() const { return backlogChoices_; }
    QWidget* practiceChoices() const { return practiceChoices_; }

Q_SIGNALS:
    void backlogToggled();
    void practicesToggled();
    void backlogBlockChosen(std::shared_ptr<mirn::ScheduledBlock> block);

private:
    NowCapsuleButton* backlogEntry_ = nullptr;
    NowCapsuleButton* practiceEntry_ = nullptr;
    QWidget* backlogChoices_ = nullptr;
    QWidget* practiceChoices_ = nullptr;
    Input shown_;
    bool hasShown_ = false;
};

}  // namespace mirn
