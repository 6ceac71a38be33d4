#pragma once

#include "platform/Calendar.h"

#include <QUuid>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace mirn {

class HabitStore;
class MastheadGlyphButton;
class ObservationEngine;
class ForestVignette;
class MirnArch;
class PanelPresenter;
class PracticeLedgerEntry;

namespace platform {
class Clock;
}

// The Study screen: the practices of a week (Sunday to Sunday) as a ledger with a row per practice,
// under a header that sums up the week and steps between weeks; an empty state that invites a first
// practice; a notice while the practices data cannot be opened; the forest band once the practised
// hours reach twelve. Every way of adding or editing a practice opens the practice list panel beside
// the control that asked.
class RenaissanceView final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        MirnArch& arch;
        HabitStore& store;
        PanelPresenter& panels;
        platform::Clock& clock;
        std::function<platform::Calendar()> calendar;
    };

    explicit RenaissanceView(Services services, QWidget* parent = nullptr);

    int currentWeekOffset() const { return currentWeekOffset_; }
    void previousWeek();
    void nextWeek();

    // The content column's width for a page `width` wide: min(max(width − 68, 0), 1600).
    static int contentColumnWidth(int width) { return std::min(std::max(width - 68, 0), 1600); }

    QString weekSummaryLine() const;
    // Opens the practice list panel beside the named anchor, on the new-practice form or on the list.
    void openPracticeList(const QString& anchorName, bool startsNew);
    bool showingHabitSheet() const { return habitPanelID_.has_value(); }
    const std::optional<QUuid>& habitPanelID() const { return habitPanelID_; }
    // The forest band; none while the practised hours are under twelve or the practices data is missing.
    ForestVignette* forestVignette() const { return vignette_; }
    static constexpr double kForestHours = 12.0;
    // The sentence about how the recent weeks have run, under the header; found anew each time the
    // screen is shown, hidden while there is none.
    ObservationEngine& observations() const { return *observations_; }
    QLabel* observationLine() const { return observationLine_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void rebuildForest();
    QWidget* makeMasthead(QWidget* parent);
    QWidget* makeForestSection(QWidget* parent);
    QWidget* makeNotice(QWidget* parent);
    QWidget* makeLedger(QWidget* parent);
    QWidget* makeEmptyState(QWidget* parent);
    void applyColumnWidth();

    Services services_;
    int currentWeekOffset_ = 0;
    std::optional<QUuid> habitPanelID_;
    QScrollArea* scroll_ = nullptr;
    QWidget* page_ = nullptr;
    QWidget* column_ = nullptr;
    // The page stays; what it shows is rebuilt into these places, and the forest section is kept
    // across rebuilds so the band keeps its plate and growth while the practices change.
    QVBoxLayout* columnLayout_ = nullptr;
    QVBoxLayout* bodyLayout_ = nullptr;
    QWidget* masthead_ = nullptr;
    QWidget* notice_ = nullptr;
    QWidget* forestGap_ = nullptr;
    QWidget* forestSection_ = nullptr;
    QLabel* allTimeLine_ = nullptr;
    ForestVignette* vignette_ = nullptr;
    QWidget* ledger_ = nullptr;
    ObservationEngine* observations_ = nullptr;
    QLabel* observationLine_ = nullptr;
    // The week time each row last showed, with the week it was for: a row rebuilt for the same week
    // rolls its figure on from there.
    std::map<QUuid, std::pair<platform::Date, QString>> shownWeekHours_;
};

}  // namespace mirn
