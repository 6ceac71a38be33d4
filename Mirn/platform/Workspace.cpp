/*
 * Reports which application is in front and tells observers when that changes, watching the
 * desktop only while someone listens. The base class keeps the observer table, turns observation
 * on with the first entry and turns it off once it finds the table empty. The X11 class answers
 * that switch by selecting property events on the root window and attaching a notifier to the
 * connection's socket. The notifier, a queued read or processPendingEvents leads to readEvents,
 * which looks up the active window's application and passes a changed one to postActivation.
 * Direct queries share the same connection, so they schedule a read afterwards.
 */
#include "platform/Workspace.h"

#include "platform/Logger.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace mirn::platform {

namespace {

const Logger& workspaceLog()
{
    static const Logger instance(QStringLiteral("Workspace"));
    return instance;
}

// The workspace of a session without X11: nothing to watch.
class UnavailableWorkspace final : public Workspace {
public:
    bool isAccessibilityTrusted(bool) override { return false; }
    std::optional<RunningApplication> frontmostApplication() override { return std::nullopt; }
};

}  // namespace

Workspace::Workspace(QObject* parent) : QObject(parent) {}

Workspace::~Workspace() = default;

Workspace::ObserverId Workspace::addActivationObserver(QObject* context, ActivationHandler handler)
{
    // Pruning before the insert makes the size test below count live observers. If it empties the
    // table while watching is still on, the repeated setObserving(true) returns early in the X11
    // class.
    prune();
    const ObserverId id = nextId_++;
    // hasContext tells an observer added without a context from one whose context was destroyed:
    // the QPointer is null in both cases, and without the flag the former would be pruned at once.
    observers_.emplace(id, Observer{QPointer<QObject>(context), context != nullptr, std::move(handler)});
    if (observers_.size() == 1)
        setObserving(true);
    return id;
}

void Workspace::removeActivationObserver(ObserverId id)
{
    // An unknown or already removed id erases nothing and leaves the observation as it is.
    if (observers_.erase(id) > 0) {
        prune();
        if (observers_.empty())
            setObserving(false);
    }
}

// Being const, this cannot prune, so it skips entries whose context has been destroyed but which
// are still in the table.
std::size_t Workspace::activationObserverCount() const
{
    std::size_t count = 0;
    for (const auto& [id, observer] : observers_) {
        if (!observer.hasContext || observer.context)
            ++count;
    }
    return count;
}

// Drops observers whose context is gone. It does not switch observation off; callers that may be
// left with an empty table do that themselves.
void Workspace::prune()
{
    std::erase_if(observers_, [](const auto& entry) { return entry.second.hasContext && !entry.second.context; });
}

void Workspace::postActivation(const std::optional<RunningApplication>& application)
{
    prune();
    // A destroyed context gives no notice, so watching for such observers stops here, at the first
    // activation after the last of them died.
    if (observers_.empty()) {
        setObserving(false);
        return;
    }
    // A handler may add or remove observers; deliver to the ones present now.
    std::vector<ObserverId> ids;
    for (const auto& [id, observer] : observers_)
        ids.push_back(id);
    for (ObserverId id : ids) {
        // Looked up again for each id, because an earlier handler may have removed this observer
        // or destroyed its context. Ids count up and are not reused, so an id that is found still
        // means the same observer.
        const auto it = observers_.find(id);
        if (it == observers_.end() || (it->second.hasContext && !it->second.context))
            continue;
        // A copy, so a handler that removes its own observer does not destroy the function it is
        // running in.
        const ActivationHandler handler = it->second.handler;
        handler(application);
    }
}

void Workspace::setObserving(bool) {}

Workspace& Workspace::shared()
{
    // The choice is made once, on the first call, and holds for the rest of the process even if
    // the X11 connection is lost later. The instance is not deleted, so its destructor does not
    // run during static destruction.
    static Workspace* const instance = []() -> Workspace* {
        auto* x11 = new X11Workspace();
        if (x11->isAvailable())
            return x11;
        delete x11;
        return new UnavailableWorkspace();
    }();
    return *instance;
}

// Owns the X connection, the notifier on its socket and the interned atoms. An atom that could not
// be interned stays XCB_ATOM_NONE, for which property() answers none without asking the server.
struct X11Workspace::Connection {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    xcb_atom_t wmPid = XCB_ATOM_NONE;
    xcb_atom_t gtkApplicationId = XCB_ATOM_NONE;
    xcb_atom_t kdeDesktopFile = XCB_ATOM_NONE;
    std::unique_ptr<QSocketNotifier> notifier;

    ~Connection()
    {
        // The notifier watches the descriptor that xcb_disconnect closes, and members are
        // destroyed only after this body has run, so it has to go first.
        notifier.reset();
        if (connection)
            xcb_disconnect(connection);
    }

    // xcb_connect reports a failure through the error state of the connection it returns, so
    // testing the pointer alone is not enough.
    bool healthy() const { return connection && xcb_connection_has_error(connection) == 0; }

    // The notifier may be the sender of the signal being handled, so it goes on the next turn.
    void dropNotifier()
    {
        if (!notifier)
            return;
        // Disabled at once so it cannot signal again before deleteLater takes effect; release()
        // keeps the unique_ptr from deleting it as well.
        notifier->setEnabled(false);
        notifier.release()->deleteLater();
    }

    xcb_atom_t atom(const char* name) const
    {
        // The 0 is only_if_exists: the server creates the atom if nobody has used the name yet, so
        // a property set under that name later is still recognised.
        const xcb_intern_atom_cookie_t cookie =
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
        if (!reply)
            return XCB_ATOM_NONE;
        const xcb_atom_t value = reply->atom;
        std::free(reply);
        return value;
    }

    struct Property {
        xcb_atom_t type = XCB_ATOM_NONE;
        uint8_t format = 0;
        QByteArray bytes;
    };

    // A window property of at most 4 KiB; none when the window or the property cannot be read.
    std::optional<Property> property(xcb_window_t window, xcb_atom_t name) const
    {
        if (!healthy() || name == XCB_ATOM_NONE)
            return std::nullopt;
        // The length 1024 counts 32-bit units, hence 4 KiB. A property the window does not have
        // still gets a reply, with type None, format 0 and no bytes; the result is none only when
        // the request itself fails.
        const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
        xcb_generic_error_t* error = nullptr;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, &error);
        // The error belongs to the caller once it is handed out, and free does nothing when there
        // was none.
        std::free(error);
        if (!reply)
            return std::nullopt;
        Property result;
        result.type = reply->type;
        result.format = reply->format;
        const int length = xcb_get_property_value_length(reply);
        if (length > 0)
            result.bytes = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), length);
        std::free(reply);
        return result;
    }

    std::optional<xcb_window_t> activeWindowId() const
    {
        const std::optional<Property> value = property(root, activeWindow);
        // The value may be 0, which a window manager publishes when no window is active. That
        // still counts as an answer here, so trust holds with nothing focused, and application()
        // turns it into none.
        if (!value || value->type != XCB_ATOM_WINDOW || value->format != 32
            || value->bytes.size() < static_cast<qsizetype>(sizeof(uint32_t)))
            return std::nullopt;
        uint32_t window = 0;
        // Copied because the byte array promises no alignment for a 32-bit read. The server has
        // already put format 32 values into the client's byte order.
        std::memcpy(&window, value->bytes.constData(), sizeof window);
        return window;
    }

    std::optional<RunningApplication> application(xcb_window_t window) const
    {
        if (window == XCB_WINDOW_NONE)
            return std::nullopt;
        // Doubles as the test that the window exists: a live window without WM_CLASS still yields
        // a value, an empty one, and goes on to be identified by its other properties.
        const std::optional<Property> wmClass = property(window, XCB_ATOM_WM_CLASS);
        if (!wmClass)
            return std::nullopt;  // the window is gone
        // Text is taken from 8-bit properties only; a missing or differently formatted one becomes
        // empty, which applicationIdentifier passes over.
        const auto text = [this, window](xcb_atom_t name) {
            const std::optional<Property> value = property(window, name);
            return value && value->format == 8 ? value->bytes : QByteArray();
        };
        RunningApplication app;
        app.bundleIdentifier = applicationIdentifier(text(gtkApplicationId), text(kdeDesktopFile),
                                                     wmClass->format == 8 ? wmClass->bytes : QByteArray());
        const std::optional<Property> pid = property(window, wmPid);
        if (pid && pid->type == XCB_ATOM_CARDINAL && pid->format == 32 && pid->bytes.size() >= static_cast<qsizetype>(sizeof(uint32_t))) {
            uint32_t number = 0;
            std::memcpy(&number, pid->bytes.constData(), sizeof number);
            app.processIdentifier = number;
        }
        return app;
    }
};

// connection_ is set in the last step, so each early return leaves the workspace unavailable, and
// the local unique_ptr disconnects whatever was opened.
X11Workspace::X11Workspace(const QByteArray& displayName, QObject* parent) : Workspace(parent)
{
    // Under Wayland the X server sees only its own clients, so it cannot tell what is in front.
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland"))
        return;
    if (displayName.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY"))
        return;

    auto connection = std::make_unique<Connection>();
    int screenNumber = 0;
    connection->connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    if (!connection->healthy()) {
        workspaceLog().info("x11: the display cannot be opened; the foreground application is unavailable");
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection->connection));
    // xcb_connect stores the screen named in the display string: ":0.1" gives 1, so the loop steps
    // once. A number past the last screen runs rem down to 0 and ends in the return below.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return;
    connection->root = screens.data->root;
    connection->activeWindow = connection->atom("_NET_ACTIVE_WINDOW");
    connection->wmPid = connection->atom("_NET_WM_PID");
    connection->gtkApplicationId = connection->atom("_GTK_APPLICATION_ID");
    connection->kdeDesktopFile = connection->atom("_KDE_NET_WM_DESKTOP_FILE");
    // Interning the atoms makes round trips, so a connection that broke in the meantime shows up
    // here.
    if (!connection->healthy())
        return;
    connection_ = std::move(connection);
}

X11Workspace::~X11Workspace() = default;

bool X11Workspace::isAvailable() const
{
    return connection_ && connection_->healthy();
}

bool X11Workspace::isAccessibilityTrusted(bool)
{
    if (!isAvailable())
        return false;
    const bool trusted = connection_->activeWindowId().has_value();
    scheduleRead();
    return trusted;
}

std::optional<RunningApplication> X11Workspace::frontmostApplication()
{
    if (!isAvailable())
        return std::nullopt;
    std::optional<RunningApplication> app;
    if (const std::optional<xcb_window_t> window = connection_->activeWindowId())
        app = connection_->application(*window);
    scheduleRead();
    return app;
}

void X11Workspace::setObserving(bool observing)
{
    // Repeated requests end here, so the event mask and the notifier change only on a real switch.
    if (observing == observing_ || !isAvailable())
        return;
    observing_ = observing;
    const uint32_t mask = observing ? XCB_EVENT_MASK_PROPERTY_CHANGE : XCB_EVENT_MASK_NO_EVENT;
    // Events are selected before the current application is read below, so a focus change in
    // between is queued as an event.
    xcb_change_window_attributes(connection_->connection, connection_->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_->connection);
    if (!observing) {
        connection_->dropNotifier();
        return;
    }
    // The baseline for readEvents: the application already in front when watching begins is not
    // reported as an activation.
    if (const std::optional<xcb_window_t> window = connection_->activeWindowId())
        lastApplication_ = connection_->application(*window);
    connection_->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_->connection), QSocketNotifier::Read);
    connect(connection_->notifier.get(), &QSocketNotifier::activated, this, &X11Workspace::readEvents);
}

void X11Workspace::processPendingEvents()
{
    if (!isAvailable())
        return;
    // A round trip: every event the server sent before its answer is then in the queue.
    std::free(xcb_get_input_focus_reply(connection_->connection, xcb_get_input_focus(connection_->connection), nullptr));
    readEvents();
}

void X11Workspace::scheduleRead()
{
    // Replies read while answering a question may have pulled events off the socket, which then no
    // longer signals; read them on the next turn of the event loop.
    if (!observing_ || reading_ || readScheduled_)
        return;
    // The flag folds several queries in one turn into a single queued read. Passing this as the
    // context drops the queued call if the workspace is destroyed first.
    readScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            readScheduled_ = false;
            readEvents();
        },
        Qt::QueuedConnection);
}

void X11Workspace::readEvents()
{
    if (reading_ || !connection_)
        return;
    // Handlers run inside this loop through postActivation and may call processPendingEvents; the
    // flag turns such a nested read away.
    reading_ = true;
    bool activeChanged = true;
    // Starts true to enter the loop, then goes round again after each change, since waiting for
    // the replies may have brought new events into the queue. It ends once a drain finds no
    // change.
    while (activeChanged && connection_->healthy()) {
        activeChanged = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_->connection)) {
            // The top bit marks an event sent by another client with SendEvent; masking it leaves
            // the event type.
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                if (notify->window == connection_->root && notify->atom == connection_->activeWindow)
                    activeChanged = true;
            }
            std::free(event);
        }
        if (!activeChanged || !observing_)
            continue;
        // The state is read now rather than taken from the event, so several changes in one drain
        // lead to one lookup of the latest window.
        const std::optional<xcb_window_t> window = connection_->activeWindowId();
        const std::optional<RunningApplication> app = window ? connection_->application(*window) : std::nullopt;
        // Focus moving inside one application, or to no window at all, is no activation.
        if (app && app != lastApplication_) {
            lastApplication_ = app;
            postActivation(app);
        }
    }
    if (!connection_->healthy()) {
        workspaceLog().error("x11: the connection to the display was lost; foreground observation stops");
        // A closed socket stays readable, so a notifier left on could keep firing. observing_ is
        // cleared directly because setObserving returns early once the connection has failed.
        connection_->dropNotifier();
        observing_ = false;
    }
    reading_ = false;
}

std::optional<QString> X11Workspace::applicationIdentifier(const QByteArray& gtkApplicationId, const QByteArray& kdeDesktopFile,
                                                           const QByteArray& wmClass)
{
    // Text properties may carry a terminating NUL.
    const auto clean = [](const QByteArray& bytes) { return QString::fromUtf8(bytes.split('\0').value(0)).trimmed(); };
    if (const QString id = clean(gtkApplicationId); !id.isEmpty())
        return id;
    if (QString id = clean(kdeDesktopFile); !id.isEmpty()) {
        // The suffix has 8 characters: "editor.desktop" becomes "editor". A bare ".desktop" leaves
        // nothing and falls through to WM_CLASS.
        if (id.endsWith(QLatin1String(".desktop")))
            id.chop(8);
        if (!id.isEmpty())
            return id;
    }
    // "editor\0Editor\0" splits into "editor", "Editor" and an empty part, so index 1 is the
    // class. Bytes without a NUL give a single part, which is used as the instance.
    const QList<QByteArray> parts = wmClass.split('\0');
    const QString className = parts.size() > 1 ? QString::fromUtf8(parts[1]).trimmed() : QString();
    if (!className.isEmpty())
        return className;
    const QString instance = parts.isEmpty() ? QString() : QString::fromUtf8(parts[0]).trimmed();
    if (!instance.isEmpty())
        return instance;
    return std::nullopt;
}

}  // namespace mirn::platform
