/*
 * Checks the completion sound at two levels. The first test parses the WAV resource by hand and
 * measures its format, length and loudness; the other two drive BowlTone itself, once with a
 * source that does not exist and once with its default source. Only the last one needs an audio
 * output, so it is skipped on machines without one.
 */
#include "platform/SoundEffectPlayer.h"
#include "ui/kit/BowlTone.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace mirn {
namespace {

TEST(BowlToneTest, TheShippedToneIsAShortFadingWave)
{
    QFile file(QStringLiteral(":/sounds/task_complete.wav"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    // Stops the test early: u16 and u32 read through a raw pointer without a bounds check, and the
    // highest offset they use ends at byte 43.
    ASSERT_GT(data.size(), 44);
    EXPECT_EQ(data.left(4), QByteArray("RIFF"));
    EXPECT_EQ(data.mid(8, 4), QByteArray("WAVE"));
    const auto u16 = [&data](int at) { return qFromLittleEndian<quint16>(data.constData() + at); };
    const auto u32 = [&data](int at) { return qFromLittleEndian<quint32>(data.constData() + at); };
    EXPECT_EQ(u16(20), 1);  // PCM
    EXPECT_EQ(u16(22), 1);  // mono
    const quint32 rate = u32(24);
    EXPECT_EQ(u16(34), 16);
    // Samples are read from byte 44 on, which holds only when the data chunk directly follows a
    // 16-byte format chunk.
    ASSERT_EQ(data.mid(36, 4), QByteArray("data"));
    // Mono at 16 bits takes two bytes a sample: 88200 bytes are 44100 samples, one second at 44100
    // Hz.
    const int samples = static_cast<int>(u32(40) / 2);
    const double seconds = double(samples) / rate;
    EXPECT_GT(seconds, 0.5);
    EXPECT_LT(seconds, 3.0);
    // Loud near the strike, silent at the very end (no click when it stops).
    const auto peak = [&](int from, int to) {
        int most = 0;
        for (int i = from; i < to; ++i)
            most = std::max(most, std::abs(static_cast<int>(qFromLittleEndian<qint16>(data.constData() + 44 + 2 * i))));
        return most;
    };
    // A tenth of a second from the start; 8000 is about a quarter of the 16-bit full scale of
    // 32767.
    EXPECT_GT(peak(0, static_cast<int>(rate / 10)), 8000);
    EXPECT_LT(peak(samples - 20, samples), 200);
}

TEST(BowlToneTest, AMissingSoundPlaysNothingAndFailsNothing)
{
    BowlTone tone(QUrl(QStringLiteral("qrc:/sounds/no_such_tone.wav")));
    EXPECT_FALSE(tone.isLoaded());
    tone.play();
    tone.play();
    EXPECT_FALSE(tone.isPlaying());
}

TEST(BowlToneTest, ASecondPlayRestartsTheTone)
{
    QString whyNot;
    // Only this one reason skips the test. Any other failure to make the player goes on to the
    // assertions below.
    if (!platform::SoundEffectPlayer::make(BowlTone::defaultSource(), {}, &whyNot) && whyNot == QLatin1String("no audio output"))
        GTEST_SKIP() << "no audio output on this machine: the tone is skipped, as it is for the person";
    BowlTone tone(BowlTone::defaultSource());
    ASSERT_TRUE(tone.isLoaded());
    tone.play();
    QElapsedTimer waited;
    waited.start();
    // Playback may start only once events are handled, so the loop pumps them, for 3 seconds at
    // most.
    while (!tone.isPlaying() && waited.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(tone.isPlaying());
    tone.play();
    EXPECT_TRUE(tone.isPlaying());
}

}  // namespace
}  // namespace mirn
