#pragma once

#include "ui/kit/AvailabilityGridPainter.h"
#include "ui/kit/Tokens.h"

#include <QAbstractButton>
#include <QWidget>
#include <memory>
#include <optional>

class QScrollArea;

namespace mirn {

class MirnPreferencesManager;

class AvailabilityGridField;

// The swatch and title of one brush; the chosen one is outlined and set in ink.
class AvailabilityBrushButton final : public QAbstractButton {
    Q_OBJECT
public:
    AvailabilityBrushButton(AvailabilityBrush brush, const QString& title, QWidget* parent = nullptr);
    AvailabilityBrush brush() const { return brush_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AvailabilityBrush brush_;
};

// The usual week painted on a grid of half hours: two brushes above, then the day names, the hour
// labels and the paint field, and a footnote. Every completed edit hands the whole week to `onSave`.
// The brushes and day names form a header that stays at the top of the scroll area around the view
// while its hours scroll under it.
class AvailabilityGridView final : public QWidget {
    Q_OBJECT
public:
    static constexpr Tone fieldColor = Tone::pair(0xF4EFE4, 0x1C1813);
    static constexpr Tone openColor = Tone::pair(0xD9BC66, 0x7E682F);
    static constexpr Tone stretchColor = Tone::pair(0xEFE4C1, 0x453919);
    static constexpr Tone edgeColor = Tone::pair(0xA98A34, 0xC0A155);
    static constexpr Tone ruleColor = Tone::pair(0xD9D0BC, 0x322B22);
    static constexpr Tone halfHourColor = Tone::pair(0xE8E0D0, 0x26211A);
    static constexpr Tone midnightColor = Tone::pair(0xB9AC90, 0x6B5C46);
    static constexpr Tone selectedOutlineColor = Tone::pair(0x8A6E45, 0xC0A155);
    static constexpr const char* kFootnote =
        "Drag to paint, or drag a painted square to rub it out. Click a day or an hour to take the whole line. "
        "Pale gold is the tail of a day, held back for work that truly cannot wait.";

    AvailabilityGridView(WeeklyAvailability week, const platform::Calendar& calendar,
                         AvailabilityGridPainter::SaveHandler onSave, QWidget* parent = nullptr);
    ~AvailabilityGridView() override;

    AvailabilityGridPainter& painter() { return painter_; }
    // A click on a day name opens an empty day for the waking hours the preferences hold at that moment.
    void takeWakingHoursFrom(const MirnPreferencesManager& preferences);
    AvailabilityBrushButton* brushButton(AvailabilityBrush brush) const;
    AvailabilityGridField* field() const { return field_; }
    void chooseBrush(AvailabilityBrush brush);
    QWidget* header() const { return header_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeHeader();

    AvailabilityGridPainter painter_;
    QWidget* header_ = nullptr;
    QScrollArea* scrollArea_ = nullptr;
    AvailabilityBrushButton* openButton_ = nullptr;
    AvailabilityBrushButton* stretchButton_ = nullptr;
    AvailabilityGridField* field_ = nullptr;
};

// The hour labels and the squares, drawn in one surface that does its own hit testing, under a row
// kept for the day names the view's header draws: a click on a day name takes the day, one on an hour
// label takes the hour, a drag in the squares paints.
class AvailabilityGridField final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLabelWidth = 52;
    static constexpr int kGap = 6;
    static constexpr int kDayRowHeight = 20;
    static constexpr int kHourLabelHeight = 24;

    AvailabilityGridField(AvailabilityGridPainter& painter, QWidget* parent = nullptr);
    const AvailabilityGridPainter& painter() const { return painter_; }

    // The squares' rectangle in this widget.
    QRectF squaresRect() const;
    // The centre of a cell, of a day name and of an hour label, in this widget.
    QPointF cellCentre(qint64 column, qint64 slot) const;
    QPointF dayNameCentre(qint64 column) const;
    QPointF hourLabelCentre(qint64 hour) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<qint64> dayNameAt(QPointF point) const;
    std::optional<qint64> hourLabelAt(QPointF point) const;
    QPointF inSquares(QPointF point) const;

    AvailabilityGridPainter& painter_;
    std::optional<QPointF> dragStart_;
};

}  // namespace mirn
