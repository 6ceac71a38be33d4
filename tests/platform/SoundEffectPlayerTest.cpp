#include "platform/SoundEffectPlayer.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace mirn::platform {
namespace {

// The program does not link the audio stack: a sound library that is not found or does not open
// leaves every completion silent, so the library must be there and open from a worker thread (where
// the program opens it after launch) as well as on first use.
TEST(SoundEffectPlayerTest, TheSoundLibraryOpensFromAWorkerAndMakesAPlayerOrNamesTheMissingOutput)
{
    EXPECT_TRUE(QtConcurrent::run([] { return SoundEffectPlayer::preload(); }).result());
    EXPECT_TRUE(QFileInfo(SoundEffectPlayer::libraryPath()).isFile());

    QString whyNot;
    const std::unique_ptr<SoundEffectPlayer> player =
        SoundEffectPlayer::make(QUrl(QStringLiteral("qrc:/sounds/none.wav")), {}, &whyNot);
    // A machine without sound has no output; any other reason is a fault of the library.
    if (!player) {
        EXPECT_EQ(whyNot, QStringLiteral("no audio output"));
    }
}

}  // namespace
}  // namespace mirn::platform
