// Entry of every test executable: a private HOME and XDG folders, the test host switched on, the
// offscreen platform, and a Qt application object for the event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#ifdef MIRN_TEST_GUI
#include "ui/kit/MirnFaces.h"

#include <QApplication>
#endif

#include <cstdlib>
#include <memory>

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
    unsetenv("MIRN_CALENDARS_DIR");

    ::testing::InitGoogleTest(&argc, argv);
#ifdef MIRN_TEST_GUI
    QApplication app(argc, argv);
    mirn::MirnFaces::registerInstalledFaces();
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
