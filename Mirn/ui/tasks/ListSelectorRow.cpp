/*
 * Draws a coloured dot, with or without a list title, and opens a menu of the offered lists. The
 * three setters store their value and go through refresh(), which works out the shown option again
 * and updates visibility, dot colour, tooltip, menu and size. Painting, sizing and the menu's
 * checkmark all start from selectedOption(), so they agree on which list is current. Picking a
 * menu entry emits listChosen and leaves the stored selection alone; the row changes once its
 * owner passes the id back through setSelectedListId.
 */
#include "ui/tasks/ListSelectorRow.h"

#include "ui/kit/Motion.h"
#include "ui/kit/Tokens.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace mirn {

namespace {

constexpr int kListDotSize = 7;
constexpr int kListCompactSquare = 22;
constexpr int kListNameGap = 5;

QFont listTitleFont()
{
    return MirnFont::sans(13);
}

QColor mixListColours(const QColor& from, const QColor& to, double t)
{
    const auto lerp = [t](double a, double b) { return a + (b - a) * t; };
    return QColor::fromRgbF(static_cast<float>(lerp(from.redF(), to.redF())), static_cast<float>(lerp(from.greenF(), to.greenF())),
                            static_cast<float>(lerp(from.blueF(), to.blueF())), static_cast<float>(lerp(from.alphaF(), to.alphaF())));
}

}  // namespace

// The mix starts at 1.0, the settled state in which the dot has exactly toColour_. The menu must
// be set before refresh(), because rebuildMenu() uses menu() without a null check.
ListSelectorRow::ListSelectorRow(bool showsName, QWidget* parent)
    : QToolButton(parent), showsName_(showsName), colourMix_(new MotionValue(1.0, this))
{
    setObjectName(QStringLiteral("listSelectorRow"));
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("List"));
    setMenu(new QMenu(this));
    // Each step of the mix asks for a repaint; paintEvent then reads the current blend through
    // dotColour().
    connect(colourMix_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
    refresh();
}

ListSelectorRow::~ListSelectorRow() = default;

void ListSelectorRow::setOptions(const std::vector<ReminderListOption>& options)
{
    if (options == options_)
        return;
    options_ = options;
    refresh();
}

void ListSelectorRow::setSelectedListId(const std::optional<QString>& id)
{
    if (id == selected_)
        return;
    selected_ = id;
    refresh();
}

void ListSelectorRow::setFallback(const std::optional<ReminderListOption>& fallback)
{
    if (fallback == fallback_)
        return;
    fallback_ = fallback;
    refresh();
}

// Takes the first option whose id matches. A selected id that is no longer offered does not blank
// the row: with options a and c, selected b and fallback a, the result is a. The fallback is
// returned as given, even if it is not among the options.
std::optional<ReminderListOption> ListSelectorRow::shownOption(const std::vector<ReminderListOption>& options,
                                                               const std::optional<QString>& selected,
                                                               const std::optional<ReminderListOption>& fallback)
{
    if (selected) {
        for (const ReminderListOption& option : options) {
            if (option.id == *selected)
                return option;
        }
    }
    return fallback;
}

// Looks the shown list up among the options again, because a fallback need not be one of them; in
// that case no menu entry is checked.
std::optional<QString> ListSelectorRow::checkedId(const std::vector<ReminderListOption>& options,
                                                  const std::optional<ReminderListOption>& shown)
{
    if (!shown)
        return std::nullopt;
    for (const ReminderListOption& option : options) {
        if (option.id == shown->id)
            return option.id;
    }
    return std::nullopt;
}

std::optional<ReminderListOption> ListSelectorRow::selectedOption() const
{
    return shownOption(options_, selected_, fallback_);
}

QColor ListSelectorRow::dotColour() const
{
    return mixListColours(fromColour_, toColour_, colourMix_->value());
}

// Brings everything derived from the options, selection and fallback up to date. The setters skip
// it when nothing changed, which also keeps the menu from being rebuilt on each refresh of the
// owner.
void ListSelectorRow::refresh()
{
    const std::optional<ReminderListOption> shown = selectedOption();
    // Read before show() or hide() below changes it; the colour step needs to know whether the row
    // was on screen until now. A parentless row is not shown here, since that would open it as a
    // window of its own.
    const bool wasShowing = isVisible();
    // No list to show: the row takes no space at all rather than showing an empty menu.
    if (!shown)
        hide();
    else if (parentWidget())
        show();
    const QColor target = shown ? shown->color : QColor(Qt::gray);
    // A row that was not on screen takes its colour at once; only a change the person sees moves.
    if (!toColour_.isValid() || !wasShowing) {
        // toColour_ is invalid until the first refresh, so the first colour also lands here.
        // Setting both ends to the target keeps the blend right whatever the mix value is.
        fromColour_ = target;
        toColour_ = target;
        colourMix_->setValue(1.0);
    } else if (target != toColour_) {
        // The current blend becomes the new start, and must be read before toColour_ and the mix
        // change. If a second list is chosen halfway from red to blue, the dot goes on from that
        // purple instead of jumping to blue first.
        fromColour_ = dotColour();
        toColour_ = target;
        // The mix goes back to 0 so that the animation starts at fromColour_; left at 1.0, the dot
        // would show the new colour at once.
        colourMix_->setValue(0.0);
        colourMix_->animateTo(1.0, MirnMotion::gentle());
    }
    const QString title = shown ? shown->title : QString();
    setAccessibleDescription(title);
    setToolTip(title);
    rebuildMenu();
    updateGeometry();
    update();
}

void ListSelectorRow::rebuildMenu()
{
    QMenu* items = menu();
    // Clearing deletes the old actions together with their connections, so repeated rebuilds do
    // not add up to several listChosen signals for one click.
    items->clear();
    const std::optional<QString> checked = checkedId(options_, selectedOption());
    for (const ReminderListOption& option : options_) {
        QAction* action = items->addAction(option.title);
        action->setObjectName(option.id);
        action->setCheckable(true);
        action->setChecked(checked && *checked == option.id);
        // The handler holds its own copy of the id, since `option` refers into options_, which
        // setOptions() can replace while the action still exists.
        const QString id = option.id;
        connect(action, &QAction::triggered, this, [this, id] { Q_EMIT listChosen(id); });
    }
}

// The named width is dot, gap and title plus one pixel on each side. A title 60 pixels wide gives
// 7 + 5 + 60 + 2 = 74; paintEvent starts the text at 13, leaving it 61. The height does not drop
// below the compact square.
QSize ListSelectorRow::sizeHint() const
{
    if (!showsName_)
        return {kListCompactSquare, kListCompactSquare};
    const std::optional<ReminderListOption> shown = selectedOption();
    const QFontMetrics metrics(listTitleFont());
    const int text = shown ? metrics.horizontalAdvance(shown->title) : 0;
    return {kListDotSize + kListNameGap + text + 2, std::max(metrics.height(), kListCompactSquare)};
}

// Draws the whole button itself without calling the base class, so no button frame or menu arrow
// appears.
void ListSelectorRow::paintEvent(QPaintEvent*)
{
    const std::optional<ReminderListOption> shown = selectedOption();
    if (!shown)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColour());
    const double midY = height() / 2.0;
    if (!showsName_) {
        // Centred both ways: in the 22 pixel square the 7 pixel dot starts at 11 - 3.5 = 7.5.
        const QRectF dot(width() / 2.0 - kListDotSize / 2.0, midY - kListDotSize / 2.0, kListDotSize, kListDotSize);
        painter.drawEllipse(dot);
        return;
    }
    painter.drawEllipse(QRectF(1, midY - kListDotSize / 2.0, kListDotSize, kListDotSize));
    painter.setFont(listTitleFont());
    painter.setPen(MirnPalette::inkSecondary.in(this));
    const QRectF textBox(1 + kListDotSize + kListNameGap, 0, width() - kListDotSize - kListNameGap - 1, height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, shown->title);
}

}  // namespace mirn
