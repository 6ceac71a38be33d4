// The sound library: Qt Multimedia and the audio stack beneath it, loaded by the program when a sound
// is first played rather than with the program itself.
#include "platform/SoundEffectPlayer.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QObject>
#include <QSoundEffect>

namespace {

// Plays one source on one output device and reports a loading or playback error through the
// callback at most once, however often the status returns to Error.
class QtSoundEffectPlayer final : public mirn::platform::SoundEffectPlayer {
public:
    QtSoundEffectPlayer(const QAudioDevice& output, const QUrl& source, std::function<void()> failed)
        : effect_(output)
    {
        effect_.setSource(source);
        // The effect is both sender and context, so the connection ends together with the member
        // that the lambda reads.
        QObject::connect(&effect_, &QSoundEffect::statusChanged, &effect_, [this, failed = std::move(failed)] {
            if (effect_.status() == QSoundEffect::Error && failed && !told_) {
                told_ = true;
                failed();
            }
        });
    }

    void play() override
    {
        // Stopping first makes a sound that is still running start again from its beginning.
        if (effect_.isPlaying())
            effect_.stop();
        effect_.play();
    }

    bool isPlaying() const override { return effect_.isPlaying(); }

private:
    QSoundEffect effect_;
    bool told_ = false;
};

}  // namespace

// C linkage keeps the symbol name plain, so it can be looked up in the loaded library. noOutput is
// written on both paths and must not be null. The caller owns the returned player.
extern "C" Q_DECL_EXPORT mirn::platform::SoundEffectPlayer* mirnMakeSoundEffectPlayer(const QUrl& source,
                                                                                       const std::function<void()>& failed,
                                                                                       bool* noOutput)
{
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    *noOutput = output.isNull();
    if (output.isNull())
        return nullptr;
    return new QtSoundEffectPlayer(output, source, failed);
}
