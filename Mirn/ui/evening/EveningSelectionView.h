#pragma once

#include "ui/evening/EveningRitual.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <QColor>

#include <functional>
#include <map>
#include <optional>
#include <set>

class QScrollArea;
class QVBoxLayout;

namespace mirn {

class HabitStore;
class MirnArch;
class MirnPreferencesManager;
class MotionValue;
class RitualRowButton;
class RitualTaskList;
class RitualCloseSignal;
class PageSlide;
class RitualPaintedPanel;

// The evening ritual: a paper card in the bottom-trailing corner of the space it is given, grown out
// of tomorrow's slip, holding the header and the current beat. The state and flow are the
// EveningRitual's; this view draws them and forwards the person's clicks.
class EveningSelectionView final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QSize closedSlipSize;
        RitualCloseSignal* closing = nullptr;
        std::function<void()> onPaperOpens;
        std::function<void()> onTuckAway;
        // Set when the plan is locked in; owned by the host.
        std::function<void()> releaseEveningOnLock;
        // Followed for the list colours of the add list; none leaves them as they were built.
        MirnPreferencesManager* preferences = nullptr;
    };
    EveningSelectionView(MirnArch& arch, platform::Clock& clock, HabitStore* habits, Inputs inputs, QWidget* parent = nullptr);
    ~EveningSelectionView() override;

    EveningRitual& ritual() const { return *ritual_; }
    bool cardIsOpen() const { return cardIsOpen_; }
    double cardContentOpacity() const { return cardContentOpacity_; }
    double cardEarOpacity() const;
    double openCardHeight() const;
    double lockInBloom() const;
    double chosenPulse() const;
    PageSlide* beatTransition() const { return beatTransition_; }
    PageSlide* readoutsFade() const { return readoutsFade_; }
    bool paperHasOpened() const { return paperHasOpened_; }
    // Tomorrow's task rows of the work beat, kept per task across redraws.
    RitualTaskList* taskList() const { return taskList_; }
    // A claimed practice's dot: how filled it is (1 filled, 0 hollow) and how far it has come in
    // (0 just claimed, 1 settled); -1 for a practice not claimed.
    double practiceDotFill(const QString& practiceID) const;
    double practiceDotEntrance(const QString& practiceID) const;
    // A claimed practice's row that has left the list of the others, as it fades where it stood: its
    // opacity, -1 when none is fading.
    double leavingPracticeRow(const QString& practiceID) const;
    // The dot colour an add-list candidate shows now.
    QColor listDotColour(const QString& taskID) const;
    // The card's frame in this view.
    QRect cardGeometry() const;
    // The card's size for a given space, open or closed, and its natural open height.
    static QSizeF cardSize(bool open, QSizeF closedSlip, QSizeF space, double naturalHeight);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();
    QWidget* buildHeader(QWidget* parent);
    QWidget* buildWorkBeat(QWidget* parent);
    QWidget* buildEveningBeat(QWidget* parent);
    QWidget* buildLockInBar(QWidget* parent);
    QWidget* buildReadouts(QWidget* parent);
    void layoutCard();
    void openCardWhenReady();
    void openCard();
    void closeCard();

    MirnArch& arch_;
    platform::Clock& clock_;
    Inputs inputs_;
    EveningRitual* ritual_ = nullptr;
    RitualPaintedPanel* card_ = nullptr;
    // What the card's paper was last painted for, and its picture once it stood still.
    struct PaperKey {
        QSize size;
        double openness = 0;
        double ear = 0;
        bool dark = false;
        qreal ratio = 1;
        bool operator==(const PaperKey&) const = default;
    };
    PaperKey lastPaperKey_;
    PaperKey paperPictureKey_;
    QPixmap paperPicture_;
    QWidget* content_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    bool rebuildPending_ = false;
    bool wasLockedIn_ = false;

    bool cardIsOpen_ = false;
    double cardContentOpacity_ = 0;
    // The morph: how far the card is open (0 slip, 1 card) and the folded ear's opacity.
    MotionValue* openness_ = nullptr;
    MotionValue* ear_ = nullptr;
    // The open card's height, springing to each new height of what it holds.
    MotionValue* openHeight_ = nullptr;
    // The lock-in bar's bloom, 0 at rest and 1 while the seal blooms.
    MotionValue* bloom_ = nullptr;
    bool wasBlooming_ = false;
    void followBloom();
    // The beat last built, and the change between beats while it plays.
    std::optional<EveningRitual::RitualBeat> builtBeat_;
    PageSlide* beatTransition_ = nullptr;
    // The shaping line fading out as the settled read-outs come in.
    PageSlide* readoutsFade_ = nullptr;
    bool wasShaping_ = false;
    bool wasShowingAddTask_ = false;
    bool wasShowingAddPractice_ = false;
    // The swell of the chosen practices' dots after "decide for me", 0 at rest and 1 at its height.
    MotionValue* pulse_ = nullptr;
    bool wasPulsing_ = false;
    void applyPulse();
    int morphTick_ = 0;
    bool paperHasOpened_ = false;

    // Kept across redraws, keyed by task or practice id, so that what changes can move.
    RitualTaskList* taskList_ = nullptr;
    bool taskListShown_ = false;
    std::set<QString> builtLockedIn_;
    std::set<QString> builtSetAside_;
    struct PracticeDot {
        MotionValue* fill = nullptr;
        MotionValue* entrance = nullptr;
    };
    std::map<QString, PracticeDot> practiceDots_;
    void followPracticeDots(bool beatIsNew);
    void dropPracticeDots(const std::set<QString>& keeping);
    void applyPracticeDots();
    struct ListDot {
        QColor from;
        QColor to;
        MotionValue* mix = nullptr;
        QColor now() const;
    };
    std::map<QString, ListDot> listDots_;
    std::map<QString, QPointer<RitualRowButton>> candidateRows_;
    void applyListDots();
};

}  // namespace mirn
