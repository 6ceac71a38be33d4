/*
 * Puts a paintable week on screen: a field of squares with hour labels, a header with two brush
 * buttons and the day names, and a footnote. Mouse input reaches the field, which turns it into
 * calls on the painter shared with the view and repaints from the painter's state; the header's
 * day names forward their presses and tooltips to the field. The header lies over the field's own
 * day row and is moved by hand as an enclosing scroll area scrolls. squaresRect is the common
 * geometry for drawing, hit tests and the header's columns.
 */
#include "ui/kit/AvailabilityGridView.h"

#include "model/MirnPreferencesManager.h"
#include "model/UserPreferences.h"

#include "ui/kit/InkLabel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

// The swatch on a button and the squares it paints take the same tone from here.
Tone brushTone(AvailabilityBrush brush)
{
    return brush == AvailabilityBrush::open ? AvailabilityGridView::openColor : AvailabilityGridView::stretchColor;
}

// The day names of the pinned header. They stand over the field's own day row and hand its clicks
// and tooltips to the field, so a day is taken the same way wherever the header is.
class AvailabilityDayNames final : public QWidget {
public:
    AvailabilityDayNames(AvailabilityGridField& field, QWidget* parent) : QWidget(parent), field_(field)
    {
        setFixedHeight(AvailabilityGridField::kDayRowHeight);
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            // The position is passed on unmapped. That works because this row and the field share
            // their left edge and the day row's height, so any side margin added to the header
            // would shift the day that is hit.
            QHelpEvent forwarded(QEvent::ToolTip, help->pos(), help->globalPos());
            return QApplication::sendEvent(&field_, &forwarded);
        }
        return QWidget::event(event);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // Sent synchronously, so an event on the stack is enough. Only presses are forwarded: the
        // field handles a day name at once and starts no drag from it, so it needs no move or
        // release.
        QMouseEvent forwarded(event->type(), event->position(), event->globalPosition(), event->button(), event->buttons(),
                              event->modifiers());
        QApplication::sendEvent(&field_, &forwarded);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(MirnPalette::inkSecondary.in(this));
        painter.setFont(MirnFont::sans(11, QFont::Medium));
        // Columns come from the field's squares, not from this widget's width, so each name stays
        // centred over its column.
        const QRectF squares = field_.squaresRect();
        const double c = squares.width() / 7.0;
        for (qint64 k = 0; k < 7; ++k)
            painter.drawText(QRectF(squares.left() + static_cast<double>(k) * c, 0, c, height()), Qt::AlignCenter,
                             field_.painter().dayLabel(k));
    }

private:
    AvailabilityGridField& field_;
};

// While pinned over scrolled hours the header stands on paper; at rest it shows what lies behind it.
class AvailabilityGridHeader final : public QWidget {
public:
    using QWidget::QWidget;
    void setPinned(bool pinned)
    {
        // placeHeader calls this on each scroll step, so a repaint is asked for only when the
        // state changes.
        if (pinned_ != pinned) {
            pinned_ = pinned;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (pinned_)
            QPainter(this).fillRect(rect(), MirnPalette::paper.in(this));
    }

private:
    bool pinned_ = false;
};

}  // namespace

// ---- Brush button

AvailabilityBrushButton::AvailabilityBrushButton(AvailabilityBrush brush, const QString& title, QWidget* parent)
    : QAbstractButton(parent), brush_(brush)
{
    setText(title);
    setCheckable(true);
    // Exclusive among siblings with the same parent, so both brush buttons have to sit in the same
    // header. Clicking the checked one leaves it checked.
    setAutoExclusive(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    setObjectName(brush == AvailabilityBrush::open ? QStringLiteral("brushOpen") : QStringLiteral("brushStretch"));
}

QSize AvailabilityBrushButton::sizeHint() const
{
    // Measured in the heavier font of the checked state, so the text fits either way and the row
    // does not shift when the choice changes. The 26 is the swatch and the 8 the gap after it, as
    // in paintEvent.
    const QFontMetrics metrics(MirnFont::sans(12, QFont::DemiBold));
    return {26 + 8 + metrics.horizontalAdvance(text()) + 2, std::max(20, metrics.height())};
}

void AvailabilityBrushButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF swatch(0.75, (height() - 14) / 2.0, 26, 14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brushTone(brush_).in(this));
    painter.drawRoundedRect(swatch, 2, 2);
    const double outline = isChecked() ? 1.5 : 1.0;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(isChecked() ? AvailabilityGridView::selectedOutlineColor.in(this) : AvailabilityGridView::ruleColor.in(this),
                        outline));
    // Inset by half the pen width, so the thicker outline of the checked state grows inwards and
    // the swatch keeps its size.
    painter.drawRoundedRect(swatch.adjusted(outline / 2, outline / 2, -outline / 2, -outline / 2), 2, 2);
    painter.setFont(MirnFont::sans(12, isChecked() ? QFont::DemiBold : QFont::Normal));
    painter.setPen((isChecked() ? MirnPalette::ink : MirnPalette::inkSecondary).in(this));
    painter.drawText(QRectF(26 + 8, 0, width() - 34, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---- View

AvailabilityGridView::AvailabilityGridView(WeeklyAvailability week, const platform::Calendar& calendar,
                                           AvailabilityGridPainter::SaveHandler onSave, QWidget* parent)
    : QWidget(parent), painter_(std::move(week), calendar, std::move(onSave))
{
    setObjectName(QStringLiteral("availabilityGrid"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Made before the header, because the day names there keep a reference to it.
    field_ = new AvailabilityGridField(painter_, this);

    // The header is laid over the top of the view by hand, so it can follow the scroll area.
    header_ = new AvailabilityGridHeader(this);
    header_->setObjectName(QStringLiteral("availabilityHeader"));
    auto* headerColumn = new QVBoxLayout(header_);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(16);
    auto* brushes = new QHBoxLayout;
    brushes->setSpacing(22);
    openButton_ = new AvailabilityBrushButton(AvailabilityBrush::open, QStringLiteral("Mirn may plan here"), header_);
    stretchButton_ = new AvailabilityBrushButton(AvailabilityBrush::stretch, QStringLiteral("Only if a deadline needs it"), header_);
    openButton_->setChecked(true);
    for (AvailabilityBrushButton* button : {openButton_, stretchButton_}) {
        brushes->addWidget(button);
        connect(button, &QAbstractButton::clicked, this, [this, button] { chooseBrush(button->brush()); });
    }
    brushes->addStretch(1);
    headerColumn->addLayout(brushes);
    headerColumn->addWidget(new AvailabilityDayNames(*field_, header_));
    // Fixed once the brushes and day names are in the layout, since the hint depends on them. The
    // spacing below and placeHeader both read this height.
    header_->setFixedHeight(header_->sizeHint().height());

    // Room for the brushes; the header's day names cover the field's own day row.
    column->addSpacing(header_->height() - AvailabilityGridField::kDayRowHeight);
    column->addWidget(field_);
    column->addSpacing(16);

    auto* footnote = new InkLabel(QString::fromLatin1(kFootnote), MirnPalette::inkSecondary, MirnFont::sans(11), this);
    footnote->setWordWrap(true);
    column->addWidget(footnote);
}

AvailabilityGridView::~AvailabilityGridView() = default;

void AvailabilityGridView::takeWakingHoursFrom(const MirnPreferencesManager& preferences)
{
    // The preferences are held by reference and must outlive the painter's use of them. They are
    // read at each call, so a changed wake or bed time counts from the next click on a day name.
    painter_.setWakingMinutes([&preferences] {
        const UserPreferences now = preferences.preferences();
        const qint64 wake = wakeMinute(now.wakeTime, now.chronotype);
        // A bed hour of 23 with minute 30 gives 1410; a missing minute counts as 0. An hour of 25
        // would give 1500, past midnight, which toggleDay accepts.
        const qint64 bed = static_cast<qint64>(now.effectiveBedHour()) * 60 + now.bedTime.minute.value_or(0);
        return std::pair<qint64, qint64>{wake, bed};
    });
}

void AvailabilityGridView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QScrollArea* found = nullptr;
    // The nearest scroll area above the view is looked up at each showing, as the view may have
    // been placed in another parent since the last one.
    for (QWidget* up = parentWidget(); up && !found; up = up->parentWidget())
        found = qobject_cast<QScrollArea*>(up);
    if (found != scrollArea_) {
        // Only this view's connections to the old bar are dropped. When the area is the same as
        // before, nothing is reconnected, so one scroll step does not place the header twice.
        if (scrollArea_)
            disconnect(scrollArea_->verticalScrollBar(), nullptr, this, nullptr);
        scrollArea_ = found;
        if (scrollArea_)
            connect(scrollArea_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeHeader(); });
    }
    placeHeader();
}

void AvailabilityGridView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeHeader();
}

// Keeps the header at the top of the visible part while the field is in view. Without an enclosing
// scroll area, or with the view's top still visible, the offset is 0 and the header rests at the
// top unpinned.
void AvailabilityGridView::placeHeader()
{
    int offset = 0;
    // mapTo needs the viewport to be an ancestor of this view, hence the check.
    if (scrollArea_ && scrollArea_->viewport()->isAncestorOf(this)) {
        const int hidden = -mapTo(scrollArea_->viewport(), QPoint(0, 0)).y();
        // The header stops where its lower edge meets the end of the field, so it does not slide
        // over the footnote. With the field's bottom at 640 and a header 56 high the limit is 584:
        // 200 hidden gives offset 200, 900 hidden gives 584. The floor of 0 keeps the clamp's
        // bounds in order for a very short field.
        const int lowest = field_->geometry().bottom() - header_->height();
        offset = std::clamp(hidden, 0, std::max(0, lowest));
    }
    header_->setGeometry(0, offset, width(), header_->height());
    static_cast<AvailabilityGridHeader*>(header_)->setPinned(offset > 0);
    header_->raise();
}

AvailabilityBrushButton* AvailabilityGridView::brushButton(AvailabilityBrush brush) const
{
    return brush == AvailabilityBrush::open ? openButton_ : stretchButton_;
}

// Can be called from code as well as from a click: setChecked does not emit clicked, so it does
// not come back here. Both buttons repaint because one gains the selected look and the other loses
// it.
void AvailabilityGridView::chooseBrush(AvailabilityBrush brush)
{
    painter_.setBrush(brush);
    brushButton(brush)->setChecked(true);
    openButton_->update();
    stretchButton_->update();
}

// ---- Field

AvailabilityGridField::AvailabilityGridField(AvailabilityGridPainter& painter, QWidget* parent)
    : QWidget(parent), painter_(painter)
{
    setObjectName(QStringLiteral("availabilityField"));
    setAccessibleName(QStringLiteral("Availability grid"));
    setAccessibleDescription(QStringLiteral(
        "Drag across the grid to paint, or drag from a painted square to rub it out. Click a day to take or clear the "
        "whole day, or an hour to take it across the week."));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The layout asks heightForWidth for the height. The answer ignores the width and depends only
    // on the number of rows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMouseTracking(false);
}

QRectF AvailabilityGridField::squaresRect() const
{
    const double left = kLabelWidth + kGap;
    // In a widget narrower than the label column the width stays at 1, so the column width used
    // for drawing and hit tests remains positive.
    return {left, static_cast<double>(kDayRowHeight), std::max(1.0, width() - left), painter_.fieldHeight()};
}

QPointF AvailabilityGridField::cellCentre(qint64 column, qint64 slot) const
{
    const QRectF squares = squaresRect();
    const double columnWidth = squares.width() / 7.0;
    // With squares 700 wide, column 2 and slot 3 give a point 250 right of the squares' left edge
    // and 42 below their top.
    return {squares.left() + (static_cast<double>(column) + 0.5) * columnWidth,
            squares.top() + (static_cast<double>(slot) + 0.5) * AvailabilityGridPainter::kRowHeight};
}

QPointF AvailabilityGridField::dayNameCentre(qint64 column) const
{
    return {cellCentre(column, 0).x(), kDayRowHeight / 2.0};
}

QPointF AvailabilityGridField::hourLabelCentre(qint64 hour) const
{
    return {kLabelWidth / 2.0, kDayRowHeight + (static_cast<double>(hour) + 0.5) * kHourLabelHeight};
}

int AvailabilityGridField::heightForWidth(int) const
{
    // The extra unit leaves room for the lower line of the frame, drawn on the squares' bottom
    // edge. With 48 rows the squares take 576.
    return kDayRowHeight + static_cast<int>(std::ceil(painter_.fieldHeight())) + 1;
}

QSize AvailabilityGridField::sizeHint() const
{
    // Prefers 60 for each day column; minimumSizeHint lets them shrink to 20. The height is the
    // same in both, as the rows do not scale.
    return {kLabelWidth + kGap + 7 * 60, heightForWidth(0)};
}

QSize AvailabilityGridField::minimumSizeHint() const
{
    return {kLabelWidth + kGap + 7 * 20, heightForWidth(0)};
}

void AvailabilityGridField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The painter divides this width by seven in cellAt, so it has to match the drawn squares or a
    // press would land in the wrong column.
    painter_.setFieldWidth(squaresRect().width());
}

std::optional<qint64> AvailabilityGridField::dayNameAt(QPointF point) const
{
    const QRectF squares = squaresRect();
    if (point.y() < 0 || point.y() >= kDayRowHeight || point.x() < squares.left() || point.x() >= squares.right())
        return std::nullopt;
    // The y above the squares is negative here and is clamped to the first row; only the column is
    // used.
    return painter_.cellAt(point - squares.topLeft()).column;
}

std::optional<qint64> AvailabilityGridField::hourLabelAt(QPointF point) const
{
    if (point.x() < 0 || point.x() >= kLabelWidth || point.y() < kDayRowHeight)
        return std::nullopt;
    const auto hour = static_cast<qint64>((point.y() - kDayRowHeight) / kHourLabelHeight);
    // Rounded up, so an odd row count still has a label for its last half hour: 49 rows give 25
    // labels. Points below the last label hit nothing.
    const qint64 labels = (painter_.rowCount() + 1) / 2;
    if (hour >= labels)
        return std::nullopt;
    return hour;
}

// From widget coordinates to those of the painter. The result may be negative or past the far
// edge, which cellAt clamps.
QPointF AvailabilityGridField::inSquares(QPointF point) const
{
    return point - squaresRect().topLeft();
}

bool AvailabilityGridField::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (dayNameAt(help->pos()))
            QToolTip::showText(help->globalPos(), QStringLiteral("Take or clear this whole day"), this);
        else if (hourLabelAt(help->pos()))
            QToolTip::showText(help->globalPos(), QStringLiteral("Take this hour across the week"), this);
        else
            QToolTip::hideText();
        // Tooltip events end here, including those forwarded from the header. Over the squares an
        // earlier tip is hidden, so it does not linger with the wrong text.
        return true;
    }
    return QWidget::event(event);
}

void AvailabilityGridField::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF point = event->position();
    if (const auto column = dayNameAt(point)) {
        painter_.toggleDay(*column);
        // The row count is worked out from the week, so an edit may change the field's height and
        // the layout has to ask again. The hour toggle and the end of a drag do the same.
        updateGeometry();
        update();
        return;
    }
    if (const auto hour = hourLabelAt(point)) {
        painter_.toggleHour(*hour);
        updateGeometry();
        update();
        return;
    }
    // The gap between labels and squares starts nothing; dragStart_ stays empty, so later moves
    // and the release are ignored.
    if (!squaresRect().contains(point))
        return;
    dragStart_ = inSquares(point);
    // The same point twice makes a stroke from one square to itself, so a plain click previews at
    // once and commits on release.
    painter_.updateSession(*dragStart_, *dragStart_);
    update();
}

void AvailabilityGridField::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragStart_)
        return;
    // Rebuilt from the starting point each time, so moving back drops the squares that are no
    // longer covered.
    painter_.updateSession(*dragStart_, inSquares(event->position()));
    update();
}

void AvailabilityGridField::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragStart_ || event->button() != Qt::LeftButton)
        return;
    // Copied and cleared before the commit, because the commit may run the save handler and no
    // drag should be open by then.
    const QPointF start = *dragStart_;
    dragStart_.reset();
    painter_.commitDrag(start, inSquares(event->position()));
    updateGeometry();
    update();
}

void AvailabilityGridField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const qint64 rows = painter_.rowCount();
    const QRectF squares = squaresRect();
    const double w = squares.width();
    const double h = static_cast<double>(rows) * AvailabilityGridPainter::kRowHeight;
    const double c = w / 7.0;
    const double row = AvailabilityGridPainter::kRowHeight;

    // Hour labels; the day names above stand in the view's header, over this row.
    painter.setPen(MirnPalette::inkSecondary.in(this));
    painter.setFont(MirnFont::sans(10));
    const qint64 labels = (rows + 1) / 2;
    // Still in widget coordinates, before the translate below. Each label is raised by 5 so that
    // its text stands beside the line where its hour begins.
    for (qint64 hour = 0; hour < labels; ++hour)
        painter.drawText(QRectF(0, kDayRowHeight + static_cast<double>(hour) * kHourLabelHeight - 5, kLabelWidth - 2, kHourLabelHeight),
                         Qt::AlignRight | Qt::AlignTop, AvailabilityGridPainter::hourLabel(hour));

    painter.translate(squares.topLeft());
    painter.fillRect(QRectF(0, 0, w, h), AvailabilityGridView::fieldColor.in(this));

    // The squares are gathered into one path for each fill, then painted under the rules.
    // shownFill already includes the running stroke, so the preview needs no drawing of its own.
    QPainterPath open;
    QPainterPath stretch;
    QPainterPath edges;
    for (qint64 k = 0; k < 7; ++k) {
        // Each day gets at most one edge line, above its first stretch square. Later stretch runs
        // in the same day get none.
        std::optional<qint64> firstStretch;
        for (qint64 s = 0; s < rows; ++s) {
            const QRectF rect(static_cast<double>(k) * c, static_cast<double>(s) * row, c, row);
            switch (painter_.shownFill(k, s)) {
            case AvailabilityCellFill::open:
                open.addRect(rect);
                break;
            case AvailabilityCellFill::stretch:
                stretch.addRect(rect);
                if (!firstStretch)
                    firstStretch = s;
                break;
            case AvailabilityCellFill::none:
                break;
            }
        }
        if (firstStretch) {
            edges.moveTo(static_cast<double>(k) * c, static_cast<double>(*firstStretch) * row);
            edges.lineTo(static_cast<double>(k + 1) * c, static_cast<double>(*firstStretch) * row);
        }
    }
    painter.fillPath(open, AvailabilityGridView::openColor.in(this));
    painter.fillPath(stretch, AvailabilityGridView::stretchColor.in(this));
    painter.strokePath(edges, QPen(AvailabilityGridView::edgeColor.in(this), 1));

    QPainterPath halfHours;
    QPainterPath hours;
    QPainterPath midnight;
    QPainterPath days;
    // Starts at 1, as the frame draws the outer edge. Row 48 is 48 half hours, or 24 hours, after
    // the top; it is tested before the even rows because it is even too, and it appears only when
    // the grid runs past midnight.
    for (qint64 j = 1; j < rows; ++j) {
        QPainterPath& path = j == 48 ? midnight : (j % 2 == 0 ? hours : halfHours);
        path.moveTo(0, static_cast<double>(j) * row);
        path.lineTo(w, static_cast<double>(j) * row);
    }
    for (int k = 1; k < 7; ++k) {
        days.moveTo(k * c, 0);
        days.lineTo(k * c, h);
    }
    painter.strokePath(halfHours, QPen(AvailabilityGridView::halfHourColor.in(this), 0.5));
    painter.strokePath(hours, QPen(AvailabilityGridView::ruleColor.in(this), 0.5));
    painter.strokePath(days, QPen(AvailabilityGridView::ruleColor.in(this), 0.5));
    // Drawn after the thinner rules, so the day lines do not cut through it.
    painter.strokePath(midnight, QPen(AvailabilityGridView::midnightColor.in(this), 1));
    // The frame comes last, over the fills and the ends of the rules.
    painter.setPen(QPen(AvailabilityGridView::ruleColor.in(this), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(0, 0, w, h));
}

}  // namespace mirn
