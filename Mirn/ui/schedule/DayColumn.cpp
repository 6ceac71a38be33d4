#include "ui/schedule/DayColumn.h"

#include "rhythm/SpeedHint.h"
#include "ui/kit/DeadlineRisk.h"
#include "ui/kit/Tokens.h"
#include "ui/schedule/ScheduleText.h"

#include <QPaintDevice>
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
        input.risk = DeadlineRisk::level(block, calendar);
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
    ++generation_;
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

const CalendarEventSnapshot* DayColumn::eventAt(const QPointF& point) const
{
    for (size_t i = eventLayouts_.size(); i-- > 0;) {
        if (eventLayouts_[i].frame.contains(point))
            return &events_[i];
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

void DayColumn::dropImage()
{
    image_ = QImage();
    imageKey_.reset();
    lastAsked_.reset();
}

void DayColumn::paintCached(QPainter& painter, const QPointF& origin, const QRectF& visible, bool dark,
                            const std::optional<QString>& hoveredTaskID, const std::optional<QString>& hoveringRenderID,
                            int& imageBudget)
{
    const QTransform device = painter.deviceTransform();
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (device.type() > QTransform::TxScale || device.m11() != dpr || device.m22() != dpr) {
        paint(painter, origin, visible, dark, hoveredTaskID, hoveringRenderID);
        return;
    }
    // A hover that touches none of this column's cards leaves its picture as it is.
    ImageKey key;
    key.generation = generation_;
    key.dark = dark;
    for (const AccurateTaskLayout& card : cards_) {
        if (hoveredTaskID && card.block->taskID() == *hoveredTaskID)
            key.hoveredTaskID = hoveredTaskID;
        if (hoveringRenderID && card.renderID == *hoveringRenderID)
            key.hoveringRenderID = hoveringRenderID;
    }
    key.dpr = dpr;
    const QPointF pixel = device.map(origin);
    const QPointF whole(std::floor(pixel.x()), std::floor(pixel.y()));
    key.fraction = pixel - whole;

    if (imageKey_ != key) {
        // Making the image costs more than one direct frame: only a scroll, which repeats the same
        // picture frame after frame, earns it.
        const bool scrolling = lastAsked_ == key && lastAskedAt_ != whole;
        lastAsked_ = key;
        lastAskedAt_ = whole;
        if (!scrolling || imageBudget <= 0) {
            paint(painter, origin, visible, dark, key.hoveredTaskID, key.hoveringRenderID);
            return;
        }
        --imageBudget;
        const QSize size(static_cast<int>(std::ceil(geometry_.dayWidth * dpr)) + 2,
                         static_cast<int>(std::ceil(geometry_.height() * dpr)) + 2);
        if (image_.size() != size)
            image_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
        image_.setDevicePixelRatio(dpr);
        image_.fill(Qt::transparent);
        QPainter imagePainter(&image_);
        const QPointF inImage = key.fraction / dpr;
        paint(imagePainter, inImage, QRectF(-inImage, QSizeF(size) / dpr), dark, key.hoveredTaskID,
              key.hoveringRenderID);
        imageKey_ = key;
    }
    // Whole device pixels: the copy lands pixel for pixel.
    const QPointF at = origin - key.fraction / dpr;
    const QRectF shown = visible.translated(origin - at).intersected(QRectF(QPointF(0, 0), QSizeF(image_.size()) / dpr));
    if (shown.isEmpty())
        return;
    const QRect source(static_cast<int>(std::floor(shown.left() * dpr)), static_cast<int>(std::floor(shown.top() * dpr)),
                       static_cast<int>(std::ceil(shown.right() * dpr)) - static_cast<int>(std::floor(shown.left() * dpr)),
                       static_cast<int>(std::ceil(shown.bottom() * dpr)) - static_cast<int>(std::floor(shown.top() * dpr)));
    painter.drawImage(at + QPointF(source.topLeft()) / dpr, image_, source);
}

}  // namespace mirn
