/*
 * Turns one day's blocks and calendar events into rectangles and vertical positions, measured in
 * column coordinates. Task blocks are filtered to the day, sorted by start and stacked so that
 * none overlap, and the resulting frames are kept in a caller-owned cache holding a single layout.
 * Events, the edge line and completed markers are placed independently from their own times. The
 * evening note comes last, because it needs the finished cards, events, edge position and
 * completed spans. Apart from that cache and the optional `computed` flag, the functions change
 * nothing outside themselves.
 */
#include "ui/schedule/DayColumnLayout.h"

#include "ui/schedule/WeekBlockIdentity.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace mirn {

namespace WeekTaskLaneLayout {

// The id breaks ties, so blocks starting at the same height stack in the same order whatever order
// the source lists them in.
bool Input::operator<(const Input& other) const
{
    if (startY != other.startY)
        return startY < other.startY;
    return weekTextLess(id, other.id);
}

// Expects inputs already sorted by start, since each card is only ever pushed below the ones
// before it. With starts 102 and 130 and heights 56 and 26, the first card spans 102 to 158 and
// the second moves down from 130 to 158, ending at 184.
std::vector<Frame> stack(const std::vector<Input>& inputs, double dayWidth)
{
    std::vector<Frame> frames;
    frames.reserve(inputs.size());
    const double x = 0.04 * dayWidth;
    const double width = 0.92 * dayWidth;
    // Starts below every possible value so that the first card keeps its own start, even a
    // negative one.
    double bottom = std::numeric_limits<double>::lowest();
    for (const Input& input : inputs) {
        const double y = std::max(input.startY, bottom);
        frames.push_back({input.id, x, y, width, input.height});
        bottom = std::max(bottom, y + input.height);
    }
    return frames;
}

}  // namespace WeekTaskLaneLayout

bool AccurateTaskLayout::operator<(const AccurateTaskLayout& other) const
{
    if (y != other.y)
        return y < other.y;
    return weekTextLess(renderID, other.renderID);
}

bool isDayTaskBlock(const ScheduledBlock& block, const DateInterval& day)
{
    // Tests overlap rather than the start day, so a block from 23:30 to 00:30 belongs to both
    // days.
    return isWeekWorkBlock(block) && intervalsOverlap({block.scheduledTime(), block.endTime()}, day);
}

std::vector<ScheduledBlockRef> dayTaskBlocks(const std::vector<ScheduledBlockRef>& source, platform::Date date,
                                             const platform::Calendar& calendar)
{
    const platform::Date start = calendar.startOfDay(date);
    // The end is the calendar's next midnight, not start plus 24 hours, so days lengthened or
    // shortened by a clock change keep their true extent.
    const DateInterval day{start, calendar.startOfDay(calendar.addingDays(1, start))};
    std::vector<ScheduledBlockRef> blocks;
    if (!(day.end > day.start))
        return blocks;
    for (const ScheduledBlockRef& block : source) {
        if (isDayTaskBlock(*block, day))
            blocks.push_back(block);
    }
    return blocks;
}

// The geometry's end hour is left out because no card frame depends on it. Render ids are not
// stored either; the caller derives them afresh from the blocks.
DayLayoutKey dayLayoutKey(const std::vector<ScheduledBlockRef>& blocks, const DayColumnGeometry& geometry)
{
    DayLayoutKey key{geometry.dayWidth, geometry.hourHeight, geometry.startHour, {}};
    key.blocks.reserve(blocks.size());
    for (const ScheduledBlockRef& block : blocks) {
        key.blocks.push_back({block->taskID(), block->scheduledTime(), block->duration(), block->dueDate,
                              block->isUrgentOverride, block->portionLabel, block->declaredTotalDuration,
                              block->pressureScore});
    }
    return key;
}

std::vector<AccurateTaskLayout> layoutDayBlocks(const std::vector<ScheduledBlockRef>& blocks,
                                                const DayColumnGeometry& geometry, DayLayoutCache& cache,
                                                const platform::Calendar& calendar, bool* computed)
{
    const std::vector<QString> ids = weekBlockRenderIDs(blocks);
    DayLayoutKey key = dayLayoutKey(blocks, geometry);

    // On a hit only the rectangles come from the cache; the block references are the ones passed
    // in now. If an id has no cached frame, the loop stops short, the size check fails and the
    // full layout below runs instead.
    if (cache.key && *cache.key == key) {
        std::vector<AccurateTaskLayout> reused;
        reused.reserve(blocks.size());
        for (size_t i = 0; i < blocks.size(); ++i) {
            const auto frame = cache.frames.constFind(ids[i]);
            if (frame == cache.frames.cend())
                break;
            reused.push_back({blocks[i], ids[i], frame->x(), frame->y(), frame->width(), frame->height()});
        }
        if (reused.size() == blocks.size()) {
            // Cached frames are collected in source order, while a fresh layout comes out top to
            // bottom; sorting gives callers the same order either way.
            std::stable_sort(reused.begin(), reused.end());
            if (computed)
                *computed = false;
            return reused;
        }
    }

    std::vector<WeekTaskLaneLayout::Input> inputs;
    inputs.reserve(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        const ScheduledBlock& block = *blocks[i];
        // The 2 added here and the 4 taken from the height below leave a gap of 2 above and below
        // a card. At 60 per hour, a one-hour block becomes 56 high.
        const double startY = weekYOffset(block.scheduledTime(), geometry.startHour, geometry.hourHeight, calendar) + 2;
        // Blocks shorter than 15 minutes are sized as 15 minutes.
        const double raw = std::max(900.0, block.duration()) / 3600.0 * geometry.hourHeight;
        const double h = std::max(14.0, raw) - 4;
        // The two heights differ only for small cards: at 40 per hour, a 15-minute block gives 10,
        // raised to 14, less 4, so 10 and 14 are passed.
        inputs.push_back({ids[i], startY, std::max(1.0, h), std::max(14.0, h)});
    }
    std::stable_sort(inputs.begin(), inputs.end());
    const std::vector<WeekTaskLaneLayout::Frame> frames = WeekTaskLaneLayout::stack(inputs, geometry.dayWidth);

    std::unordered_map<QString, ScheduledBlockRef> byID;
    byID.reserve(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i)
        byID.emplace(ids[i], blocks[i]);

    std::vector<AccurateTaskLayout> layouts;
    layouts.reserve(frames.size());
    QHash<QString, QRectF> rects;
    rects.reserve(static_cast<qsizetype>(frames.size()));
    for (const WeekTaskLaneLayout::Frame& frame : frames) {
        const auto block = byID.find(frame.id);
        if (block != byID.end())
            layouts.push_back({block->second, frame.id, frame.x, frame.y, frame.width, frame.height});
        if (!rects.contains(frame.id))
            rects.insert(frame.id, QRectF(frame.x, frame.y, frame.width, frame.height));
    }
    // Key and frames must be replaced together, or a later match would return rectangles belonging
    // to other blocks.
    cache.key = std::move(key);
    cache.frames = std::move(rects);
    if (computed)
        *computed = true;
    return layouts;
}

EventGeometry eventGeometry(const CalendarEventSnapshot& event, const DayColumnGeometry& geometry,
                            const platform::Calendar& calendar)
{
    const double seconds = event.endDateValue - event.startDateValue;
    // Events under 15 minutes, including any whose end precedes its start, are drawn as half an
    // hour: 30 high at 60 per hour. Longer ones keep their real length, subject to the minimum
    // height of 20.
    const double hours = seconds < 900 ? 0.5 : seconds / 3600.0;
    return {0.03 * geometry.dayWidth, weekYOffset(event.startDateValue, geometry.startHour, geometry.hourHeight, calendar),
            std::max(20.0, hours * geometry.hourHeight)};
}

// An event belongs only to the day it starts on, so one running past midnight is not repeated in
// the next column.
bool isTimedEventOfDay(const CalendarEventSnapshot& event, platform::Date dayStart, const platform::Calendar& calendar)
{
    return !event.isAllDay && calendar.isSameDay(calendar.startOfDay(event.startDateValue), dayStart);
}

std::optional<double> edgeLineY(const std::optional<platform::Date>& edge, platform::Date date,
                                const DayColumnGeometry& geometry, const platform::Calendar& calendar)
{
    if (!edge || !calendar.isSameDay(*edge, date))
        return std::nullopt;
    const int hour = calendar.hour(*edge);
    // The end hour is exclusive: with hours 8 to 22, an edge at 21:59 gets a line and one at 22:00
    // does not.
    if (hour < geometry.startHour || hour >= geometry.endHour)
        return std::nullopt;
    return weekYOffset(*edge, geometry.startHour, geometry.hourHeight, calendar);
}

namespace {

// Seconds of a completed block's trace: up to its completion, else the logged timer, else its length.
double completedSpanSeconds(const ScheduledBlock& block)
{
    if (block.completedAt)
        return std::max(0.0, *block.completedAt - block.scheduledTime());
    return block.timerProgressLogged > 0 ? block.timerProgressLogged : block.duration();
}

std::vector<DateInterval> liveIntervals(const std::vector<ScheduledBlockRef>& blocks)
{
    std::vector<DateInterval> intervals;
    intervals.reserve(blocks.size());
    for (const ScheduledBlockRef& block : blocks)
        intervals.push_back({block->scheduledTime(), block->endTime()});
    return intervals;
}

}  // namespace

std::vector<CompletedMarkerPlacement> completedMarkers(const std::vector<ScheduledBlockRef>& completed,
                                                       const std::vector<ScheduledBlockRef>& liveDayBlocks,
                                                       platform::Date date, platform::Date now,
                                                       const DayColumnGeometry& geometry,
                                                       const platform::Calendar& calendar)
{
    std::vector<CompletedMarkerPlacement> markers;
    const std::vector<DateInterval> live = liveIntervals(liveDayBlocks);
    for (const ScheduledBlockRef& block : completed) {
        // A block finished early gets its marker only once its scheduled end has passed.
        if (!calendar.isSameDay(block->scheduledTime(), date) || now < block->endTime())
            continue;
        const double span = completedSpanSeconds(*block);
        const bool yields = span > 0 && intervalsIntersectAny(block->scheduledTime(), span, live);
        const double height = std::max(28.0, span / 3600.0 * geometry.hourHeight);
        const double full = 0.91 * geometry.dayWidth;
        const double width = yields ? 0.12 * full : full;
        // The right edge stays put whether or not the marker yields to a live block. For a day
        // width of 100, a full marker runs from 4.5 to 95.5, and a yielding one is 10.92 wide,
        // from 84.58 to 95.5.
        markers.push_back({block, full - width + 0.045 * geometry.dayWidth,
                           weekYOffset(block->scheduledTime(), geometry.startHour, geometry.hourHeight, calendar), width,
                           height, yields});
    }
    return markers;
}

// Uses the same day filter and minimum height of 28 as the markers, so the spans match what is
// drawn; change both together. Markers narrowed beside a live block are left out and do not take
// room from the evening note.
std::vector<WeekSpan> completedTodaySpans(const std::vector<ScheduledBlockRef>& completed,
                                          const std::vector<ScheduledBlockRef>& liveDayBlocks, platform::Date date,
                                          platform::Date now, const DayColumnGeometry& geometry,
                                          const platform::Calendar& calendar)
{
    std::vector<WeekSpan> spans;
    const std::vector<DateInterval> live = liveIntervals(liveDayBlocks);
    for (const ScheduledBlockRef& block : completed) {
        if (!calendar.isSameDay(block->scheduledTime(), date) || now < block->endTime())
            continue;
        const double effective = completedSpanSeconds(*block);
        if (effective > 0 && intervalsIntersectAny(block->scheduledTime(), effective, live))
            continue;
        const double y = weekYOffset(block->scheduledTime(), geometry.startHour, geometry.hourHeight, calendar);
        spans.push_back({y, y + std::max(28.0, effective / 3600.0 * geometry.hourHeight)});
    }
    return spans;
}

// Gives no position unless today has an edge line and every card and event ends by it, with half a
// unit of tolerance. Completed spans do not rule the note out; they only limit which gap it can be
// centred in.
std::optional<double> eveningNoteY(bool isToday, const std::optional<double>& edgeY,
                                   const std::vector<AccurateTaskLayout>& cards,
                                   const std::vector<EventGeometry>& events, const std::vector<WeekSpan>& completedSpans,
                                   const DayColumnGeometry& geometry)
{
    if (!isToday || !edgeY)
        return std::nullopt;
    const double edge = *edgeY;
    const double columnHeight = geometry.height();
    for (const AccurateTaskLayout& card : cards) {
        if (card.y + card.height > edge + 0.5)
            return std::nullopt;
    }
    for (const EventGeometry& event : events) {
        if (event.y + event.height > edge + 0.5)
            return std::nullopt;
    }
    // At a column height of 960, an edge at 870 leaves exactly 90 and passes, while one at 880
    // leaves 80 and gets no note.
    if (columnHeight - edge < 90)
        return std::nullopt;
    return largestFreeGapMidpoint(completedSpans, edge, columnHeight);
}

}  // namespace mirn
