#pragma once

#include <QApplication>
#include <QCoreApplication>

#include <cstdlib>

namespace mirn::bench {

// The one QApplication of a widget benchmark, offscreen and with in-memory stores, created on first use.
inline QApplication& offscreenApplication()
{
    static int argc = 1;
    static char name[] = "mirn_bench";
    static char* argv[] = {name, nullptr};
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *existing;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("MIRN_TEST_HOST", "1", 0);
    static QApplication* const app = new QApplication(argc, argv);
    return *app;
}

}  // namespace mirn::bench
