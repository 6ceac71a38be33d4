#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace mirn::platform {

// A short sound played from its start on request, on the thread that made it (the main thread).
// Made by SoundEffectPlayer::make from the sound library, which brings the platform's audio stack
// with it: that library is opened on first use (or by `preload`), never at launch.
class SoundEffectPlayer {
public:
    virtual ~SoundEffectPlayer() = default;
    // From the start; a sound still playing is stopped first rather than layered.
    virtual void play() = 0;
    virtual bool isPlaying() const = 0;

    // A player of `source`, or none (with the reason in `whyNot`): no sound library, or no audio
    // output. `failed` is called, later and once, when the sound turns out unreadable; the player
    // must not be destroyed from within that call.
    static std::unique_ptr<SoundEffectPlayer> make(const QUrl& source, std::function<void()> failed, QString* whyNot);

    // Opens the sound library now, on the calling thread (any): a later `make` then only makes the
    // player. False when it cannot be found or opened.
    static bool preload();
    // The library's file, as found; empty when it is not found.
    static QString libraryPath();
};

// The entry point of the sound library, resolved by name.
using MakeSoundEffectPlayer = SoundEffectPlayer* (*)(const QUrl& source, const std::function<void()>& failed,
                                                     bool* noOutput);
inline constexpr const char* kMakeSoundEffectPlayerSymbol = "mirnMakeSoundEffectPlayer";

}  // namespace mirn::platform
