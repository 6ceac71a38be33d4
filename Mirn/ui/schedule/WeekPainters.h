#pragma once

#include "calendar/CalendarEventSnapshot.h"
#include "platform/Date.h"
#include "ui/kit/Tokens.h"

#include <QColor>
#include <QFont>
#include <QLocale>
#include <QPainterPath>
#include <QRectF>
#include <QStaticText>
#include <QString>

#include <array>
#include <optional>
#include <vector>

class QPainter;

namespace mirn {

enum class DeadlineRiskLevel;

// The week grid's type at its fractional design sizes, rounded to whole logical pixels.
QFont weekSans(double size, QFont::Weight weight = QFont::Normal);
QFont weekSerif(double size, QFont::Weight weight = QFont::Normal, bool italic = false);

// Lines of text wrapped to a width, at most `maxLines`, the last one cut with an ellipsis.
std::vector<QString> weekWrappedLines(const QString& text, const QFont& font, double width, int maxLines);
// Fills `rect` as `QPainter::fillRect` does, in bands of whole device rows short enough that Qt's raster
// engine fills each on the calling thread: a taller fill is handed to its painter pool in pieces, with
// a wake-up and a wait for each, which on a busy core costs more than the fill itself.
void fillInRowBands(QPainter& painter, const QRectF& rect, const QColor& colour);

// One line of text placed by a painter's layout, shaped once so that repainting it is cheap.
struct WeekTextRun {
    WeekTextRun(QString text, const QRectF& rect, const QFont& font);

    QString text;
    QRectF rect;
    QFont font;
    QStaticText shaped;
};

// A calendar event in a day column: the calendar's colour as a bar, the title and, when tall enough,
// the length.
class EventBlockPainter {
public:
    struct Layout {
        QRectF frame;  // at least 26 high
        QRectF bar;
        double radius = 7;
        std::vector<WeekTextRun> runs;  // the title lines, then the length line when shown
        size_t titleRuns = 0;
        QColor eventColor;
        QPainterPath shape;   // the block's outline
        QPainterPath border;  // the 0.6 ring inside that outline
    };

    // `height` is the event's span in the column; the block is drawn at least 26 high. With
    // `coveredTo`, a task card lies over the block's top down to that y: the text starts below it when
    // the block has room for its title there.
    static Layout layout(const CalendarEventSnapshot& event, const QRectF& frame, bool compact,
                         std::optional<double> coveredTo = std::nullopt);
    // The frame alone, for an event that is not drawn (it still answers a pointer).
    static Layout hiddenLayout(const QRectF& frame);
    static void paint(QPainter& painter, const Layout& layout, bool dark);
    // A stretch of the column where more events stand than can be told apart: one block, no text.
    // Only its rows inside `shown` are drawn (all when `shown` is empty).
    static void paintCrowd(QPainter& painter, const QRectF& band, bool dark, const QRectF& shown = QRectF());
};

// What moves on a task card from frame to frame; the default is the card at rest.
struct TaskCardMotion {
    bool titleByCaller = false;  // the title is written in ink by the caller, not drawn here
    std::array<bool, 3> thinkingLit{true, true, true};
    std::array<double, 3> riskReveal{1, 1, 1};  // how far each risk dot has come in
    bool reducedMotion = false;
};

// A placed task card in its full or compact form.
class TaskBlockPainter {
public:
    struct Input {
        QString title;
        QColor listColor;
        QString timeText;
        QString portionText;  // empty when the portion line is not shown
        // "Over <meeting>" for a fixed time kept over a meeting; empty when it overlaps none.
        QString conflictText;
        bool isLockedToTime = false;
        bool crossedEdge = false;
        bool isSliceHovered = false;
        bool isPlaceholder = false;
        bool isBeingConsidered = false;
        bool isCompact = false;
        DeadlineRiskLevel risk{};  // none
        bool operator==(const Input&) const = default;
    };
    struct Layout {
        QRectF frame;
        QRectF listDot;                  // empty in the compact form
        std::optional<QRectF> lockGlyph;
        std::optional<QRectF> conflictMark;  // the stripe down the leading edge of a card over a meeting
        std::vector<WeekTextRun> runs;   // title lines, time line, conflict or portion line
        std::optional<size_t> conflictRun;  // the run naming the meeting, when shown
        size_t titleRuns = 0;
        std::optional<QRectF> signalDots;  // thinking dots while considered, else the risk dots
        double radius = 7;
        QPainterPath shape;  // the card's outline
        QPainterPath inner;  // inside its 0.6 border
    };

    using Motion = TaskCardMotion;

    static Layout layout(const Input& input, const QRectF& frame);
    static void paint(QPainter& painter, const Input& input, const Layout& layout, bool dark, const Motion& motion = {});
};

// The one-tap done control over the top-trailing corner of a hovered card: a 17-point gold disc with
// a check, taking clicks 7 points around it.
class CompletionControlPainter {
public:
    // Too short a card offers no control.
    static bool isOffered(const QRectF& card) { return card.height() >= 24; }
    static QRectF disc(const QRectF& card) { return {card.right() - 5 - 17, card.top() + 4, 17, 17}; }
    static QRectF hitArea(const QRectF& card) { return disc(card).adjusted(-7, -7, 7, 7); }
    static void paint(QPainter& painter, const QRectF& disc, double opacity, bool dark);
};

// The quiet trace of completed work: a gold rule down its span and, with room, a check and its title.
class CompletedMarkerPainter {
public:
    static void paint(QPainter& painter, const QRectF& frame, const QString& title, bool yields, bool dark);
};

// The day header above a column: weekday and day number, stacked larger for today's column.
class DayHeaderPainter {
public:
    struct Input {
        platform::Date date;
        QString weekday;  // as shown (upper case)
        QString dayNumber;
        bool isHero = false;
        bool isToday = false;
        bool hasOwnHours = false;
    };
    // `inked`, when given, receives the bounds of the text drawn.
    static void paint(QPainter& painter, const QRectF& cell, const Input& input, bool dark, QRectF* inked = nullptr);
};

}  // namespace mirn
