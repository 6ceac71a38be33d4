#pragma once

#include <QHash>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace mirn {

// Which backdrop family a panel card is drawn on.
enum class MirnPanelSurface { app, forest };

// A named place a panel can open beside. Equal when the names are equal.
struct MirnPanelAnchor {
    QString name;
    bool operator==(const MirnPanelAnchor&) const = default;
};

inline size_t qHash(const MirnPanelAnchor& anchor, size_t seed = 0)
{
    return qHash(anchor.name, seed);
}

// Where a panel opens: beside an anchor, in the middle of the window, or filling the panel area with
// its own appearance animation.
struct MirnPanelPlacement {
    enum class Kind { anchored, centered, morphing };
    Kind kind = Kind::centered;
    MirnPanelAnchor anchor;  // only for `anchored`

    static MirnPanelPlacement anchored(const QString& name) { return {Kind::anchored, {name}}; }
    static MirnPanelPlacement centered() { return {Kind::centered, {}}; }
    static MirnPanelPlacement morphing() { return {Kind::morphing, {}}; }
    bool operator==(const MirnPanelPlacement&) const = default;
};

// The stack of floating panels the program draws over its main window. The last panel is the
// frontmost. Main thread only.
class PanelPresenter final : public QObject {
    Q_OBJECT
public:
    struct Panel {
        QUuid id;
        int width = 340;
        MirnPanelSurface surface = MirnPanelSurface::app;
        MirnPanelPlacement placement;
        // Builds the panel's content; it may keep the dismiss callback to close its own panel.
        std::function<QWidget*(std::function<void()> dismiss)> content;
        // Run once when the panel is closed by any of the closing operations.
        std::function<void()> onDismiss;
        // Asked only by a polite close; false keeps the panel open.
        std::function<bool()> shouldClose;
    };

    explicit PanelPresenter(QObject* parent = nullptr);

    // The presenter of the process; created on first use.
    static PanelPresenter& shared();

    const std::vector<Panel>& stack() const { return stack_; }
    // The frontmost panel; null when none is open.
    const Panel* frontmost() const { return stack_.empty() ? nullptr : &stack_.back(); }
    // Panel layers still on screen, counting one that is playing its departure.
    int layersOnScreen() const { return layersOnScreen_; }
    // Written by the panel layers; never below 0.
    void setLayersOnScreen(int count);
    bool isAnyPanelOpen() const { return !stack_.empty() || layersOnScreen_ > 0; }

    // Appends the panel on top; no test of its id or anchor.
    void present(Panel panel);
    // Closes the first panel with that id and every panel above it: the stack changes first, then
    // their `onDismiss` run from the frontmost down. An unknown id changes nothing.
    void dismiss(const QUuid& id);
    // The polite close: as `dismiss`, unless the named panel's `shouldClose` answers false.
    void requestClose(const QUuid& id);
    // Closes every panel (none can refuse), frontmost first; publishes even an empty stack.
    void dismissAll();

Q_SIGNALS:
    void stackChanged();
    void layersOnScreenChanged();

private:
    void closeFrom(std::size_t index);

    std::vector<Panel> stack_;
    int layersOnScreen_ = 0;
};

// What a panel's content calls to close its own panel. The default does nothing.
struct MirnPanelDismissAction {
    std::function<void()> handler;
    void operator()() const
    {
        if (handler)
            handler();
    }
};

// The dismiss action of the panel a widget is shown in (found through its ancestors); one that does
// nothing when the widget is in no panel.
MirnPanelDismissAction panelDismiss(const QWidget* widget);

// The frames of named views that panels open beside, in the coordinates of the main window (the
// root panel space). Main thread only.
class MirnPanelAnchorStore final : public QObject {
    Q_OBJECT
public:
    explicit MirnPanelAnchorStore(QObject* parent = nullptr);
    static MirnPanelAnchorStore& shared();

    const QHash<MirnPanelAnchor, QRectF>& rects() const { return rects_; }
    std::optional<QRectF> rect(const MirnPanelAnchor& anchor) const;
    // Records the frame; publishes only when it differs from the one recorded.
    void setRect(const QRectF& rect, const MirnPanelAnchor& anchor);
    void removeRect(const MirnPanelAnchor& anchor);

Q_SIGNALS:
    void rectsChanged();

private:
    QHash<MirnPanelAnchor, QRectF> rects_;
};

// Keeps the store told of the widget's frame in its window while it is shown (also when an ancestor
// moves it, as a scroll does), and removes the entry when the widget is hidden or destroyed. Without
// an anchor it does nothing. The reporter belongs to the widget.
void reportPanelAnchor(QWidget* widget, const std::optional<MirnPanelAnchor>& anchor,
                       MirnPanelAnchorStore& store = MirnPanelAnchorStore::shared());

}  // namespace mirn
