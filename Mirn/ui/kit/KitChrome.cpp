#include "ui/kit/KitChrome.h"

#include "ui/kit/Tokens.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolTip>

namespace mirn {

namespace {

constexpr const char* kKitButtonProperty = "mirnKitButton";

QString hex(const Tone& tone, bool dark)
{
    return tone.resolve(dark).name(QColor::HexRgb);
}

QString sansFamily()
{
    return MirnFont::sans(13).family();
}

bool isToolTipLabel(const QObject* object)
{
    return object->inherits("QTipLabel") || object->objectName() == QStringLiteral("qtooltip_label");
}

bool schemeOf(const QWidget* widget)
{
    // Menus and tooltips are windows of their own: they follow the application's scheme.
    return widget->isWindow() ? isDarkPalette(QApplication::palette()) : isDark(widget);
}

}  // namespace

void KitChrome::install()
{
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application || application->findChild<KitChrome*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    application->installEventFilter(new KitChrome(application));
}

void KitChrome::styleButton(QPushButton* button)
{
    button->setProperty(kKitButtonProperty, true);
    button->setCursor(Qt::PointingHandCursor);
    dress(button);
}

QString KitChrome::menuSheet(bool dark)
{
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
    else
        return;
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

bool KitChrome::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Polish && type != QEvent::Show && type != QEvent::PaletteChange)
        return QObject::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return QObject::eventFilter(watched, event);
    const bool menu = qobject_cast<QMenu*>(widget) != nullptr;
    if (type == QEvent::Polish && menu && !widget->testAttribute(Qt::WA_TranslucentBackground)
        && !widget->testAttribute(Qt::WA_WState_Created)) {
        // Round corners need the menu's window to show through outside them.
        widget->setAttribute(Qt::WA_TranslucentBackground);
        widget->setWindowFlag(Qt::FramelessWindowHint);
        widget->setWindowFlag(Qt::NoDropShadowWindowHint);
    }
    if (type != QEvent::Polish && (menu || isToolTipLabel(widget) || widget->property(kKitButtonProperty).toBool()))
        dress(widget);
    return QObject::eventFilter(watched, event);
}

}  // namespace mirn
