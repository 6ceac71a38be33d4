#pragma once

#include "support/PaperPalette.h"

#include "ui/kit/Motion.h"

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QString>

class QWidget;

namespace mirn::test {

// Renders the widget at its size in a scheme.
QImage renderIn(QWidget& widget, bool dark);
// When MIRN_SCREENSHOTS names a folder, writes "<folder>/kit-<name>-light.png" and "-dark.png".
void saveKitScreenshots(QWidget& widget, const QString& name);
// Colours equal within `tolerance` on each channel.
bool near(const QColor& actual, const QColor& expected, int tolerance = 3);
// The colour of `image` composed over `backdrop` at a point.
QColor pixel(const QImage& image, int x, int y);

// Time stands still for animations unless a test moves it; animations are on.
class SteppedClock {
public:
    SteppedClock()
    {
        FrameClock::shared().setManual(true);
        MirnMotion::setAnimationsEnabled(true);
        MirnMotion::setReduceMotionPreference(false);
    }
    ~SteppedClock()
    {
        FrameClock::shared().setManual(false);
        MirnMotion::setReduceMotionPreference(std::nullopt);
    }
    SteppedClock(const SteppedClock&) = delete;
    SteppedClock& operator=(const SteppedClock&) = delete;

    void advance(double seconds) { FrameClock::shared().advance(seconds); }
};

}  // namespace mirn::test

namespace mirn::test {

// Input as the window system delivers it: to the window, which finds the widget under the point
// (or the focus widget) the way a real press does, application event filters included.
void clickInWindow(QWidget& window, const QPoint& point);
void moveInWindow(QWidget& window, const QPoint& point);
// Returns whether the press was accepted by someone.
bool pressKeyInWindow(QWidget& window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {});
// Runs pending deletions.
void flushDeletions();

}  // namespace mirn::test

#include "model/EnergyProfileSettings.h"
#include "model/MirnPreferencesManager.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/NotificationCenter.h"

#include <memory>

namespace mirn::test {

// A preferences manager over throw-away defaults, a manual clock and a pinned zone.
class KitPreferences {
public:
    explicit KitPreferences(const QString& zone = QStringLiteral("Europe/Berlin"));
    ~KitPreferences();

    platform::Calendar calendar() const;

    QString zone;
    platform::ManualClock clock;
    platform::DefaultsStore defaults;
    platform::NotificationCenter notifications;
    std::unique_ptr<EnergyProfileSettings> profile;
    std::unique_ptr<MirnPreferencesManager> manager;
};

}  // namespace mirn::test
