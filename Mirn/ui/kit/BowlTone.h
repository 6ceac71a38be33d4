#pragma once

#include <QObject>
#include <QUrl>

#include <memory>

namespace mirn::platform {
class SoundEffectPlayer;
}

namespace mirn {

// The short bowl-like tone played at the moment something is completed. One shared player loads the
// sound once and plays it from its start on request; a second completion while it still sounds starts
// it again rather than layering a second tone. Without an audio output, or when the sound cannot be
// read, every play is silent and nothing is reported beyond one log line. The player comes from the
// sound library, opened when the first tone is made (see platform::SoundEffectPlayer). Main thread only.
class BowlTone final : public QObject {
    Q_OBJECT
public:
    // The tone the program ships ("task_complete", a WAV made by Mirn/resources/make_bowl_tone.py).
    static QUrl defaultSource();
    static BowlTone& shared();

    explicit BowlTone(const QUrl& source, QObject* parent = nullptr);
    ~BowlTone() override;

    // Plays the tone from its start.
    void play();
    // Whether a sound was loaded and an output exists to play it on.
    bool isLoaded() const { return player_ != nullptr; }
    bool isPlaying() const;

private:
    std::unique_ptr<platform::SoundEffectPlayer> player_;
};

}  // namespace mirn
