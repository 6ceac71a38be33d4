#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace mirn {

// Lets a view claim one key while it is shown, whatever has the keyboard focus: each press is offered
// to the handler before any widget sees it, and is consumed only when the handler answers true
// (otherwise it goes on to the focused control as usual). The handler can be replaced at any time; a
// press always runs the newest one. Modifiers and auto-repeat are not looked at. Several handlers may
// be installed at once; the most recently installed one is asked first. Main thread only.
class KeyClaim : public QObject {
    Q_OBJECT
public:
    KeyClaim(QWidget* view, int key, std::function<bool()> handler);
    ~KeyClaim() override;

    void setHandler(std::function<bool()> handler) { handler_ = std::move(handler); }
    // Whether the claim is listening (its view is shown).
    bool isInstalled() const { return installed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void install();
    void remove();

    QWidget* view_;
    int key_;
    std::function<bool()> handler_;
    bool installed_ = false;
};

// Escape (not consumed when the handler answers false).
class EscapeKeyHandler final : public KeyClaim {
    Q_OBJECT
public:
    EscapeKeyHandler(QWidget* view, std::function<bool()> handler);
};

// The main Return key; the keypad's Enter is another key and does not reach it.
class ReturnKeyHandler final : public KeyClaim {
    Q_OBJECT
public:
    ReturnKeyHandler(QWidget* view, std::function<bool()> handler);
};

// The handlers belong to the view.
EscapeKeyHandler* onEscapeKey(QWidget* view, std::function<bool()> handler);
ReturnKeyHandler* onReturnKey(QWidget* view, std::function<bool()> handler);

}  // namespace mirn
