#pragma once

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdlib>

namespace mirn::bench {

// The one QGuiApplication of a benchmark that paints without widgets, offscreen, created on first use.
inline QGuiApplication& offscreenGuiApplication()
{
    static int argc = 1;
    static char name[] = "mirn_bench";
    static char* argv[] = {name, nullptr};
    // A program that also paints widgets has made its QApplication first: that one paints these too.
    if (auto* existing = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return *existing;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication* const app = new QGuiApplication(argc, argv);
    return *app;
}

}  // namespace mirn::bench
