/*
 * Gives menus, tooltips, menu bars, scroll bars and marked buttons the kit's look through one
 * event filter on the application. Polish prepares menus and marks scroll bars, while showing a
 * widget or changing its palette sends it through dress, which picks the sheet for its kind. A
 * palette change on a window also queues redressAll for the widgets inside. Dressing raises such
 * events itself, so dress sets only what differs, which lets the cycle end.
 */
#include "ui/kit/KitChrome.h"

#include "ui/kit/Tokens.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QScrollBar>
#include <QToolTip>

namespace mirn {

namespace {

// Dynamic properties mark the widgets to dress, so the filter knows them again on later events
// without a subclass.
constexpr const char* kKitButtonProperty = "mirnKitButton";
constexpr const char* kKitScrollBarProperty = "mirnKitScrollBar";

QString hex(const Tone& tone, bool dark)
{
    // HexRgb writes #rrggbb, so a tone's alpha would not reach the sheets.
    return tone.resolve(dark).name(QColor::HexRgb);
}

QString sansFamily()
{
    // Only the family is taken from this font; the sheets set their own pixel sizes.
    return MirnFont::sans(13).family();
}

bool isToolTipLabel(const QObject* object)
{
    // Qt keeps its tooltip class private, so it is told by class name or object name instead of a
    // cast.
    return object->inherits("QTipLabel") || object->objectName() == QStringLiteral("qtooltip_label");
}

bool isKitScrollBar(const QWidget* widget)
{
    return widget->property(kKitScrollBarProperty).toBool();
}

bool schemeOf(const QWidget* widget)
{
    // Menus and tooltips are windows of their own: they follow the application's scheme. The others
    // follow the widget they sit on: once dressed, their own palette is the sheet's and tells nothing.
    if (widget->isWindow())
        return isDarkPalette(QApplication::palette());
    return isDark(widget->parentWidget() ? widget->parentWidget() : widget);
}

}  // namespace

// Needs the QApplication to exist already. The filter is the application's direct child, which is
// how a second call finds it and returns; the application also deletes it.
void KitChrome::install()
{
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application || application->findChild<KitChrome*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    application->installEventFilter(new KitChrome(application));
    // Qt's own file dialogs, which wear the application's palette and the kit's buttons and scroll
    // bars, rather than a desktop dialog in another look.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

void KitChrome::styleButton(QPushButton* button)
{
    // The mark comes before dress, which recognises a button by it.
    button->setProperty(kKitButtonProperty, true);
    button->setCursor(Qt::PointingHandCursor);
    dress(button);
}

void KitChrome::styleScrollBars(QAbstractScrollArea* area)
{
    for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
        bar->setProperty(kKitScrollBarProperty, true);
        dress(bar);
    }
}

// All seven values go into one arg call, which fills the places in a single pass, so a percent
// sign in the font family could not be taken for another place. The pressed rule follows the
// hover-like selected one, so it wins where both apply.
QString KitChrome::menuBarSheet(bool dark)
{
    return QStringLiteral("QMenuBar { background: %1; color: %2; border: none; border-bottom: 1px solid %3; padding: 0 6px;"
                          " font-family: \"%4\"; font-size: 13px; }"
                          " QMenuBar::item { background: transparent; color: %2; padding: 2px 10px; border-radius: 5px; }"
                          " QMenuBar::item:selected { background: %5; }"
                          " QMenuBar::item:pressed { background: %6; }"
                          " QMenuBar::item:disabled { color: %7; }")
        .arg(hex(MirnPalette::paper, dark), hex(MirnPalette::ink, dark), hex(MirnPalette::hairline, dark), sansFamily(),
             hex(MirnPalette::highlight, dark), hex(MirnPalette::choiceFill, dark), hex(MirnPalette::inkMuted, dark));
}

// The arrow buttons shrink to nothing and the track stays clear, leaving the handle alone. Its
// minimum length of 32px keeps it large enough to grab however long the content is.
QString KitChrome::scrollBarSheet(bool dark)
{
    return QStringLiteral("QScrollBar { background: transparent; border: none; }"
                          " QScrollBar:vertical { width: 10px; margin: 2px 2px 2px 0; }"
                          " QScrollBar:horizontal { height: 10px; margin: 0 2px 2px 2px; }"
                          " QScrollBar::handle { background: %1; border-radius: 4px; }"
                          " QScrollBar::handle:vertical { min-height: 32px; }"
                          " QScrollBar::handle:horizontal { min-width: 32px; }"
                          " QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %2; }"
                          " QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
                          " QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
        .arg(hex(MirnPalette::scrollHandle, dark), hex(MirnPalette::scrollHandleActive, dark));
}

QString KitChrome::menuSheet(bool dark)
{
    // Each arg call fills the lowest places still open: the three colours take %1 to %3, the
    // radius %4, and the last four values %5 to %8. A new place has to keep the numbering in step
    // with this order.
    return QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: %4px; padding: 5px;"
                          " font-family: \"%5\"; font-size: 13px; }"
                          " QMenu::item { padding: 5px 22px 5px 14px; border-radius: 5px; background: transparent; }"
                          " QMenu::item:selected { background: %6; color: %2; }"
                          " QMenu::item:disabled { color: %7; }"
                          " QMenu::separator { height: 1px; background: %8; margin: 4px 8px; }")
        .arg(hex(MirnPalette::card, dark), hex(MirnPalette::ink, dark), hex(MirnPalette::sheetBorder, dark))
        .arg(static_cast<int>(MirnMetrics::panelRadius))
        .arg(sansFamily(), hex(MirnPalette::highlight, dark), hex(MirnPalette::inkMuted, dark), hex(MirnPalette::hairline, dark));
}

// Filled in the same order as the menu's sheet. A pressed button is usually hovered too, so the
// pressed rule has to stand after the hover rule to win.
QString KitChrome::buttonSheet(bool dark)
{
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: %4px;"
                          " padding: 5px 14px; font-family: \"%5\"; font-size: 13px; font-weight: 500; }"
                          " QPushButton:hover { background: %6; }"
                          " QPushButton:pressed { background: %7; }"
                          " QPushButton:disabled { color: %8; }")
        .arg(hex(MirnPalette::card, dark), hex(MirnPalette::ink, dark), hex(MirnPalette::sheetBorder, dark))
        .arg(MirnMetrics::primaryButtonRadius)
        .arg(sansFamily(), hex(MirnPalette::rowHighlight, dark), hex(MirnPalette::choiceFill, dark), hex(MirnPalette::inkMuted, dark));
}

// The first kind that matches decides, and a widget of no known kind is left untouched. The sheet
// takes the place of whatever style sheet the widget had before.
void KitChrome::dress(QWidget* widget)
{
    const bool dark = schemeOf(widget);
    QString sheet;
    if (qobject_cast<QMenu*>(widget))
        sheet = menuSheet(dark);
    else if (isToolTipLabel(widget)) {
        // Tooltips take the kit's paper, ink and type through their palette: the label follows the
        // style sheets of the widget it speaks for, not its own.
        QPalette palette = widget->palette();
        for (const QPalette::ColorRole role : {QPalette::ToolTipBase, QPalette::Window, QPalette::Base})
            palette.setColor(role, MirnPalette::card.resolve(dark));
        for (const QPalette::ColorRole role : {QPalette::ToolTipText, QPalette::WindowText, QPalette::Text})
            palette.setColor(role, MirnPalette::ink.resolve(dark));
        // Setting the palette sends a palette change that comes back here through the filter; the
        // second pass finds it equal and stops.
        if (palette != widget->palette())
            widget->setPalette(palette);
        QToolTip::setPalette(palette);
        const QFont font = MirnFont::sans(12);
        if (widget->font() != font)
            widget->setFont(font);
        QToolTip::setFont(font);
        return;
    } else if (widget->property(kKitButtonProperty).toBool())
        sheet = buttonSheet(dark);
    else if (qobject_cast<QMenuBar*>(widget))
        sheet = menuBarSheet(dark);
    else if (isKitScrollBar(widget))
        sheet = scrollBarSheet(dark);
    else
        return;
    // Setting a sheet restyles the widget even when the text is the same, so an unchanged one is
    // skipped.
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

// The mask is fixed to the menu's size at this moment, so it has to be cut again after each
// resize. It keeps or drops whole pixels, so the cut edge itself is not smoothed.
void KitChrome::cutCorners(QWidget* menu)
{
    QPainterPath outline;
    outline.addRoundedRect(QRectF(menu->rect()), MirnMetrics::panelRadius, MirnMetrics::panelRadius);
    menu->setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

void KitChrome::redressAll()
{
    // Cleared before the work, so a palette change that arrives during the sweep can queue
    // another.
    sweepPending_ = false;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // A dialog with a parent is reached both through that parent and as a window of its own;
        // the second visit finds its widgets' sheets already right.
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (qobject_cast<QMenuBar*>(widget) || widget->property(kKitButtonProperty).toBool() || isKitScrollBar(widget))
                dress(widget);
        }
    }
}

// Only reacts to events and never consumes them: each path ends in the base filter, which lets the
// event go on to its widget.
bool KitChrome::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // A hidden menu needs no cut here, as Show makes one for the size it then has.
    if (type == QEvent::Resize && qobject_cast<QMenu*>(watched) && static_cast<QWidget*>(watched)->isVisible())
        cutCorners(static_cast<QWidget*>(watched));
    if (type != QEvent::Polish && type != QEvent::Show && type != QEvent::PaletteChange && type != QEvent::ApplicationPaletteChange)
        return QObject::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return QObject::eventFilter(watched, event);
    const bool menu = qobject_cast<QMenu*>(widget) != nullptr;
    // Translucency has to be set before the native window is created, so a menu that already has
    // its window keeps the one it has.
    if (type == QEvent::Polish && menu && !widget->testAttribute(Qt::WA_TranslucentBackground)
        && !widget->testAttribute(Qt::WA_WState_Created)) {
        // Round corners need the menu's window to show through outside them.
        widget->setAttribute(Qt::WA_TranslucentBackground);
        widget->setWindowFlag(Qt::FramelessWindowHint);
        widget->setWindowFlag(Qt::NoDropShadowWindowHint);
    }
    if (menu && type == QEvent::Show) {
        // Without a compositor a translucent window is black where nothing is drawn: the corners
        // outside the rounding are cut away from the window itself.
        cutCorners(widget);
    }
    // This brings in scroll bars that never went through styleScrollBars; the mark set here lets a
    // later Show dress them.
    if (type == QEvent::Polish && qobject_cast<QScrollBar*>(widget) && !isKitScrollBar(widget))
        widget->setProperty(kKitScrollBarProperty, true);
    // Qt builds these buttons itself, so they are marked once the dialog is shown. Showing it
    // again repeats this without changing their sheets.
    if (type == QEvent::Show && qobject_cast<QFileDialog*>(widget)) {
        for (QPushButton* button : widget->findChildren<QPushButton*>())
            styleButton(button);
    }
    // These kinds have to match the ones dress knows: a kind missing here would not be dressed by
    // its own events.
    if (type != QEvent::Polish
        && (menu || isToolTipLabel(widget) || qobject_cast<QMenuBar*>(widget) || widget->property(kKitButtonProperty).toBool()
            || isKitScrollBar(widget))) {
        // Not while a widget is still being built: a menu bar's constructor already sends palette changes.
        if (type == QEvent::Show || widget->testAttribute(Qt::WA_WState_Polished))
            dress(widget);
    }
    // A scheme switch tells the windows, not the widgets a sheet dresses (their sheet's palette does not
    // change): once every palette has changed, dress those again.
    if (widget->isWindow() && !sweepPending_ && (type == QEvent::PaletteChange || type == QEvent::ApplicationPaletteChange)) {
        // If a switch reaches five windows before the sweep runs, the first queues it and the
        // other four find the flag set.
        sweepPending_ = true;
        QMetaObject::invokeMethod(this, &KitChrome::redressAll, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace mirn
