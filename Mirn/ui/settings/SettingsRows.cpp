/*
 * Builds settings rows out of small hand-painted widgets: icons, texts with an optional line
 * limit, switches, text buttons and a permission notice. The row functions return a plain widget
 * whose parts are its Qt children, so deleting the row frees them along with the callbacks held by
 * their signal connections. Most rows start in chrome(), which installs the shared layout, and
 * several take their icon and texts from label(). User input travels from a button's clicked or
 * toggled signal to the std::function the caller passed in; nothing is stored here. Colours are
 * tones resolved against the widget, mostly while painting, while SettingsText keeps its colour in
 * its own palette.
 */
#include "ui/settings/SettingsRows.h"

#include "ui/kit/InkLabel.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace mirn {

namespace {

// Plain text that is a button: no bezel, no hover or pressed look of its own.
class SettingsTextButton final : public QAbstractButton {
public:
    // The fixed size policy makes layouts give the button exactly its sizeHint(), so the clickable
    // area stays as small as the words. It carries no action: inlineAction() and PermissionNotice
    // connect clicked themselves.
    SettingsTextButton(const QString& text, Tone ink, QFont font, QWidget* parent) : QAbstractButton(parent), ink_(ink)
    {
        setText(text);
        setFont(font);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        // Measured with the same font paintEvent() draws with; the 2 extra pixels each way leave a
        // little slack around the glyphs.
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 2, metrics.height() + 2};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Enabled text uses the palette's text form of the tone, disabled text the tone itself at
        // 0.4 opacity. Both are looked up at paint time, so a repaint is enough to pick up another
        // scheme.
        painter.setPen(isEnabled() ? MirnPalette::textForm(ink_).in(this) : ink_.in(this, 0.4));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    Tone ink_;
};

// The whole navigation row is its hit area; it draws nothing of its own.
class SettingsRowButton final : public QAbstractButton {
public:
    explicit SettingsRowButton(QWidget* parent) : QAbstractButton(parent) { setCursor(Qt::PointingHandCursor); }
    // The size comes from the layout that navigation() installs through chrome(). Until then the
    // invalid QSize() tells Qt that there is no preference.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

protected:
    // QAbstractButton leaves paintEvent pure virtual, so an empty body is still needed. The labels
    // and the chevron are child widgets and paint themselves.
    void paintEvent(QPaintEvent*) override {}
};

// Right-pointing arrow at the end of a navigation row. The stroke reaches 0.9 beyond its points,
// so it covers x 2.1 to 8.4 and y 1.6 to 12.4 and is not cut by the 10 by 14 box.
class Chevron final : public QWidget {
public:
    explicit Chevron(QWidget* parent) : QWidget(parent) { setFixedSize(10, 14); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(SettingsInk::accent.in(this), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF({QPointF(3, 2.5), QPointF(7.5, 7), QPointF(3, 11.5)}));
    }
};

// Colour mark of a calendar row. It is 26 wide like SettingsIcon, with the 8 pixel dot centred (9
// + 8 + 9), so calendar titles line up with the titles of rows that have an icon. Without a colour
// the accent is used, resolved on each paint.
class ColourDot final : public QWidget {
public:
    ColourDot(std::optional<QColor> colour, QWidget* parent) : QWidget(parent), colour_(colour) { setFixedSize(26, 8); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour_.value_or(SettingsInk::accent.in(this)));
        painter.drawEllipse(QRectF(9, 0, 8, 8));
    }

private:
    std::optional<QColor> colour_;
};

// "#RRGGBB" or "#RRGGBBAA" (white space and every "#" ignored); none for anything else.
std::optional<QColor> colourOfHex(const QString& text)
{
    QString hex = text.trimmed();
    hex.remove(QLatin1Char('#'));
    // The length is checked after the "#" signs are gone. Eight hex digits fill exactly 32 bits,
    // so a text that passes cannot overflow the uint below.
    if (hex.size() != 6 && hex.size() != 8)
        return std::nullopt;
    bool ok = false;
    const uint value = hex.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // Six digits carry no alpha, so the colour is made opaque: "#3366CC" becomes 0xFF3366CC, which
    // is red 51, green 102, blue 204.
    if (hex.size() == 6)
        return QColor::fromRgb(static_cast<QRgb>(0xFF000000u | value));
    // Alpha is the last byte here, while a QRgb has it first, so the bytes are taken out one by
    // one: "#3366CC80" gives red 51, green 102, blue 204, alpha 128.
    return QColor(static_cast<int>((value >> 24) & 0xFF), static_cast<int>((value >> 16) & 0xFF),
                  static_cast<int>((value >> 8) & 0xFF), static_cast<int>(value & 0xFF));
}

}  // namespace

// ---- Icon

SettingsIcon::SettingsIcon(const QString& name, QWidget* parent) : QWidget(parent), name_(name)
{
    setFixedSize(26, 22);
    setObjectName(QStringLiteral("icon-") + name);
}

// Picks a drawing by the icon's name. A name that matches no branch gets the stars of the last
// one, so a misspelt name still shows something and raises no error.
void SettingsIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = SettingsInk::accent.in(this);
    p.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Puts the origin at the middle of the 26 by 22 box. The shapes below are given around (0, 0)
    // and have to stay within 13 sideways and 11 up or down.
    p.translate(13, 11);
    if (name_ == QLatin1String("sunrise")) {
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so 0
        // to 180 * 16 is the upper half. The circle's centre is at y 2, which puts both ends of
        // the arc on the horizontal line drawn next.
        p.drawArc(QRectF(-5, -3, 10, 10), 0, 180 * 16);
        p.drawLine(QPointF(-8, 2), QPointF(8, 2));
        p.drawLine(QPointF(0, -8), QPointF(0, -5.5));
        p.drawLine(QPointF(-6, -5), QPointF(-4.5, -3.5));
        p.drawLine(QPointF(6, -5), QPointF(4.5, -3.5));
        p.drawLine(QPointF(-4, 6), QPointF(4, 6));
    } else if (name_ == QLatin1String("square.grid.3x3")) {
        // Centres lie at -5.5, 0 and 5.5, so the 4 wide squares span -7.5 to -3.5, -2 to 2 and 3.5
        // to 7.5.
        for (int row = -1; row <= 1; ++row)
            for (int column = -1; column <= 1; ++column)
                p.drawRect(QRectF(column * 5.5 - 2, row * 5.5 - 2, 4, 4));
    } else if (name_ == QLatin1String("calendar")) {
        p.drawRoundedRect(QRectF(-7.5, -6.5, 15, 14), 2, 2);
        p.drawLine(QPointF(-7.5, -2.5), QPointF(7.5, -2.5));
        p.drawLine(QPointF(-3.5, -8.5), QPointF(-3.5, -5));
        p.drawLine(QPointF(3.5, -8.5), QPointF(3.5, -5));
    } else if (name_ == QLatin1String("bell")) {
        QPainterPath bell;
        // Two mirrored curves run from the left foot over the top at (0, -6.5) to the right foot;
        // closing the path draws the bottom edge.
        bell.moveTo(-6, 4);
        bell.cubicTo(-5, 2, -5.5, -6.5, 0, -6.5);
        bell.cubicTo(5.5, -6.5, 5, 2, 6, 4);
        bell.closeSubpath();
        p.drawPath(bell);
        p.drawLine(QPointF(-1.5, 6.5), QPointF(1.5, 6.5));
    } else if (name_ == QLatin1String("list.bullet")) {
        for (int row = -1; row <= 1; ++row) {
            // A point takes the shape of the pen, and the round cap turns it into a dot 1.4
            // across.
            p.drawPoint(QPointF(-6, row * 5.0));
            p.drawLine(QPointF(-2.5, row * 5.0), QPointF(7, row * 5.0));
        }
    } else if (name_ == QLatin1String("lock")) {
        p.drawRoundedRect(QRectF(-6, -1.5, 12, 9), 1.5, 1.5);
        // The arc ends at (-4, -3) and (4, -3); the two short lines carry it down to the top edge
        // of the body at y -1.5.
        p.drawArc(QRectF(-4, -8, 8, 10), 0, 180 * 16);
        p.drawLine(QPointF(-4, -3), QPointF(-4, -1.5));
        p.drawLine(QPointF(4, -3), QPointF(4, -1.5));
    } else if (name_ == QLatin1String("info.circle")) {
        p.drawEllipse(QRectF(-8, -8, 16, 16));
        p.drawLine(QPointF(0, -1), QPointF(0, 4.5));
        p.drawPoint(QPointF(0, -4));
    } else if (name_ == QLatin1String("circle.lefthalf.filled")) {
        p.drawEllipse(QRectF(-7.5, -7.5, 15, 15));
        QPainterPath half;
        // Starts at the top of the circle and sweeps 180 degrees anticlockwise, through the left
        // side to the bottom. Closing the path adds the vertical edge.
        half.moveTo(0, -7.5);
        half.arcTo(QRectF(-7.5, -7.5, 15, 15), 90, 180);
        half.closeSubpath();
        p.fillPath(half, ink);
    } else {  // three small four-pointed stars
        // Each side is a curve whose control point is the star's centre, which pulls it inwards
        // and leaves four sharp tips at distance r.
        const auto star = [&p, &ink](QPointF centre, double r) {
            QPainterPath path;
            path.moveTo(centre + QPointF(0, -r));
            path.quadTo(centre, centre + QPointF(r, 0));
            path.quadTo(centre, centre + QPointF(0, r));
            path.quadTo(centre, centre + QPointF(-r, 0));
            path.quadTo(centre, centre + QPointF(0, -r));
            p.fillPath(path, ink);
        };
        star({-2, 1.5}, 6.5);
        star({5.5, -5}, 3.5);
        star({6, 5.5}, 2.5);
    }
}

// ---- Text

SettingsText::SettingsText(const QString& text, Tone ink, const QFont& font, std::optional<int> lines, QWidget* parent)
    : QLabel(parent), ink_(ink), lines_(lines)
{
    // Titles and subtitles can hold outside text such as calendar names; plain format shows any
    // markup in them literally.
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    setWordWrap(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    applyInk();
}

// The tone is kept, not just its colour, so that later palette or parent changes resolve the new
// ink and not the earlier one.
void SettingsText::setInk(Tone ink)
{
    ink_ = ink;
    applyInk();
}

void SettingsText::applyInk()
{
    // The text colour is the label's own, so the scheme is read from the widget around it.
    const QColor color = ink_.resolve(parentWidget() ? isDark(parentWidget()) : isDarkPalette(QApplication::palette()));
    // Nothing to do when the colour already matches, which spares a palette change and the events
    // it sends.
    if (palette().color(QPalette::WindowText) == color)
        return;
    // setPalette() sends a PaletteChange event to this label before it returns. The flag keeps
    // changeEvent() from calling back into applyInk() during that time.
    applying_ = true;
    QPalette changed = palette();
    changed.setColor(QPalette::WindowText, color);
    changed.setColor(QPalette::Text, color);
    setPalette(changed);
    applying_ = false;
}

void SettingsText::changeEvent(QEvent* event)
{
    // A new parent or palette can mean another scheme, so the ink is resolved again, except when
    // the change comes from applyInk() itself.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) && !applying_)
        applyInk();
    QLabel::changeEvent(event);
}

int SettingsText::heightForWidth(int width) const
{
    // Layouts may ask at their own width; the text never gets more than its maximum.
    const int full = QLabel::heightForWidth(std::min(width, maximumWidth()));
    if (!lines_)
        return full;
    // The limit only ever lowers the height. With a line spacing of 16 and a limit of 2, a text
    // needing 48 gets 32, and a single line keeps its 16.
    return std::min(full, QFontMetrics(font()).lineSpacing() * *lines_);
}

// Prefers one line up to 560 pixels. A text 300 wide asks for 302; one 900 wide asks for 560 and
// the height it has when wrapped there, or less if a line limit applies.
QSize SettingsText::sizeHint() const
{
    const QFontMetrics metrics(font());
    // A text held narrower than its one-line width wraps: its height is asked at the width it gets.
    const int width = std::min({metrics.horizontalAdvance(text()) + 2, 560, maximumWidth()});
    return {width, heightForWidth(width)};
}

// Lets a layout squeeze the text to 40 pixels by one line, so a long title does not force the
// whole page wider.
QSize SettingsText::minimumSizeHint() const
{
    return {40, QFontMetrics(font()).lineSpacing()};
}

void SettingsText::paintEvent(QPaintEvent* event)
{
    if (!lines_) {
        QLabel::paintEvent(event);
        return;
    }
    // Cut to the line limit: the text is laid out whole and clipped to the lines that fit.
    QPainter painter(this);
    painter.setClipRect(QRect(0, 0, width(), std::min(height(), QFontMetrics(font()).lineSpacing() * *lines_)));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    // Only the horizontal alignment is kept. The layout rectangle is 10000 tall so that no line is
    // dropped for height, and vertical centring in it would push the text far below the clip.
    const int horizontal = static_cast<int>(alignment() & Qt::AlignHorizontal_Mask);
    painter.drawText(QRect(0, 0, width(), 10000), horizontal | Qt::AlignTop | (wordWrap() ? Qt::TextWordWrap : 0), text());
}

// ---- Switch

SettingsSwitch::SettingsSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SettingsSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double opacity = isEnabled() ? 1.0 : 0.45;
    // The knob is 4 less than the track's height and sits 2 from its edge. In a 40 by 24 widget
    // the track spans x 1 to 39 and the knob is 18 wide, starting at x 3 when off and at x 19 when
    // on.
    const QRectF track(1, 1, width() - 2, height() - 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? SettingsInk::accent.in(this, opacity) : MirnPalette::wash.in(this, opacity));
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(QColor(255, 255, 255, static_cast<int>(255 * (isEnabled() ? 1.0 : 0.7))));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

// ---- Rows

namespace SettingsRows {

// Installs the layout on the row, and a widget can have just one, so call this once per row.
// Callers that add a spacing of 12 before the trailing widget get it on top of the 16 set here, 28
// in all.
QHBoxLayout* chrome(QWidget* row, int minHeight)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 13, 0, 13);
    layout->setSpacing(16);
    row->setMinimumHeight(minHeight);
    return layout;
}

QWidget* label(const std::optional<QString>& icon, const QString& title, const std::optional<QString>& subtitle,
               std::optional<int> subtitleLines, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    // No icon means no placeholder: the title then starts at the row's left edge.
    if (icon)
        row->addWidget(new SettingsIcon(*icon, box), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    auto* titleLabel = new SettingsText(title, SettingsInk::title, MirnFont::sans(15, QFont::Medium), std::nullopt, box);
    titleLabel->setObjectName(QStringLiteral("rowTitle"));
    texts->addWidget(titleLabel);
    // An empty subtitle counts as none, so callers with a plain QString, such as navigation(), can
    // pass an empty one to get a title-only row.
    if (subtitle && !subtitle->isEmpty()) {
        auto* sub = new SettingsText(*subtitle, SettingsInk::secondary, MirnFont::sans(12), subtitleLines, box);
        sub->setObjectName(QStringLiteral("rowSubtitle"));
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    return box;
}

QAbstractButton* navigation(const QString& title, const QString& subtitle, const std::optional<QString>& icon,
                            std::function<void()> action, QWidget* parent)
{
    // The texts and the chevron are children of the button. They leave mouse presses unhandled, so
    // Qt passes these up and a click on them still reaches the button.
    auto* button = new SettingsRowButton(parent);
    button->setAccessibleName(title);
    QHBoxLayout* layout = chrome(button);
    layout->addWidget(label(icon, title, subtitle, 2, button), 1);
    layout->addSpacing(12);
    layout->addWidget(new Chevron(button), 0, Qt::AlignVCenter);
    // The callback is owned by the connection and goes with the button. The check matters because
    // calling an empty std::function throws.
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] {
        if (action)
            action();
    });
    return button;
}

QWidget* toggle(const QString& title, const std::optional<QString>& subtitle, const std::optional<QString>& icon,
                std::optional<int> subtitleLines, bool isOn, std::function<void(bool)> changed, QWidget* parent,
                SettingsSwitch** switchOut)
{
    // Created without a parent; control(), called at the end, puts it in the row, which then owns
    // it.
    auto* sw = new SettingsSwitch(nullptr);
    // Set before the signal is connected, so showing the stored state does not report a change.
    // Later setChecked() calls that flip the switch do reach the callback, since toggled also
    // fires for changes made in code.
    sw->setChecked(isOn);
    sw->setAccessibleName(title);
    QObject::connect(sw, &QAbstractButton::toggled, sw, [changed = std::move(changed)](bool on) {
        if (changed)
            changed(on);
    });
    // The caller gets a plain pointer for later updates; it is valid only as long as the row
    // lives.
    if (switchOut)
        *switchOut = sw;
    return control(title, subtitle, icon, subtitleLines, sw, parent);
}

QWidget* control(const QString& title, const std::optional<QString>& subtitle, const std::optional<QString>& icon,
                 std::optional<int> subtitleLines, QWidget* controlWidget, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("row-") + title);
    QHBoxLayout* layout = chrome(row);
    layout->addWidget(label(icon, title, subtitle, subtitleLines, row), 1);
    layout->addSpacing(12);
    // The row takes ownership of the control here, so the caller must not delete it or put it in a
    // second row.
    controlWidget->setParent(row);
    layout->addWidget(controlWidget, 0, Qt::AlignVCenter);
    return row;
}

// Lays out its own texts instead of using label(), because the value shares the title's line while
// the subtitle runs below both. Unlike label(), it adds the subtitle line even when it is empty.
QWidget* status(const QString& title, const QString& value, const QString& subtitle, const std::optional<QString>& icon,
                QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("row-") + title);
    QHBoxLayout* layout = chrome(row);
    if (icon)
        layout->addWidget(new SettingsIcon(*icon, row), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* first = new QHBoxLayout;
    first->addWidget(new SettingsText(title, SettingsInk::title, MirnFont::sans(15, QFont::Medium), std::nullopt, row), 1);
    auto* valueLabel = new SettingsText(value, MirnPalette::goldInk, MirnFont::sans(13, QFont::Medium), 1, row);
    valueLabel->setObjectName(QStringLiteral("statusValue"));
    valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // SettingsText wraps by default. A wrapped value would lose everything after its first line to
    // the one-line limit.
    valueLabel->setWordWrap(false);
    first->addWidget(valueLabel, 0, Qt::AlignRight);
    texts->addLayout(first);
    auto* sub = new SettingsText(subtitle, SettingsInk::secondary, MirnFont::sans(12), 2, row);
    sub->setObjectName(QStringLiteral("rowSubtitle"));
    texts->addWidget(sub);
    layout->addLayout(texts, 1);
    return row;
}

QWidget* value(const QString& title, const QString& valueText, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("row-") + title);
    QHBoxLayout* layout = chrome(row);
    layout->addWidget(new SettingsText(title, SettingsInk::title, MirnFont::sans(15, QFont::Medium), std::nullopt, row), 1);
    layout->addSpacing(12);
    auto* valueLabel = new SettingsText(valueText, SettingsInk::secondary, MirnFont::sans(12), 1, row);
    valueLabel->setObjectName(QStringLiteral("value"));
    valueLabel->setWordWrap(false);
    valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(valueLabel, 0, Qt::AlignVCenter);
    return row;
}

// Only the words are clickable here, not the whole row as in navigation(); the stretch after the
// button takes up the remaining width.
QWidget* inlineAction(const QString& title, std::function<void()> action, QWidget* parent)
{
    auto* row = new QWidget(parent);
    QHBoxLayout* layout = chrome(row, 48);
    auto* button = new SettingsTextButton(title, MirnPalette::gold, MirnFont::sans(14, QFont::DemiBold), row);
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] {
        if (action)
            action();
    });
    layout->addWidget(button, 0, Qt::AlignLeft | Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

QString kindLabel(CalendarKind kind)
{
    // Without a default case a compiler can warn when a new kind is not handled. A value outside
    // the enum falls through to the null string below.
    switch (kind) {
    case CalendarKind::suggested:
        return QStringLiteral("Suggested");
    case CalendarKind::other:
        return QStringLiteral("Other calendar");
    case CalendarKind::hiddenOrSubscribed:
        return QStringLiteral("Subscribed or decorative");
    }
    return {};
}

QWidget* calendarSelection(const CalendarSelection& selection, std::function<void(bool)> changed, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("calendar-") + selection.calendarID);
    QHBoxLayout* layout = chrome(row);
    // A calendar with no colour, or one that cannot be read as hex, gets the accent dot.
    layout->addWidget(new ColourDot(colourOfHex(selection.colorHex.value_or(QString())), row), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(new SettingsText(selection.title, SettingsInk::title, MirnFont::sans(15, QFont::Medium), std::nullopt, row));
    texts->addWidget(new SettingsText(kindLabel(selection.calendarKind), SettingsInk::secondary, MirnFont::sans(12), std::nullopt, row));
    layout->addLayout(texts, 1);
    layout->addSpacing(12);
    auto* sw = new SettingsSwitch(row);
    sw->setObjectName(QStringLiteral("switch"));
    sw->setAccessibleName(selection.title);
    // As in toggle(), the state is set before connecting, so building the list does not call back.
    // The callback receives only the new state, so the caller has to bind which calendar it
    // belongs to.
    sw->setChecked(selection.isSelected);
    QObject::connect(sw, &QAbstractButton::toggled, sw, [changed = std::move(changed)](bool on) {
        if (changed)
            changed(on);
    });
    layout->addWidget(sw, 0, Qt::AlignVCenter);
    return row;
}

}  // namespace SettingsRows

// ---- Permission notice

PermissionNotice::PermissionNotice(const QString& title, const QString& message, const QString& buttonTitle,
                                   std::function<void()> action, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("permissionNotice"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 11, 12, 11);
    column->setSpacing(7);
    auto* titleLabel = new SettingsText(title, MirnPalette::ink, MirnFont::sans(14, QFont::DemiBold), std::nullopt, this);
    titleLabel->setObjectName(QStringLiteral("noticeTitle"));
    column->addWidget(titleLabel);
    column->addWidget(new SettingsText(message, MirnPalette::inkSecondary, MirnFont::sans(13), std::nullopt, this));
    button_ = new SettingsTextButton(buttonTitle, MirnPalette::gold, MirnFont::sans(13, QFont::DemiBold), this);
    button_->setObjectName(QStringLiteral("noticeButton"));
    connect(button_, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    column->addWidget(button_, 0, Qt::AlignLeft);
}

void PermissionNotice::paintEvent(QPaintEvent*)
{
    static constexpr Tone noticeFill = Tone::pair(0xF2ECE0, 0x241E17);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(noticeFill.in(this));
    // A parent is painted before its children, so this panel lies behind the title, message and
    // button.
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

}  // namespace mirn
