#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace mirn::platform {

// An application as the desktop names it: its identifier (the desktop-file id, else its window
// class) and its process.
struct RunningApplication {
    std::optional<QString> bundleIdentifier;
    qint64 processIdentifier = 0;  // 0 when the desktop does not say

    bool operator==(const RunningApplication&) const = default;
};

// The desktop around the program: which application is in front, whether the program may watch that
// ("accessibility trust"), and a notice each time another application comes to the front.
class Workspace : public QObject {
    Q_OBJECT
public:
    using ObserverId = quint64;
    // Called on the main thread for each activation; none when the activation names no application.
    using ActivationHandler = std::function<void(const std::optional<RunningApplication>&)>;

    explicit Workspace(QObject* parent = nullptr);
    ~Workspace() override;

    // Whether the program may watch the foreground application. `prompt` asks the person where the
    // desktop has such a request; none does here, so it only answers.
    virtual bool isAccessibilityTrusted(bool prompt) = 0;
    virtual std::optional<RunningApplication> frontmostApplication() = 0;

    // The observation ends with removeActivationObserver or when `context` is destroyed.
    ObserverId addActivationObserver(QObject* context, ActivationHandler handler);
    void removeActivationObserver(ObserverId id);
    std::size_t activationObserverCount() const;

    // The desktop of this session: X11 when the session runs on it, else a workspace that is never
    // trusted and never reports an application.
    static Workspace& shared();

protected:
    void postActivation(const std::optional<RunningApplication>& application);
    // Told when the first observer arrives and when the last one leaves.
    virtual void setObserving(bool observing);

private:
    struct Observer {
        QPointer<QObject> context;
        bool hasContext = false;
        ActivationHandler handler;
    };
    void prune();

    ObserverId nextId_ = 1;
    std::map<ObserverId, Observer> observers_;
};

// The active window's application read from an X11 server through the EWMH root property
// _NET_ACTIVE_WINDOW. Unavailable (never trusted, no application) when the session is not X11 or
// the display cannot be opened.
class X11Workspace final : public Workspace {
    Q_OBJECT
public:
    // `displayName` as in $DISPLAY; empty uses $DISPLAY.
    explicit X11Workspace(const QByteArray& displayName = {}, QObject* parent = nullptr);
    ~X11Workspace() override;

    bool isAvailable() const;
    // Trusted when the window manager publishes the active window and it can be read.
    bool isAccessibilityTrusted(bool prompt) override;
    std::optional<RunningApplication> frontmostApplication() override;

    // Reads everything the server has sent up to now (after a round trip) and reports an activation
    // it holds. The socket notifier does the same as data arrives.
    void processPendingEvents();

    // The application identifier of a window: the desktop-file id a toolkit published, else the class
    // part of WM_CLASS ("instance\0Class\0"), else its instance part.
    static std::optional<QString> applicationIdentifier(const QByteArray& gtkApplicationId, const QByteArray& kdeDesktopFile,
                                                        const QByteArray& wmClass);

protected:
    void setObserving(bool observing) override;

private:
    struct Connection;
    void readEvents();
    void scheduleRead();

    std::unique_ptr<Connection> connection_;
    bool observing_ = false;
    bool reading_ = false;
    bool readScheduled_ = false;
    std::optional<RunningApplication> lastApplication_;
};

}  // namespace mirn::platform
