/*
 * Turns one day's blocks, events and finished work into placed and shaped drawing data, then
 * paints it directly or from a kept image. `syncDate` and `setEvents` mark the column as
 * unprepared; `prepare` lays the cards first, then the events, whose titles make way for cards,
 * then the markers, edge line and evening note. Cards, their inputs and their layouts run parallel
 * by index, as do the events and theirs, so `prepare` has to run before painting or hit testing.
 * `generation_` ties the kept image to the data: whatever changes the resting picture must raise
 * it, or `paintCached` goes on showing the old one.
 */
#include "ui/schedule/DayColumn.h"

#include "rhythm/SpeedHint.h"
#include "scheduling/BlockPredicates.h"
#include "ui/kit/DeadlineRisk.h"
#include "ui/kit/LayoutText.h"
#include "ui/kit/Motion.h"
#include "ui/kit/ThinkingDots.h"
#include "ui/kit/Tokens.h"
#include "ui/schedule/ScheduleText.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace mirn {

// Moves the column to the day `dayOffset_` days from the key and tells whether that is a different
// day. It clears `prepared_` but leaves `everPrepared_`, so the next `prepare` can still compare
// with what was drawn.
bool DayColumn::syncDate(platform::Date calendarDayKey, const platform::Calendar& calendar)
{
    const platform::Date day = calendar.startOfDay(calendar.addingDays(dayOffset_, calendarDayKey));
    if (day == date_)
        return false;
    date_ = day;
    prepared_ = false;
    return true;
}

// The flag forces the next `prepare` to lay the events again even when their number and the
// column's measures are the same.
void DayColumn::setEvents(std::vector<CalendarEventSnapshot> events)
{
    events_ = std::move(events);
    eventsReplaced_ = true;
    prepared_ = false;
}

namespace {

// Outside settling nothing is considered. A preview of all blocks takes every block; otherwise the
// task must match and, when an occurrence is given, the block's start must lie less than 60 from
// it: 59 off counts, 60 does not. Without an occurrence, all the task's blocks count.
bool considered(const ScheduledBlock& block, const DayColumnInputs& inputs)
{
    if (!inputs.isSettling)
        return false;
    if (inputs.settlingPreviewAllBlocks)
        return true;
    if (inputs.settlingConsideredTaskID != block.taskID())
        return false;
    return !inputs.settlingConsideredOccurrence
           || std::abs(block.scheduledTime() - *inputs.settlingConsideredOccurrence) < 60;
}

// Compares identity and place only; the text on a card is compared through its painter input. The
// four-iterator `std::equal` also makes lists of different length unequal.
bool sameCards(const std::vector<AccurateTaskLayout>& a, const std::vector<AccurateTaskLayout>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const AccurateTaskLayout& x, const AccurateTaskLayout& y) {
        return x.renderID == y.renderID && x.block->taskID() == y.block->taskID() && x.x == y.x && x.y == y.y
               && x.width == y.width && x.height == y.height;
    });
}

bool sameRuns(const std::vector<WeekTextRun>& a, const std::vector<WeekTextRun>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const WeekTextRun& x, const WeekTextRun& y) {
        return x.text == y.text && x.rect == y.rect && x.font == y.font;
    });
}

// Events span the column's width and each is drawn over the ones before it, in a fill that lets 30 %
// through: under four of them nothing shows. Going from the top one down, an event is drawn only where
// fewer than four drawn ones stand over some row of it, and only the first `kDrawnEventLimit` such
// events are drawn one by one; the rest merge into crowd bands drawn beneath them. So a day of
// thousands of events costs a frame no more than a busy day does.
std::vector<char> drawnEvents(const std::vector<EventGeometry>& places, double columnHeight,
                              std::vector<std::pair<double, double>>& crowd)
{
    // Four layers that each let 30 % through leave 0.3 × 0.3 × 0.3 × 0.3, or about 0.8 %, of what
    // lies beneath.
    constexpr int kOpaqueAfter = 4;
    std::vector<char> drawn(places.size(), 0);
    crowd.clear();
    if (places.empty())
        return drawn;
    // One counter for each unit of height, at least one even for a column without height.
    const int rows = std::max(1, static_cast<int>(std::ceil(columnHeight)) + 1);
    std::vector<unsigned char> cover(static_cast<size_t>(rows), 0);
    const auto rowsOf = [rows](const EventGeometry& place) {
        // An event is taken as at least 26 high. At y 100.4 with height 10 it covers rows 100 to
        // 126, as the end, 126.4, rounds up to 127 and is exclusive. One wholly outside the column
        // gets an empty range and so never counts as showing.
        const int first = std::clamp(static_cast<int>(std::floor(place.y)), 0, rows);
        const int last = std::clamp(static_cast<int>(std::ceil(place.y + std::max(26.0, place.height))), first, rows);
        return std::pair{first, last};
    };
    std::vector<std::pair<double, double>> crowded;
    size_t count = 0;
    // Later events are painted over earlier ones, so the walk starts with the topmost.
    for (size_t i = places.size(); i-- > 0;) {
        const auto [first, last] = rowsOf(places[i]);
        const bool shows = std::any_of(cover.begin() + first, cover.begin() + last, [](unsigned char c) { return c < kOpaqueAfter; });
        if (!shows)
            continue;
        // Events past the limit add nothing to `cover`, so those further down are still tested
        // against the drawn ones alone. Only events that would have shown reach the crowd; fully
        // covered ones were skipped above.
        if (count == DayColumn::kDrawnEventLimit) {
            crowded.emplace_back(places[i].y, places[i].y + std::max(26.0, places[i].height));
            continue;
        }
        ++count;
        drawn[i] = 1;
        // A row already deep in cover keeps counting while the event shows elsewhere. Stopping at
        // 255 keeps the byte from wrapping to 0 and making the row look bare.
        for (int row = first; row < last; ++row)
            cover[static_cast<size_t>(row)] = static_cast<unsigned char>(std::min(cover[static_cast<size_t>(row)] + 1, 255));
    }
    // Sorted by their tops, spans that overlap or touch become one: 10–40, 30–60 and 60–70 give a
    // single band 10–70. Without the merge, translucent bands would pile up on each other.
    std::sort(crowded.begin(), crowded.end());
    for (const auto& span : crowded) {
        if (!crowd.empty() && span.first <= crowd.back().second)
            crowd.back().second = std::max(crowd.back().second, span.second);
        else
            crowd.push_back(span);
    }
    return drawn;
}

// Compares what was shaped, not the events themselves, so events handed over again with the same
// look leave the kept image standing.
bool sameEvents(const std::vector<EventBlockPainter::Layout>& a, const std::vector<EventBlockPainter::Layout>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const EventBlockPainter::Layout& x, const EventBlockPainter::Layout& y) {
                          return x.frame == y.frame && x.bar == y.bar && x.radius == y.radius
                                 && x.titleRuns == y.titleRuns && x.eventColor == y.eventColor && sameRuns(x.runs, y.runs);
                      });
}

// How far down the cards lying over an event's start reach: a card starting at its top (within its
// title's pad) and the cards stacked right under it. None when no card covers the start.
std::optional<double> eventCoveredTo(const EventGeometry& place, const std::vector<AccurateTaskLayout>& cards)
{
    std::optional<double> cover;
    // For an event at 100 the first card may start as late as 108. A card at 100–140 then moves
    // the reach to 144, a card at 143–170 moves it to 174, and one at 180 ends the search with
    // 170. Stopping at the first gap relies on the cards coming in order of their tops.
    double reach = place.y + 8;
    for (const AccurateTaskLayout& card : cards) {
        // A card that ends at or above the event's top says nothing about its start, so it is
        // passed over without ending the search.
        if (card.y + card.height <= place.y)
            continue;
        if (card.y > reach)
            break;
        cover = std::max(cover.value_or(card.y + card.height), card.y + card.height);
        reach = *cover + 4;
    }
    return cover;
}

bool sameMarkers(const std::vector<CompletedMarkerPlacement>& a, const std::vector<CompletedMarkerPlacement>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const CompletedMarkerPlacement& x, const CompletedMarkerPlacement& y) {
                          return x.x == y.x && x.y == y.y && x.width == y.width && x.height == y.height
                                 && x.yields == y.yields && x.block->taskTitle == y.block->taskTitle;
                      });
}

}  // namespace

// Rebuilds all that painting needs and reports whether the day's blocks changed, which is not the
// same as whether the picture did. A column moved to a different date returns true, yet if both
// days look alike `generation_` stays and the kept image is still used.
bool DayColumn::prepare(const DayColumnInputs& inputs, DayLayoutCache& cache, const platform::Calendar& calendar)
{
    // What the column drew before, to tell whether its kept picture still holds.
    // (an invalidated column still holds what it drew)
    const bool wasPrepared = everPrepared_;
    const DayColumnGeometry oldGeometry = geometry_;
    const bool wasToday = isToday_;
    const std::vector<AccurateTaskLayout> oldCards = std::move(cards_);
    const std::vector<TaskBlockPainter::Input> oldCardInputs = std::move(cardInputs_);
    const std::vector<TaskBlockPainter::Layout> oldCardLayouts = std::move(cardLayouts_);
    // The events' places, what of them is drawn one by one and their layouts follow from the events,
    // the column's measures and the calendar alone: a change of the plan keeps them, however many
    // events the day holds.
    const DayColumnGeometry& measures = inputs.geometry;
    // The size checks guard the index-by-index use of layouts and places. Where cards lie is left
    // out on purpose: it can alter only an event's title layout, which `uncoverEventTitles`
    // handles.
    const bool eventsSettled = everPrepared_ && !eventsReplaced_ && eventsCalendar_ == calendar
                               && geometry_.dayWidth == measures.dayWidth && geometry_.hourHeight == measures.hourHeight
                               && geometry_.startHour == measures.startHour && geometry_.endHour == measures.endHour
                               && eventLayouts_.size() == events_.size() && eventGeometries_.size() == events_.size();
    std::vector<EventBlockPainter::Layout> oldEventLayouts;
    std::vector<EventGeometry> oldEventGeometries;
    std::vector<char> oldEventDrawn;
    std::vector<std::pair<double, double>> oldCrowdBands;
    // When the events are settled the members stay where they are and these copies stay empty, so
    // the comparison further down must test `eventsSettled` before it looks at them.
    if (!eventsSettled) {
        oldEventLayouts = std::move(eventLayouts_);
        oldEventGeometries = std::move(eventGeometries_);
        oldEventDrawn = std::move(eventDrawn_);
        oldCrowdBands = std::move(crowdBands_);
    }
    const std::vector<CompletedMarkerPlacement> oldMarkers = std::move(markers_);
    const std::optional<double> oldEdgeY = edgeY_;
    const std::optional<double> oldNoteY = noteY_;

    geometry_ = inputs.geometry;
    isToday_ = inputs.isToday;
    dayBlocks_ = dayTaskBlocks(inputs.source, date_, calendar);

    bool computed = false;
    // `computed` tells whether a layout pass ran. Besides being counted, it makes this method
    // return true.
    cards_ = layoutDayBlocks(dayBlocks_, geometry_, cache, calendar, &computed);
    if (computed)
        ++layoutPasses_;

    cardInputs_.clear();
    cardLayouts_.clear();
    cardInputs_.reserve(cards_.size());
    cardLayouts_.reserve(cards_.size());
    // Shaping a card's text is most of preparing it: a card whose text and frame stayed keeps its layout.
    QHash<QString, size_t> oldCardIndex;
    // Maps each render id to its index in the three old lists, which are parallel.
    for (size_t i = 0; i < oldCards.size(); ++i)
        oldCardIndex.insert(oldCards[i].renderID, i);
    for (const AccurateTaskLayout& card : cards_) {
        const ScheduledBlock& block = *card.block;
        TaskBlockPainter::Input input;
        const WeekTaskLook* look = nullptr;
        if (inputs.looks) {
            const auto found = inputs.looks->constFind(block.taskID());
            if (found != inputs.looks->cend())
                look = &*found;
        }
        // The block's own title comes first, then the one from the task's look, then a plain
        // "Task". Both `looks` itself and the entry for the task may be absent.
        input.title = cutForLayout(block.taskTitle ? *block.taskTitle : (look ? look->title : QStringLiteral("Task")));
        input.listColor = look ? look->listColor : QColor::fromRgba(MirnPalette::gold.light);
        input.timeText = taskTimeRangeText(block.scheduledTime(), block.endTime(), calendar);
        // Shown only for a part of something longer: one hour of a declared three gets this text,
        // while a block as long as its declared total gets none.
        if (block.declaredTotalDuration && *block.declaredTotalDuration > block.duration())
            input.portionText = durationLabel(block.duration()) + QStringLiteral(" of ") + durationLabel(*block.declaredTotalDuration);
        input.isLockedToTime = block.isLockedToTime;
        // A fixed time kept where it cannot stand as typed is marked as one over a meeting is.
        if (block.conflictingEventName && !block.conflictingEventName->isEmpty())
            input.conflictText = QStringLiteral("Over ") + *block.conflictingEventName;
        else if (const std::optional<QString> mark = keptAtItsTimeMark(block))
            input.conflictText = *mark;
        input.crossedEdge = block.crossedEdge;
        input.isBeingConsidered = considered(block, inputs);
        input.risk = DeadlineRisk::level(block, calendar);
        const QRectF frame(card.x, card.y, card.width, card.height);
        const auto old = oldCardIndex.constFind(card.renderID);
        // Both the input and the frame must match. A card that merely moved is laid out again,
        // since its layout holds positions in the column.
        if (old != oldCardIndex.cend() && oldCardInputs[*old] == input && oldCardLayouts[*old].frame == frame)
            cardLayouts_.push_back(oldCardLayouts[*old]);
        else
            cardLayouts_.push_back(TaskBlockPainter::layout(input, frame));
        // Moved only after the layout above has read it.
        cardInputs_.push_back(std::move(input));
    }

    // The cards must already be in place, because the events' titles are laid around them.
    if (!eventsSettled)
        layEvents(calendar, oldGeometry, oldEventGeometries, oldEventLayouts, oldEventDrawn);
    // Run only for kept layouts, as `layEvents` has just worked out the covers for new ones. The
    // result counts against the kept picture below.
    const bool eventsUncovered = eventsSettled && uncoverEventTitles();
    eventsCalendar_ = calendar;
    // Cleared after `layEvents`, which reads it to decide whether old layouts may be reused.
    eventsReplaced_ = false;

    markers_ = completedMarkers(inputs.completed, dayBlocks_, date_, inputs.now, geometry_, calendar);
    edgeY_ = edgeLineY(inputs.daylightEdge, date_, geometry_, calendar);
    // Comes last among the placements because it needs the edge line, cards, events and finished
    // spans to find its spot.
    noteY_ = mirn::eveningNoteY(isToday_, edgeY_, cards_, eventGeometries_,
                          completedTodaySpans(inputs.completed, dayBlocks_, date_, inputs.now, geometry_, calendar),
                          geometry_);

    // Risk dots come in one after another when a card first shows them or moves; the thinking dots
    // count their cycle from when the planner began weighing.
    const double now = FrameClock::shared().now();
    const bool animate = MirnMotion::animationsEnabled();
    QHash<QString, RiskReveal> reveals;
    bool anyConsidered = false;
    for (size_t i = 0; i < cards_.size(); ++i) {
        const ScheduledBlock& block = *cards_[i].block;
        anyConsidered = anyConsidered || cardInputs_[i].isBeingConsidered;
        const DeadlineRiskLevel level = cardInputs_[i].risk;
        if (level == DeadlineRiskLevel::none)
            continue;
        // Start and length identify a showing of the dots. A card that keeps both, and its risk
        // level, keeps its starting time; a moved or resized one starts its dots again.
        const QString trigger = QString::number(block.scheduledTime() - platform::Date()) + QLatin1Char('-')
                                + QString::number(block.duration());
        const auto was = reveals_.constFind(cards_[i].renderID);
        // With animations off the start is put far in the past, so the reveal counts as over from
        // the first frame.
        if (was != reveals_.cend() && was->trigger == trigger && was->level == level)
            reveals.insert(cards_[i].renderID, *was);
        else
            reveals.insert(cards_[i].renderID, RiskReveal{trigger, level, animate ? now : -1e9});
    }
    // Replacing the whole map also drops the entries of cards that are gone or no longer at risk.
    reveals_ = std::move(reveals);
    // The start is set once and kept through later calls, so preparing again during the same spell
    // does not restart the wave. It goes only when no card is being considered.
    if (!anyConsidered)
        thinkingSince_.reset();
    else if (!thinkingSince_)
        thinkingSince_ = now;
    quillNow_ = now;

    WeekSnapshotMap snapshots = weekSnapshotMap(dayBlocks_);
    // Read before `snapshots_` and `prepared_` are overwritten just below.
    const bool changed = !prepared_ || !changedTaskIDs(snapshots_, snapshots).empty() || computed;
    snapshots_ = std::move(snapshots);
    prepared_ = true;
    everPrepared_ = true;
    // Card layouts follow from their inputs and frames, so these decide the whole picture.
    const bool samePicture = wasPrepared && oldGeometry.dayWidth == geometry_.dayWidth
                             && oldGeometry.hourHeight == geometry_.hourHeight
                             && oldGeometry.startHour == geometry_.startHour && oldGeometry.endHour == geometry_.endHour
                             && wasToday == isToday_ && oldEdgeY == edgeY_ && oldNoteY == noteY_
                             && sameCards(oldCards, cards_) && oldCardInputs == cardInputs_
                             && !eventsUncovered
                             && (eventsSettled || (sameEvents(oldEventLayouts, eventLayouts_) && oldEventDrawn == eventDrawn_
                                                   && oldCrowdBands == crowdBands_))
                             && sameMarkers(oldMarkers, markers_);
    // The number is part of the image key, so raising it makes the kept image stale without
    // freeing it.
    if (!samePicture)
        ++generation_;
    return changed;
}

// Places the events, picks those drawn one by one, finds how far cards cover each start, and only
// then shapes text, reusing old layouts where nothing differs. It reads `geometry_` and `cards_`,
// so `prepare` must have set both.
void DayColumn::layEvents(const platform::Calendar& calendar, const DayColumnGeometry& oldGeometry,
                          const std::vector<EventGeometry>& oldGeometries,
                          const std::vector<EventBlockPainter::Layout>& oldLayouts, const std::vector<char>& oldDrawn)
{
    eventGeometries_.clear();
    eventLayouts_.clear();
    eventGeometries_.reserve(events_.size());
    eventLayouts_.reserve(events_.size());
    for (const CalendarEventSnapshot& event : events_)
        eventGeometries_.push_back(eventGeometry(event, geometry_, calendar));
    eventDrawn_ = drawnEvents(eventGeometries_, geometry_.height(), crowdBands_);
    // The old covers are still in the member, since `prepare` moves out only the other event
    // lists. They have to be taken before the refill below.
    const std::vector<std::optional<double>> oldCovers = std::move(eventCovers_);
    eventCovers_.clear();
    for (const EventGeometry& place : eventGeometries_)
        eventCovers_.push_back(eventCoveredTo(place, cards_));
    // Old layouts can be matched by index only if the events are the same ones. The width must
    // match too, as a frame is 0.94 of it: 188 in a column 200 wide.
    const bool eventsKept = !eventsReplaced_ && oldGeometry.dayWidth == geometry_.dayWidth
                            && oldLayouts.size() == events_.size() && oldGeometries.size() == events_.size()
                            && oldDrawn.size() == events_.size() && oldCovers.size() == events_.size();
    // Every pass adds exactly one layout, a hidden one for events that are not drawn, so that
    // indexes keep matching `events_`.
    for (size_t i = 0; i < events_.size(); ++i) {
        const EventGeometry& place = eventGeometries_[i];
        const EventGeometry* was = eventsKept ? &oldGeometries[i] : nullptr;
        const QRectF frame(place.x, place.y, 0.94 * geometry_.dayWidth, place.height);
        if (was && was->x == place.x && was->y == place.y && was->height == place.height && oldDrawn[i] == eventDrawn_[i]
            && oldCovers[i] == eventCovers_[i])
            eventLayouts_.push_back(oldLayouts[i]);
        else if (eventDrawn_[i])
            eventLayouts_.push_back(EventBlockPainter::layout(events_[i], frame, false, eventCovers_[i]));
        else
            eventLayouts_.push_back(EventBlockPainter::hiddenLayout(frame));
    }
}

// Used when the events stayed but cards may have moved over or off their titles. Only drawn events
// whose cover differs are shaped again: if a card leaves an event's start, its cover goes from a
// height to none and the title gets its place back. Returns whether anything visible changed.
bool DayColumn::uncoverEventTitles()
{
    bool changed = false;
    eventCovers_.resize(eventGeometries_.size());
    for (size_t i = 0; i < eventGeometries_.size() && i < eventLayouts_.size(); ++i) {
        const std::optional<double> cover = eventCoveredTo(eventGeometries_[i], cards_);
        if (cover == eventCovers_[i])
            continue;
        // Stored even for an event that is not drawn, so that the next comparison starts from the
        // current cards.
        eventCovers_[i] = cover;
        if (!eventDrawn_[i])
            continue;
        const EventGeometry& place = eventGeometries_[i];
        eventLayouts_[i] = EventBlockPainter::layout(events_[i], QRectF(place.x, place.y, 0.94 * geometry_.dayWidth, place.height),
                                                     false, cover);
        changed = true;
    }
    return changed;
}

// Cards are painted first to last, so searching from the back finds the one on top. Cards in
// `hidden_` are found as well. The pointer leads into `cards_` and must not be kept past the next
// `prepare`.
const AccurateTaskLayout* DayColumn::cardAt(const QPointF& point) const
{
    for (auto card = cards_.rbegin(); card != cards_.rend(); ++card) {
        if (QRectF(card->x, card->y, card->width, card->height).contains(point))
            return &*card;
    }
    return nullptr;
}

// Searches from the back for the same reason as `cardAt`. It knows nothing of cards, so a caller
// that wants what lies on top has to ask `cardAt` first.
const CalendarEventSnapshot* DayColumn::eventAt(const QPointF& point) const
{
    for (size_t i = eventLayouts_.size(); i-- > 0;) {
        if (eventLayouts_[i].frame.contains(point))
            return &events_[i];
    }
    return nullptr;
}

// Gives one flag per card, which `paintLit` relies on when it indexes without a check. With three
// cards of one task and the pointer on the second, the flags are 1, 0, 1; without a hovered render
// id all three are lit.
std::vector<char> DayColumn::litCards(const std::optional<QString>& hoveredTaskID,
                                      const std::optional<QString>& hoveringRenderID) const
{
    std::vector<char> lit(cards_.size(), 0);
    if (!hoveredTaskID)
        return lit;
    for (size_t i = 0; i < cards_.size(); ++i) {
        // The card the pointer rests on is not lit; its siblings are.
        const bool isHoveringCard = hoveringRenderID && *hoveringRenderID == cards_[i].renderID;
        lit[i] = !isHoveringCard && *hoveredTaskID == cards_[i].block->taskID() ? 1 : 0;
    }
    return lit;
}

void DayColumn::paint(QPainter& painter, const QPointF& origin, const QRectF& visible, bool dark,
                      const std::optional<QString>& hoveredTaskID, const std::optional<QString>& hoveringRenderID) const
{
    paintLit(painter, origin, visible, dark, litCards(hoveredTaskID, hoveringRenderID));
}

// Paints from back to front: paper and rules, crowd bands, events, finished markers, the note, the
// edge line, then the cards. `visible` is in the column's own coordinates, with `origin` already
// taken off. The direct paths and the kept image all come through here, which is what makes them
// look alike.
void DayColumn::paintLit(QPainter& painter, const QPointF& origin, const QRectF& visible, bool dark,
                         const std::vector<char>& lit) const
{
    const double width = geometry_.dayWidth;
    const double height = geometry_.height();
    painter.save();
    painter.translate(origin);

    // The day's paper and rules run the whole day tall: only what is in view is filled, in bands.
    const auto fillShown = [&painter, &visible](const QRectF& rect, const QColor& colour) {
        const QRectF shown(rect.left(), std::max(rect.top(), visible.top()), rect.width(),
                           std::min(rect.bottom(), visible.bottom()) - std::max(rect.top(), visible.top()));
        if (shown.height() > 0)
            fillInRowBands(painter, shown, colour);
    };
    if (isToday_)
        fillShown(QRectF(0, 0, width, height), MirnPalette::columnPaper.resolve(dark));
    const QColor dayRule = withOpacity(MirnPalette::slipBorder.resolve(dark), 0.6);
    fillShown(QRectF(width - 0.75, 0, 0.75, height), dayRule);
    const QColor hourRule = withOpacity(MirnPalette::gridLine.resolve(dark), 0.6);
    for (const double y : hourRuleOffsets(geometry_.endHour - geometry_.startHour, geometry_.hourHeight))
        painter.fillRect(QRectF(0, y, width, 1), hourRule);
    if (isToday_) {
        const QColor side = MirnPalette::slipBorder.resolve(dark);
        fillShown(QRectF(0, 0, 0.75, height), side);
        fillShown(QRectF(width - 0.75, 0, 0.75, height), side);
    }

    for (const auto& [top, bottom] : crowdBands_) {
        // Inset by 0.03 on each side: 6 to 194 in a column 200 wide.
        const QRectF band(0.03 * width, top, 0.94 * width, bottom - top);
        if (band.intersects(visible))
            EventBlockPainter::paintCrowd(painter, band, dark, visible);
    }
    for (size_t i = 0; i < eventLayouts_.size(); ++i) {
        if (eventDrawn_[i] && eventLayouts_[i].frame.intersects(visible))
            EventBlockPainter::paint(painter, eventLayouts_[i], dark);
    }
    for (const CompletedMarkerPlacement& marker : markers_) {
        const QRectF frame(marker.x, marker.y, marker.width, marker.height);
        if (frame.intersects(visible))
            CompletedMarkerPainter::paint(painter, frame, marker.block->taskTitle.value_or(QString()), marker.yields, dark);
    }

    if (noteY_) {
        painter.setFont(weekSerif(11.5, QFont::Normal, true));
        painter.setPen(MirnPalette::editorInkFaint.resolve(dark));
        painter.drawText(QRectF(0, *noteY_, width, 20), Qt::AlignHCenter | Qt::AlignTop,
                         QStringLiteral("The evening is yours."));
    }
    if (isToday_ && edgeY_) {
        QPen pen(withOpacity(MirnPalette::editorInkFaint.resolve(dark), 0.55), 1);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setDashPattern({3, 4});
        painter.setPen(pen);
        painter.drawLine(QPointF(0, *edgeY_ + 0.5), QPointF(width, *edgeY_ + 0.5));
    }

    for (size_t i = 0; i < cards_.size(); ++i) {
        // `hidden_` is empty when nothing is hidden, hence the bounds check; the same goes for
        // `quillRoles_` below.
        if (!cardLayouts_[i].frame.intersects(visible) || (i < hidden_.size() && hidden_[i]))
            continue;
        // A copy, because hover must not enter `cardInputs_`: the next `prepare` would take it for
        // a change and lay the card out again.
        TaskBlockPainter::Input input = cardInputs_[i];
        input.isSliceHovered = lit[i] != 0;
        TaskCardMotion motion = motionFor(i);
        if (i < quillRoles_.size() && quillRoles_[i]) {
            const QuillRole& role = *quillRoles_[i];
            const QuillFrame frame = QuillBlockEffect::frame(role, quillNow_ - quillStartedAt_);
            // A leaving card unwrites its title and an arriving one writes it; a settling card keeps it.
            motion.titleByCaller = role.kind != QuillRole::Kind::dragSettle && !input.isCompact && cardLayouts_[i].titleRuns > 0;
            QuillBlockEffect::paint(painter, cardLayouts_[i].frame, cardLayouts_[i].shape, frame, [&](QPainter& p) {
                TaskBlockPainter::paint(p, input, cardLayouts_[i], dark, motion);
                if (motion.titleByCaller)
                    paintQuillTitle(p, i, role, dark);
            });
            // The one arrival the plan singles out has its outline written around it as well.
            if (role.kind == QuillRole::Kind::materializing && role.isHero)
                QuietQuillOutline::paint(painter, cardLayouts_[i].frame, 7, quillNow_ - quillStartedAt_,
                                         MirnPalette::quillInk.resolve(dark));
            continue;
        }
        TaskBlockPainter::paint(painter, input, cardLayouts_[i], dark, motion);
    }
    painter.restore();
}

// Gathers the moving parts of one card at `quillNow_`. The thinking wave is left out under reduced
// motion, while the risk dots are told of it and work out their own progress. A card without a
// reveal keeps the defaults.
TaskCardMotion DayColumn::motionFor(size_t index) const
{
    TaskCardMotion motion;
    motion.reducedMotion = MirnMotion::reduceMotion();
    if (thinkingSince_ && cardInputs_[index].isBeingConsidered && !motion.reducedMotion)
        motion.thinkingLit = ThinkingDotsWave::litDots(quillNow_ - *thinkingSince_);
    const auto reveal = reveals_.constFind(cards_[index].renderID);
    if (reveal != reveals_.cend()) {
        for (int dot = 0; dot < 3; ++dot)
            motion.riskReveal[static_cast<size_t>(dot)] =
                DeadlineRiskDots::revealProgress(dot, quillNow_ - reveal->startedAt, motion.reducedMotion);
    }
    return motion;
}

bool DayColumn::isMoving() const
{
    return thinkingSince().has_value() || needsEveryFrame();
}

// Under reduced motion there is no wave to draw, so a card being weighed does not stop the column
// from using its kept image.
std::optional<double> DayColumn::thinkingSince() const
{
    if (MirnMotion::reduceMotion())
        return std::nullopt;
    return thinkingSince_;
}

// True while any risk dots are still coming in. The longest reveal decides, and a start set far in
// the past never holds it true.
bool DayColumn::needsEveryFrame() const
{
    const bool reduced = MirnMotion::reduceMotion();
    return std::any_of(reveals_.cbegin(), reveals_.cend(), [&](const RiskReveal& reveal) {
        return quillNow_ - reveal.startedAt < DeadlineRiskDots::revealLength(reveal.level, reduced);
    });
}

// Draws the title as it is being written or unwritten. The shaped text is kept between frames
// under the card's id plus "+" or "-", so a card's two directions do not replace each other, and
// it is made again when the mode, which includes the delay, differs. The layout must hold at least
// one title run, since the first one gives font, width and position; `paintLit` checks that
// through `titleByCaller`.
void DayColumn::paintQuillTitle(QPainter& painter, size_t index, const QuillRole& role, bool dark) const
{
    const TaskBlockPainter::Layout& layout = cardLayouts_[index];
    const QuillTextMode mode = role.kind == QuillRole::Kind::dryingOff ? QuillTextMode::unwriting()
                                                                       : QuillTextMode::write(role.delay + 0.182);
    const QString key = cards_[index].renderID + (mode.unwrite ? QStringLiteral("-") : QStringLiteral("+"));
    auto found = quillTitles_.find(key);
    if (found == quillTitles_.end() || !(found->second->mode() == mode)) {
        const QRectF first = layout.runs.front().rect;
        auto text = std::make_unique<QuietQuillText>(cardInputs_[index].title, layout.runs.front().font, mode,
                                                     static_cast<int>(layout.titleRuns), first.width() + 1);
        found = quillTitles_.insert_or_assign(key, std::move(text)).first;
    }
    const QuietQuillText& text = *found->second;
    text.paint(painter, layout.runs.front().rect.topLeft(), MirnPalette::blockInk.resolve(dark),
               text.progressAt(quillNow_ - quillStartedAt_));
}

// Flags that are all zero are reduced to an empty list, so "nothing hidden" has one form and
// setting it twice does not spoil the kept image. A real change raises `generation_`, because
// hidden cards are left out of that image.
void DayColumn::setHiddenCards(std::vector<char> hidden)
{
    if (std::none_of(hidden.begin(), hidden.end(), [](char flag) { return flag != 0; }))
        hidden.clear();
    if (hidden == hidden_)
        return;
    hidden_ = std::move(hidden);
    ++generation_;
}

// Does not touch `generation_`: while there are roles `paintCached` draws directly, and once they
// are gone the resting picture is the one the image already holds.
void DayColumn::setQuillRoles(std::vector<std::optional<QuillRole>> roles, double startedAt)
{
    if (std::none_of(roles.begin(), roles.end(), [](const std::optional<QuillRole>& role) { return role.has_value(); }))
        roles.clear();
    // Titles are written afresh for each run.
    if (roles.empty() || startedAt != quillStartedAt_)
        quillTitles_.clear();
    // Stored after the comparison above, which needs the previous start.
    quillStartedAt_ = startedAt;
    quillRoles_ = std::move(roles);
}

// Draws one card elsewhere, without hover or motion. Only the top left of `frame` is used: the
// card keeps the size it was laid out in. An index past the end draws nothing.
void DayColumn::paintCard(QPainter& painter, size_t index, const QRectF& frame, bool dark) const
{
    if (index >= cards_.size())
        return;
    const TaskBlockPainter::Layout& layout = cardLayouts_[index];
    painter.save();
    painter.translate(frame.topLeft() - layout.frame.topLeft());
    TaskBlockPainter::paint(painter, cardInputs_[index], layout, dark);
    painter.restore();
}

// Forgetting `lastAsked_` too means that the picture must be asked for twice again before an image
// is made.
void DayColumn::dropImage()
{
    image_ = QImage();
    imageKey_.reset();
    imageLit_.clear();
    lastAsked_.reset();
}

// Brings the kept image up to a new hover by repainting only the cards whose flag changed. It
// needs a valid `imageKey_` of the current generation, so that `lit`, `imageLit_` and `cards_`
// have the same length.
void DayColumn::relightImage(const std::vector<char>& lit)
{
    const double dpr = imageKey_->dpr;
    const QPointF inImage = imageKey_->fraction / dpr;
    const QRect bounds(QPoint(0, 0), image_.size());
    QPainter imagePainter(&image_);
    for (size_t i = 0; i < cards_.size(); ++i) {
        if (lit[i] == imageLit_[i])
            continue;
        // The card's device pixels, whole ones so the clip cuts nothing that a full paint would blend.
        const QRectF frame = cardLayouts_[i].frame.translated(inImage);
        // At a ratio of 1.5 a card from 10 to 30 covers pixels 15 to 45, widened by one on each
        // side to 14 to 46 to take in soft edges.
        const QRect pixels = QRectF(frame.topLeft() * dpr, frame.size() * dpr).toAlignedRect().adjusted(-1, -1, 1, 1)
                                 .intersected(bounds);
        if (pixels.isEmpty())
            continue;
        const QRectF area(QPointF(pixels.topLeft()) / dpr, QSizeF(pixels.size()) / dpr);
        imagePainter.save();
        imagePainter.setClipRect(area);
        // The old pixels must be covered first: many layers are translucent and would otherwise
        // darken with every change of hover.
        imagePainter.fillRect(area, MirnPalette::paper.resolve(imageKey_->dark));
        // Everything under the card is drawn again in order, clipped to it.
        paintLit(imagePainter, inImage, area.translated(-inImage), imageKey_->dark, lit);
        imagePainter.restore();
    }
    imageLit_ = lit;
}

// Paints the column from a kept image where that gives the same pixels as a direct paint.
// `imageBudget` is shared through the reference, so a caller can limit how many images are made
// across several columns; at zero the column is simply painted directly.
void DayColumn::paintCached(QPainter& painter, const QPointF& origin, const QRectF& visible, bool dark,
                            const std::optional<QString>& hoveredTaskID, const std::optional<QString>& hoveringRenderID,
                            int& imageBudget)
{
    const std::vector<char> lit = litCards(hoveredTaskID, hoveringRenderID);
    // A pixel copy is exact only when one unit is `dpr` device pixels without rotation or further
    // scaling, so other transforms take the direct path.
    const QTransform device = painter.deviceTransform();
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Cards moving in ink change every frame: drawn directly while the change plays.
    if (device.type() > QTransform::TxScale || device.m11() != dpr || device.m22() != dpr || !quillRoles_.empty()
        || isMoving()) {
        paintLit(painter, origin, visible, dark, lit);
        return;
    }
    ImageKey key;
    key.generation = generation_;
    key.dark = dark;
    key.dpr = dpr;
    // Where the column starts within a device pixel affects every blended edge, so that fraction
    // belongs to the key. At a ratio of 1.5 an origin of 101 maps to 151.5, a fraction of 0.5;
    // scrolling by whole device pixels keeps it and so keeps the image.
    const QPointF pixel = device.map(origin);
    const QPointF whole(std::floor(pixel.x()), std::floor(pixel.y()));
    key.fraction = pixel - whole;

    if (imageKey_ != key) {
        // Making the image costs more than one direct frame: only a picture asked for again, as a
        // scroll or a steady view does frame after frame, earns it.
        const bool repeated = lastAsked_ == key;
        // Noted before the budget is checked, so a picture refused for lack of budget already
        // counts as repeated the next time.
        lastAsked_ = key;
        if (!repeated || imageBudget <= 0) {
            paintLit(painter, origin, visible, dark, lit);
            return;
        }
        --imageBudget;
        ++imagesMade_;
        // The two spare pixels make room for the fraction: a width of 150.3 gives 153, and with a
        // fraction of 0.9 the column ends at 151.2.
        const QSize size(static_cast<int>(std::ceil(geometry_.dayWidth * dpr)) + 2,
                         static_cast<int>(std::ceil(geometry_.height() * dpr)) + 2);
        // Opaque, on the grid's paper: copying it is a plain copy of pixels, not a blend.
        if (image_.size() != size)
            image_ = QImage(size, QImage::Format_RGB32);
        // Set before the painter is made, so that it works in the same logical units as a direct
        // paint.
        image_.setDevicePixelRatio(dpr);
        // An image of the right size is reused, so the fill also wipes the picture it held.
        image_.fill(MirnPalette::paper.resolve(dark));
        QPainter imagePainter(&image_);
        const QPointF inImage = key.fraction / dpr;
        paintLit(imagePainter, inImage, QRectF(-inImage, QSizeF(size) / dpr), dark, lit);
        // The key and the hover flags are stored together, as they describe the pixels just
        // painted.
        imageKey_ = key;
        imageLit_ = lit;
    } else if (imageLit_ != lit) {
        // Hover is kept out of the key, so moving the pointer repaints a few cards instead of the
        // whole image.
        relightImage(lit);
    }
    // Whole device pixels: the copy lands pixel for pixel. Only the pixel columns wholly inside the
    // column are copied; the one it shares with a neighbour at a fractional edge is painted directly,
    // so that both columns' edges blend there as they would.
    const QPointF at = origin - key.fraction / dpr;
    // With a fraction of 0.4, a width of 100 and a ratio of 1, the column runs from 0.4 to 100.4.
    // Pixel columns 1 to 99 are copied, while 0 and 100 are shared with neighbours and painted
    // directly.
    const double leftPixel = key.fraction.x();
    const double rightPixel = key.fraction.x() + geometry_.dayWidth * dpr;
    const int firstWhole = static_cast<int>(std::ceil(leftPixel));
    const int endWhole = std::min(static_cast<int>(std::floor(rightPixel)), image_.width());
    // `visible` is measured from the column's origin, the image from a whole pixel up to one pixel
    // before it, so the fraction is added back.
    const QRectF visibleInImage = visible.translated(origin - at);
    const int top = std::max(0, static_cast<int>(std::floor(visibleInImage.top() * dpr)));
    const int bottom = std::min(image_.height(), static_cast<int>(std::ceil(visibleInImage.bottom() * dpr)));
    const int left = std::max(firstWhole, static_cast<int>(std::floor(visibleInImage.left() * dpr)));
    const int right = std::min(endWhole, static_cast<int>(std::ceil(visibleInImage.right() * dpr)));
    if (bottom <= top)
        return;
    if (right > left) {
        const QRect source(left, top, right - left, bottom - top);
        painter.drawImage(at + QPointF(source.topLeft()) / dpr, image_, source);
    }
    // Paints one device pixel column directly, clipped to its width. The clip is intersected with
    // the painter's own so that nothing spills outside the area being drawn.
    const auto paintEdge = [&](int pixel) {
        const QRectF edge = QRectF(at + QPointF(pixel, top) / dpr, QSizeF(1, bottom - top) / dpr);
        const QRectF shownEdge = edge.translated(-origin).intersected(visible);
        if (shownEdge.isEmpty())
            return;
        painter.save();
        painter.setClipRect(edge, Qt::IntersectClip);
        paintLit(painter, origin, shownEdge, dark, lit);
        painter.restore();
    };
    if (firstWhole > 0)
        paintEdge(0);
    // With a right edge on a whole pixel the two are equal and there is no shared column to paint.
    if (rightPixel > endWhole)
        paintEdge(endWhole);
}

}  // namespace mirn
