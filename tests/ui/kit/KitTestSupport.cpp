/*
 * Draws widgets into images in the light or dark palette, compares colours, feeds mouse and key
 * events to a window, and builds a preferences manager for tests. Drawing sets the palette, runs
 * queued events and then renders, so the change has settled before pixels are read. Input goes to
 * the native window handle, so the window must have been created, normally by showing it, before
 * any of the input helpers is called.
 */
#include "KitTestSupport.h"

#include "ui/kit/Tokens.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

#include <cstdlib>

namespace mirn::test {

QImage renderIn(QWidget& widget, bool dark)
{
    // Nothing puts the old palette back here, so the widget keeps this scheme after the call.
    widget.setPalette(paperPalette(dark));
    QCoreApplication::processEvents();
    // On the page's paper, as the widget sits on it in the window.
    QImage image(widget.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; without the fill, parts the widget leaves unpainted
    // would be noise.
    image.fill(MirnPalette::paper.resolve(dark));
    widget.render(&image);
    return image;
}

void saveKitScreenshots(QWidget& widget, const QString& name)
{
    // Without the variable, or when the folder cannot be made, nothing is written and the test
    // carries on. mkpath also succeeds for a folder that already exists.
    const QString folder = qEnvironmentVariable("MIRN_SCREENSHOTS");
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return;
    // Both passes replace the palette, so it is kept here and put back at the end for the checks
    // that follow.
    const QPalette before = widget.palette();
    for (const bool dark : {false, true}) {
        QImage image(widget.size(), QImage::Format_ARGB32);
        image.fill(MirnPalette::paper.resolve(dark));
        {
            widget.setPalette(paperPalette(dark));
            QCoreApplication::processEvents();
            widget.render(&image);
        }
        image.save(QStringLiteral("%1/kit-%2-%3.png").arg(folder, name, dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
    widget.setPalette(before);
}

// With a tolerance of 3, an expected 100 accepts 97 to 103. One channel outside its range is
// enough to fail, alpha included.
bool near(const QColor& actual, const QColor& expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
           && std::abs(actual.blue() - expected.blue()) <= tolerance
           && std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

// The point must lie inside the image; outside it Qt prints a warning and returns an invalid
// colour.
QColor pixel(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

}  // namespace mirn::test

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

namespace mirn::test {

namespace {

void sendMouse(QWidget& window, QEvent::Type type, const QPoint& point, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QWindow* handle = window.windowHandle();
    const QPointF local(point);
    // The point is already in window coordinates, so it serves as both the local and the scene
    // position.
    QMouseEvent event(type, local, local, window.mapToGlobal(local), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &event);
}

}  // namespace

void clickInWindow(QWidget& window, const QPoint& point)
{
    // The last argument is the state after the event: left held once pressed, nothing held once
    // released.
    sendMouse(window, QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton);
    sendMouse(window, QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
}

void moveInWindow(QWidget& window, const QPoint& point)
{
    // No button is held, so widgets see a hover and not a drag.
    sendMouse(window, QEvent::MouseMove, point, Qt::NoButton, Qt::NoButton);
}

bool pressKeyInWindow(QWidget& window, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    // Only the press decides the result. The release follows even if nobody took the press, so the
    // window must outlive both; a handler may delete a child but not the window.
    const bool handled = QCoreApplication::sendEvent(window.windowHandle(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(window.windowHandle(), &release);
    return handled;
}

void flushDeletions()
{
    // deleteLater waits for the event loop, which a test may not be running. The null receiver
    // covers all objects, and other kinds of posted event stay queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace mirn::test

#include "support/TestSupport.h"

namespace mirn::test {

namespace {

class KitProfileSettings final : public EnergyProfileSettings {
public:
    double endOfWorkHour() const override { return 17.0; }
    void setChronotype(Chronotype) override {}
    void setAwakeStartHour(int) override {}
    void setAwakeEndHour(int) override {}
};

}  // namespace

KitPreferences::KitPreferences(const QString& zoneName)
    : zone(zoneName), defaults(QStringLiteral("kit-preferences")), profile(std::make_unique<KitProfileSettings>())
{
    PreferenceServices services;
    services.energyProfile = profile.get();
    services.setWeekendSchedulingEnabled = [](bool) {};
    services.updatePlanningReminder = [](const UserPreferences&) {};
    services.setFocusSignalAutomation = [](bool) {};
    // The callback holds its own copy of the zone: a later change to the zone member alters
    // calendar() but not the manager.
    const QString pinned = zone;
    // The manager is the last member declared, so it is destroyed before the profile, clock, store
    // and notifications handed to it.
    manager = std::make_unique<MirnPreferencesManager>(defaults, clock, [pinned] { return calendarIn(pinned.toUtf8().constData()); }, services,
                                                       notifications);
}

KitPreferences::~KitPreferences() = default;

platform::Calendar KitPreferences::calendar() const
{
    return calendarIn(zone.toUtf8().constData());
}

}  // namespace mirn::test
