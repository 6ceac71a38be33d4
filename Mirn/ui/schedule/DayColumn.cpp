#include "ui/schedule/DayColumn.h"

#include "rhythm/SpeedHint.h"
#include "ui/kit/Tokens.h"
#include "ui/schedule/ScheduleText.h"

#include <QPainter>

#include <cmath>

namespace mirn {

bool DayColumn::syncDate(platform::Date calendarDayKey, const platform::Calendar& calendar)
{
    const platform::Date day = calendar.startOfDay(calendar.addingDays(dayOffset_, calendarDayKey));
    if (day == date_)
        return false;
    date_ = day;
    prepared_ = false;
    return true;
}

void DayColumn::setEvents(std::vector<CalendarEventSnapshot> events)
{
    events_ = std::move(events);
    prepared_ = false;
}

namespace {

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

}  // namespace

bool DayColumn::prepare(const DayColumnInputs& inputs, DayLayoutCache& cache, const platform::Calendar& calendar)
{
    geometry_ = inputs.geometry;
    isToday_ = inputs.isToday;
    dayBlocks_ = dayTaskBlocks(inputs.source, date_, calendar);

    bool computed = false;
    cards_ = layoutDayBlocks(dayBlocks_, geometry_, cache, calendar, &computed);
    if (computed)
        ++layoutPasses_;

    cardInputs_.clear();
    cardLayouts_.clear();
    cardInputs_.reserve(cards_.size());
    cardLayouts_.reserve(cards_.size());
    for (const AccurateTaskLayout& card : cards_) {
        const ScheduledBlock& block = *card.block;
        TaskBlockPainter::Input input;
        const WeekTaskLook* look = nullptr;
        if (inputs.looks) {
            const auto found = inputs.looks->constFind(block.taskID());
            if (found != inputs.looks->cend())
                look = &*found;
        }
        input.title = block.taskTitle ? *block.taskTitle : (look ? look->title : QStringLiteral("Task"));
        input.listColor = look ? look->listColor : QColor::fromRgba(MirnPalette::gold.light);
        input.timeText = taskTimeRangeText(block.scheduledTime(), block.endTime(), calendar);
        if (block.declaredTotalDuration && *block.declaredTotalDuration > block.duration())
            input.portionText = durationLabel(block.duration()) + QStringLiteral(" of ") + durationLabel(*block.declaredTotalDuration);
        input.isLockedToTime = block.isLockedToTime;
        input.crossedEdge = block.crossedEdge;
        input.isBeingConsidered = considered(block, inputs);
        cardLayouts_.push_back(TaskBlockPainter::layout(input, QRectF(card.x, card.y, card.width, card.height)));
        cardInputs_.push_back(std::move(input));
    }

    eventGeometries_.clear();
    eventLayouts_.clear();
    for (const CalendarEventSnapshot& event : events_) {
        const EventGeometry place = eventGeometry(event, geometry_, calendar);
        eventGeometries_.push_back(place);
        eventLayouts_.push_back(
            EventBlockPainter::layout(event, QRectF(place.x, place.y, 0.94 * geometry_.dayWidth, place.height), false));
    }

    markers_ = completedMarkers(inputs.completed, dayBlocks_, date_, inputs.now, geometry_, calendar);
    edgeY_ = edgeLineY(inputs.daylightEdge, date_, geometry_, calendar);
    noteY_ = mirn::eveningNoteY(isToday_, edgeY_, cards_, eventGeometries_,
                          completedTodaySpans(inputs.completed, dayBlocks_, date_, inputs.now, geometry_, calendar),
                          geometry_);

    WeekSnapshotMap snapshots = weekSnapshotMap(dayBlocks_);
    const bool changed = !prepared_ || !changedTaskIDs(snapshots_, snapshots).empty() || computed;
    snapshots_ = std::move(snapshots);
    prepared_ = true;
    return changed;
}

const AccurateTaskLayout* DayColumn::cardAt(const QPointF& point) const
{
    for (auto card = cards_.rbegin(); card != cards_.rend(); ++card) {
        if (QRectF(card->x, card->y, card->width, card->height).contains(point))
            return &*card;
    }
    return nullptr;
}

void DayColumn::paint(QPainter& painter, const QPointF& origin, const QRectF& visible, bool dark,
                      const std::optional<QString>& hoveredTaskID, const std::optional<QString>& hoveringRenderID) const
{
    const double width = geometry_.dayWidth;
    const double height = geometry_.height();
    painter.save();
    painter.translate(origin);

    if (isToday_)
        painter.fillRect(QRectF(0, 0, width, height), MirnPalette::columnPaper.resolve(dark));
    const QColor dayRule = withOpacity(MirnPalette::slipBorder.resolve(dark), 0.6);
    painter.fillRect(QRectF(width - 0.75, 0, 0.75, height), dayRule);
    const QColor hourRule = withOpacity(MirnPalette::gridLine.resolve(dark), 0.6);
    for (const double y : hourRuleOffsets(geometry_.endHour - geometry_.startHour, geometry_.hourHeight))
        painter.fillRect(QRectF(0, y, width, 1), hourRule);
    if (isToday_) {
        const QColor side = MirnPalette::slipBorder.resolve(dark);
        painter.fillRect(QRectF(0, 0, 0.75, height), side);
        painter.fillRect(QRectF(width - 0.75, 0, 0.75, height), side);
    }

    for (const EventBlockPainter::Layout& event : eventLayouts_) {
        if (event.frame.intersects(visible))
            EventBlockPainter::paint(painter, event, dark);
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
        if (!cardLayouts_[i].frame.intersects(visible))
            continue;
        TaskBlockPainter::Input input = cardInputs_[i];
        const bool isHoveringCard = hoveringRenderID && *hoveringRenderID == cards_[i].renderID;
        input.isSliceHovered = !isHoveringCard && hoveredTaskID && *hoveredTaskID == cards_[i].block->taskID();
        TaskBlockPainter::paint(painter, input, cardLayouts_[i], dark);
    }
    painter.restore();
}

}  // namespace mirn
