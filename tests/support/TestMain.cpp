// Entry of every test executable: a private HOME and XDG folders, the test host switched on, the
// offscreen platform, and a Qt application object for the event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#ifdef MIRN_TEST_GUI
#include "ui/kit/MirnFaces.h"

#include <QApplication>
#endif

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unistd.h>

int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/mirn-test-XXXXXX"));
    if (!home.isValid())
        return 2;
    const QByteArray root = home.path().toUtf8();
    setenv("HOME", root.constData(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
    setenv("MIRN_TEST_HOST", "1", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Two screens: a roomy primary one, and at its right a small 1000 by 700 one that the window
    // placement tests put the window on.
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QStringLiteral("offscreen")) {
        const QString config = home.path() + QStringLiteral("/offscreen-screens.json");
        QFile file(config);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": true, "screens": [
                {"name": "primary", "x": 0, "y": 0, "width": 1920, "height": 1200, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
                {"name": "small", "x": 1920, "y": 0, "width": 1000, "height": 700, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
            file.close();
            setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.toUtf8()).constData(), 1);
        }
    }
    unsetenv("MIRN_CALENDARS_DIR");

    ::testing::InitGoogleTest(&argc, argv);
#ifdef MIRN_TEST_GUI
    QApplication app(argc, argv);
    mirn::MirnFaces::registerInstalledFaces();
#else
    QCoreApplication app(argc, argv);
#endif
    const int result = RUN_ALL_TESTS();
    // As the app does at quit: worker pools (forest tiles, store reads) may still be winding down, and
    // tearing down Qt's statics under them crashes after the tests have passed. The private home goes
    // first, then the process ends without the static teardown.
    home.remove();
    std::fflush(nullptr);
    ::_exit(result);
}
