#pragma once

#include <QObject>

class QAbstractScrollArea;
class QPushButton;
class QWidget;

namespace mirn {

// The stock controls the desktop would otherwise draw in its own way: the menu bar, menus, tooltips,
// every scroll bar, Qt's own file dialogs (used in place of the desktop's) and the plain buttons a
// screen marks with `styleButton`, dressed
// in the kit's paper, ink, type and corners, light or dark as the window is. Installed once on the
// application; every menu bar, menu and tooltip that shows is styled.
class KitChrome final : public QObject {
    Q_OBJECT
public:
    static void install();
    // A plain push button in the kit's look: card paper, a hairline border, the sans at 13 px, rounded.
    static void styleButton(QPushButton* button);
    // Slim rounded scroll bars in the kit's tones for a scroll area, with no arrow buttons.
    static void styleScrollBars(QAbstractScrollArea* area);
    // Cuts a menu's window to its rounded outline.
    static void cutCorners(QWidget* menu);

    // The style sheets, for the scheme given.
    static QString menuSheet(bool dark);
    static QString buttonSheet(bool dark);
    static QString menuBarSheet(bool dark);
    static QString scrollBarSheet(bool dark);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit KitChrome(QObject* parent) : QObject(parent) {}
    static void dress(QWidget* widget);
    void redressAll();
    bool sweepPending_ = false;
};

}  // namespace mirn
