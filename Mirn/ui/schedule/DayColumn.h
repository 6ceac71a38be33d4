#pragma once

#include "calendar/CalendarEventSnapshot.h"
#include "model/ScheduledBlock.h"
#include "platform/Calendar.h"
#include "platform/Date.h"
#include "ui/schedule/DayColumnLayout.h"
#include "ui/schedule/WeekBlockIdentity.h"
#include "ui/kit/QuillEffects.h"
#include "ui/kit/QuietQuillText.h"
#include "ui/schedule/WeekPainters.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace mirn {

// What a task card shows of its task besides the block: the reminder's title and list colour.
struct WeekTaskLook {
    QString title;
    QColor listColor;
};

// The identity of one event load: the column's day and the event cache's generation.
struct DayEventLoadID {
    platform::Date date;
    int reload = 0;
    bool operator==(const DayEventLoadID&) const = default;
};

// Everything a column's presentation is made from, gathered by the grid from the central state.
struct DayColumnInputs {
    std::vector<ScheduledBlockRef> source;     // the blocks to pick the day's cards from
    std::vector<ScheduledBlockRef> completed;  // today's completed blocks
    std::optional<platform::Date> daylightEdge;
    bool isToday = false;
    platform::Date now;
    DayColumnGeometry geometry;
    const QHash<QString, WeekTaskLook>* looks = nullptr;
    // Planner signal: which cards the planner is weighing.
    bool isSettling = false;
    bool settlingPreviewAllBlocks = false;
    std::optional<QString> settlingConsideredTaskID;
    std::optional<platform::Date> settlingConsideredOccurrence;
};

// One day of the week grid as an item painter over its cached layout: the day's cards, events, hour
// rules, today's marks, the edge line and evening note, and completed markers. Not a widget: the grid
// paints the columns in view and asks them what lies under the pointer.
class DayColumn {
public:
    DayColumn(int dayOffset, platform::Date date) : dayOffset_(dayOffset), date_(date) {}

    int dayOffset() const { return dayOffset_; }
    platform::Date date() const { return date_; }
    // Moves the column to its day for the central state's current day; true when it changed.
    bool syncDate(platform::Date calendarDayKey, const platform::Calendar& calendar);

    const std::vector<CalendarEventSnapshot>& events() const { return events_; }
    void setEvents(std::vector<CalendarEventSnapshot> events);
    std::optional<DayEventLoadID> loadedFor;
    std::optional<DayEventLoadID> pendingLoad;
    quint64 loadTicket = 0;

    // Rebuilds the presentation from the inputs; the card layout comes from the cache when its key
    // matches. Returns whether what the column shows of the plan changed (its task snapshots).
    bool prepare(const DayColumnInputs& inputs, DayLayoutCache& cache, const platform::Calendar& calendar);
    bool isPrepared() const { return prepared_; }
    void invalidate() { prepared_ = false; }
    // Card layouts computed (not taken from the cache) so far.
    int layoutPasses() const { return layoutPasses_; }

    const std::vector<AccurateTaskLayout>& cards() const { return cards_; }
    const std::vector<CompletedMarkerPlacement>& markers() const { return markers_; }
    const std::vector<EventGeometry>& eventGeometries() const { return eventGeometries_; }
    const std::vector<EventBlockPainter::Layout>& eventLayouts() const { return eventLayouts_; }
    // Per event, whether it is drawn as itself; the others lie under the ones above them or in a
    // crowd band.
    const std::vector<char>& eventsDrawn() const { return eventDrawn_; }
    // Stretches of the column where more events stand than are drawn one by one, top and bottom.
    const std::vector<std::pair<double, double>>& crowdBands() const { return crowdBands_; }
    // At most this many events of a day are drawn one by one.
    static constexpr size_t kDrawnEventLimit = 40;
    const std::vector<TaskBlockPainter::Layout>& cardLayouts() const { return cardLayouts_; }
    const std::vector<TaskBlockPainter::Input>& cardInputs() const { return cardInputs_; }
    std::optional<double> edgeY() const { return edgeY_; }
    std::optional<double> eveningNoteY() const { return noteY_; }
    const std::vector<ScheduledBlockRef>& dayBlocks() const { return dayBlocks_; }

    // The card under a point in column coordinates, the topmost first.
    const AccurateTaskLayout* cardAt(const QPointF& point) const;
    // The event under a point in column coordinates, the topmost first.
    const CalendarEventSnapshot* eventAt(const QPointF& point) const;

    // Draws the column with its top-left corner (at the first hour line) at `origin`, skipping what
    // lies outside `visible` (column coordinates). `hoveredTaskID` lights the other slices of that
    // task; `hoveringRenderID` is the card the pointer rests on.
    void paint(QPainter& painter, const QPointF& origin, const QRectF& visible, bool dark,
               const std::optional<QString>& hoveredTaskID, const std::optional<QString>& hoveringRenderID) const;
    // The same picture, drawn from an image of the whole column kept between frames: scrolling and
    // repainting then cost one copy instead of every card's fills and glyphs. The image is made when the
    // column is asked for the same picture a second time (a scroll, or any repaint of a steady view)
    // and `imageBudget` allows one more; a hover redraws only the cards whose lighting changed inside
    // the kept image. A picture that changed in place is painted directly that frame, as is everything
    // under a painter that is not a plain translation and scale.
    void paintCached(QPainter& painter, const QPointF& origin, const QRectF& visible, bool dark,
                     const std::optional<QString>& hoveredTaskID, const std::optional<QString>& hoveringRenderID,
                     int& imageBudget);
    bool hasImage() const { return !image_.isNull(); }
    // Cards left out of the column's picture (one flag a card, in card order): the carried card and
    // those a traveling card stands for are drawn by the grid instead, or not at all.
    void setHiddenCards(std::vector<char> hidden);
    const std::vector<char>& hiddenCards() const { return hidden_; }
    // The ink motion of each card during a change of the plan (one entry a card, in card order), each
    // measured from `startedAt` on the frame clock; an empty list ends it.
    void setQuillRoles(std::vector<std::optional<QuillRole>> roles, double startedAt);
    const std::vector<std::optional<QuillRole>>& quillRoles() const { return quillRoles_; }
    // The frame-clock time the next paint draws the roles, the thinking dots and the risk dots' reveal at.
    void setQuillNow(double now) { quillNow_ = now; }
    // Whether something on the cards moves at that time (the thinking dots, a reveal of risk dots):
    // the column is then painted directly, frame by frame.
    bool isMoving() const;
    // The thinking dots run (they change in 50 ms steps, so the grid redraws them at that pace), and
    // since when.
    std::optional<double> thinkingSince() const;
    // Whether something other than the thinking dots moves, needing a redraw every frame.
    bool needsEveryFrame() const;
    bool hasQuillRoles() const { return !quillRoles_.empty(); }
    // The card's own picture, its frame moved to `frame` (column coordinates under the painter).
    void paintCard(QPainter& painter, size_t index, const QRectF& frame, bool dark) const;
    // Whole pictures made so far (a hover relighting cards inside one makes none).
    int imagesMade() const { return imagesMade_; }
    void dropImage();

private:
    // Everything the image depends on besides the prepared presentation.
    struct ImageKey {
        quint64 generation = 0;
        bool dark = false;
        double dpr = 1;
        QPointF fraction;  // the origin's offset from whole device pixels
        bool operator==(const ImageKey&) const = default;
    };

    int dayOffset_;
    platform::Date date_;
    std::vector<CalendarEventSnapshot> events_;
    bool eventsReplaced_ = true;  // since the last prepare
    std::optional<platform::Calendar> eventsCalendar_;  // the one the events were last placed in
    bool prepared_ = false;
    bool everPrepared_ = false;
    int layoutPasses_ = 0;
    bool isToday_ = false;
    DayColumnGeometry geometry_;
    std::vector<ScheduledBlockRef> dayBlocks_;
    WeekSnapshotMap snapshots_;
    std::vector<AccurateTaskLayout> cards_;
    std::vector<TaskBlockPainter::Input> cardInputs_;
    std::vector<TaskBlockPainter::Layout> cardLayouts_;
    std::vector<EventGeometry> eventGeometries_;
    std::vector<EventBlockPainter::Layout> eventLayouts_;
    std::vector<char> eventDrawn_;
    // Per event, how far down a task card lying over its start reaches (its title goes below).
    std::vector<std::optional<double>> eventCovers_;
    std::vector<std::pair<double, double>> crowdBands_;
    std::vector<CompletedMarkerPlacement> markers_;
    std::optional<double> edgeY_;
    std::optional<double> noteY_;
    quint64 generation_ = 0;
    // Which cards are lit as slices of the hovered task, one flag a card.
    std::vector<char> litCards(const std::optional<QString>& hoveredTaskID,
                               const std::optional<QString>& hoveringRenderID) const;
    // Repaints, inside the kept image, the cards whose lighting differs from `lit`.
    void relightImage(const std::vector<char>& lit);
    void paintLit(QPainter& painter, const QPointF& origin, const QRectF& visible, bool dark,
                  const std::vector<char>& lit) const;

    // Places the events, picks those drawn one by one and lays them out, keeping the layouts of events
    // that kept their place.
    void layEvents(const platform::Calendar& calendar, const DayColumnGeometry& oldGeometry,
                   const std::vector<EventGeometry>& oldGeometries,
                   const std::vector<EventBlockPainter::Layout>& oldLayouts, const std::vector<char>& oldDrawn);
    // Lays again the events whose covering cards changed while the events kept their places; whether any did.
    bool uncoverEventTitles();
    // Per card, what moves on it now; the title drawn in ink while its card leaves or arrives.
    TaskCardMotion motionFor(size_t index) const;
    void paintQuillTitle(QPainter& painter, size_t index, const QuillRole& role, bool dark) const;
    struct RiskReveal {
        QString trigger;  // start and length: a moved or resized card shows its dots again
        DeadlineRiskLevel level{};
        double startedAt = 0;
    };
    QHash<QString, RiskReveal> reveals_;
    std::optional<double> thinkingSince_;
    mutable std::map<QString, std::unique_ptr<QuietQuillText>> quillTitles_;

    std::vector<char> hidden_;
    std::vector<std::optional<QuillRole>> quillRoles_;
    double quillStartedAt_ = 0;
    double quillNow_ = 0;
    QImage image_;
    std::optional<ImageKey> imageKey_;
    std::vector<char> imageLit_;  // the cards lit in the image
    int imagesMade_ = 0;
    std::optional<ImageKey> lastAsked_;
};

}  // namespace mirn
