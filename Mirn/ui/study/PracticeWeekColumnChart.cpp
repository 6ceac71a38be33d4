/*
 * Lays out and paints one narrow bar per day, with its time above and its weekday below. The
 * constructor and setValues store the week, its durations and the reference; columns() turns them
 * into day records afresh whenever painting, tooltips, bars or accessible elements need them. The
 * drawn heights live apart in bars_ as animated values, so after a change the texts are new at
 * once while the bars still move. columnRect is the one geometry shared by painting, hit testing
 * and the accessible elements.
 */
#include "ui/study/PracticeWeekColumnChart.h"

#include "ui/kit/MirnFaces.h"

#include "ui/kit/Motion.h"
#include "ui/kit/Tokens.h"
#include "ui/study/PracticeLedgerText.h"

#include <QHelpEvent>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace mirn {

namespace {

// Doubles as the y of the line the bars stand on: 40 + 5 + 12 from PracticeDayColumn's defaults,
// so the time above a full bar starts at y 0. The size hints in the header repeat 57 and 5 and
// have to change with these.
constexpr double kChartBarArea = 57;  // bar height + label gap + label height
constexpr double kChartWeekdayGap = 5;

}  // namespace

// 45 minutes against a reference of an hour give 0.75 × 40 = 30; 3 minutes would give 2 and are
// raised to 5. Without a positive reference there is nothing to divide by, so a day with practice
// gets the minimum of 5.
double PracticeDayColumn::barHeight() const
{
    if (duration <= 0)
        return 0;
    if (referenceDuration <= 0)
        return 5;
    const double fraction = duration / referenceDuration;
    if (fraction > 1)
        return std::max(5.0, maxColumnHeight);
    return std::max(5.0, fraction * maxColumnHeight);
}

QString PracticeDayColumn::helpText() const
{
    return duration > 0 ? ledgerDurationLabel(duration) : QStringLiteral("No session");
}

QString PracticeDayColumn::accessibilityLabel(const platform::Calendar& calendar) const
{
    // The date is moved to the calendar's time zone before it is named; in another zone the same
    // instant could fall on the neighbouring weekday.
    const QString weekday = QLocale().toString(day.toQDateTime().toTimeZone(calendar.timeZone()), QStringLiteral("dddd"));
    return duration > 0 ? weekday + QStringLiteral(", ") + ledgerDurationLabel(duration) : weekday + QStringLiteral(", no session");
}

PracticeWeekColumnChart::PracticeWeekColumnChart(std::vector<platform::Date> weekDays, std::map<platform::Date, double> dailyDurations,
                                                 double referenceDuration, platform::Calendar calendar, QWidget* parent)
    : QWidget(parent), weekDays_(std::move(weekDays)), dailyDurations_(std::move(dailyDurations)),
      referenceDuration_(referenceDuration), calendar_(std::move(calendar))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    syncBars(false);
    syncAccessibleColumns();
}

void PracticeWeekColumnChart::syncAccessibleColumns()
{
    const auto cols = columns();
    while (accessibleColumns_.size() > cols.size()) {
        delete accessibleColumns_.back();
        accessibleColumns_.pop_back();
    }
    while (accessibleColumns_.size() < cols.size()) {
        // Draws nothing and takes no pointer: the chart paints the day and shows its help.
        auto* element = new QWidget(this);
        element->setObjectName(QStringLiteral("practiceDayColumn"));
        element->setAttribute(Qt::WA_TransparentForMouseEvents);
        element->show();
        accessibleColumns_.push_back(element);
    }
    for (std::size_t i = 0; i < cols.size(); ++i) {
        // toAlignedRect rounds outwards: at a width of 300, column 1 spans 42.86 to 85.71 and its
        // element 42 to 86, so neighbours may overlap by a pixel.
        accessibleColumns_[i]->setGeometry(columnRect(static_cast<int>(i)).toAlignedRect());
        accessibleColumns_[i]->setAccessibleName(cols[i].accessibilityLabel(calendar_));
    }
}

void PracticeWeekColumnChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    syncAccessibleColumns();
}

void PracticeWeekColumnChart::setValues(std::vector<platform::Date> weekDays, std::map<platform::Date, double> dailyDurations,
                                        double referenceDuration)
{
    // Has to be compared before the moves below, which replace weekDays_ and give up the
    // argument's contents.
    const bool sameWeek = weekDays == weekDays_;
    weekDays_ = std::move(weekDays);
    dailyDurations_ = std::move(dailyDurations);
    referenceDuration_ = referenceDuration;
    // A new week replaces the bars; a logged session moves them.
    syncBars(sameWeek);
    syncAccessibleColumns();
    update();
}

std::vector<PracticeDayColumn> PracticeWeekColumnChart::columns() const
{
    std::vector<PracticeDayColumn> columns;
    for (const platform::Date day : weekDays_) {
        PracticeDayColumn column;
        column.day = day;
        // The map is searched by start of day in calendar_, so its keys have to be exactly that; a
        // duration filed under another instant counts as no session.
        const auto found = dailyDurations_.find(calendar_.startOfDay(day));
        column.duration = found == dailyDurations_.end() ? 0 : found->second;
        column.referenceDuration = referenceDuration_;
        columns.push_back(column);
    }
    return columns;
}

// bars_ only grows: bars left over from a longer week stay unused, since painting goes by the
// columns. A new bar starts at 0.
void PracticeWeekColumnChart::syncBars(bool animate)
{
    const auto targets = columns();
    while (bars_.size() < targets.size()) {
        auto* bar = new MotionValue(0, this);
        connect(bar, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
        bars_.push_back(bar);
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (animate)
            bars_[i]->animateTo(targets[i].barHeight(), MirnMotion::spring().delayed(0.27));
        else
            bars_[i]->setValue(targets[i].barHeight());
    }
}

QRectF PracticeWeekColumnChart::columnRect(int index) const
{
    // At least one, so an empty week doesn't divide by zero.
    const int count = std::max<int>(1, static_cast<int>(weekDays_.size()));
    const double width = static_cast<double>(this->width()) / count;
    return {index * width, 0, width, static_cast<double>(height())};
}

void PracticeWeekColumnChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto cols = columns();
    const QFont labelFont = MirnFont::sans(10);
    // The time rides the bar half a pixel smaller than the weekday: 9.5 px. Pixel sizes are whole,
    // so the half is asked for as points at this widget's resolution.
    QFont timeFont = MirnFont::sans(10);
    // At 96 dpi this is 9.5 × 72 / 96 = 7.125 points.
    timeFont.setPointSizeF(9.5 * 72.0 / logicalDpiY());
    for (int i = 0; i < static_cast<int>(cols.size()); ++i) {
        const PracticeDayColumn& column = cols[static_cast<std::size_t>(i)];
        const QRectF frame = columnRect(i);
        const double baseline = kChartBarArea;
        const double barHeight = i < static_cast<int>(bars_.size()) ? bars_[static_cast<std::size_t>(i)]->value() : column.barHeight();
        const double cx = frame.center().x();
        if (column.duration <= 0) {
            QPainterPath tick;
            tick.addRoundedRect(QRectF(cx - 6, baseline - 2, 12, 2), 1, 1);
            painter.fillPath(tick, MirnPalette::rule.in(this));
        } else {
            QPainterPath bar;
            bar.addRoundedRect(QRectF(cx - 4.5, baseline - barHeight, 9, barHeight), 2.5, 2.5);
            painter.fillPath(bar, MirnPalette::gold.in(this));
            painter.setFont(timeFont);
            painter.setPen(MirnPalette::inkMuted.in(this));
            // With a bar of 30 the bar's top is at 27 and the label spans 10 to 22, which leaves
            // the gap of 5.
            const QRectF label(frame.left(), baseline - barHeight - column.labelGap - column.labelHeight, frame.width(),
                               column.labelHeight);
            drawTabularText(painter, label, Qt::AlignHCenter | Qt::AlignBottom, ledgerDurationLabel(column.duration));
        }
        painter.setFont(labelFont);
        painter.setPen(MirnPalette::inkMuted.in(this));
        const QString weekday =
            QLocale().toString(column.day.toQDateTime().toTimeZone(calendar_.timeZone()), QStringLiteral("ddd"));
        painter.drawText(QRectF(frame.left(), baseline + kChartWeekdayGap, frame.width(), 14), Qt::AlignHCenter | Qt::AlignTop,
                         weekday);
    }
}

bool PracticeWeekColumnChart::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto cols = columns();
        for (int i = 0; i < static_cast<int>(cols.size()); ++i) {
            if (columnRect(i).contains(help->pos())) {
                // The column's rectangle goes along so that the tip hides once the pointer leaves
                // that day.
                QToolTip::showText(help->globalPos(), cols[static_cast<std::size_t>(i)].helpText(), this,
                                   columnRect(i).toAlignedRect());
                return true;
            }
        }
        QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

}  // namespace mirn
