/*
 * Finds and loads a separate sound library at run time and makes players through the factory
 * function it exports. Preloading, asking for the path and making a player all go through
 * openedLibrary, which searches and loads once per process and keeps the outcome, so a failure is
 * remembered and not retried. Making a player then passes on what the factory returns, or gives
 * the reason there is none.
 */
#include "platform/SoundEffectPlayer.h"

#include "platform/Logger.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

#include <mutex>

namespace mirn::platform {

namespace {

const Logger& soundLog()
{
    static const Logger instance(QStringLiteral("Sound"));
    return instance;
}

constexpr const char* kLibraryFile = "mirn_sound.so";

// Opened once for the whole process and never closed: players made from it may live until the end.
struct SoundLibrary {
    std::once_flag opened;
    MakeSoundEffectPlayer make = nullptr;
    QString path;
    QString failure;
};

SoundLibrary& soundLibrary()
{
    // Allocated and never deleted, so no static destructor takes it away while something still
    // uses it at exit.
    static SoundLibrary* const library = new SoundLibrary;
    return *library;
}

QString findLibrary()
{
    // Beside the program, as built and as installed; a test program elsewhere in the build finds it
    // where the build put it.
    QStringList folders;
    // applicationDirPath needs an application object; without one this folder is left out.
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath();
#ifdef MIRN_SOUND_LIBRARY_DIR
    folders << QStringLiteral(MIRN_SOUND_LIBRARY_DIR);
#endif
    for (const QString& folder : folders) {
        const QString candidate = folder + QLatin1Char('/') + QLatin1String(kLibraryFile);
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return {};
}

SoundLibrary& openedLibrary()
{
    SoundLibrary& library = soundLibrary();
    // Threads that arrive while the first is still loading wait here, so they read finished
    // fields.
    std::call_once(library.opened, [&library] {
        library.path = findLibrary();
        if (library.path.isEmpty()) {
            library.failure = QStringLiteral("no sound library beside the program");
            return;
        }
        QLibrary file(library.path);
        // QLibrary's destructor does not unload, so the resolved function stays valid after this
        // local object is gone.
        if (!file.load()) {
            library.failure = file.errorString();
            return;
        }
        library.make = reinterpret_cast<MakeSoundEffectPlayer>(file.resolve(kMakeSoundEffectPlayerSymbol));
        if (!library.make)
            library.failure = file.errorString();
    });
    return library;
}

}  // namespace

bool SoundEffectPlayer::preload()
{
    return openedLibrary().make != nullptr;
}

QString SoundEffectPlayer::libraryPath()
{
    return openedLibrary().path;
}

std::unique_ptr<SoundEffectPlayer> SoundEffectPlayer::make(const QUrl& source, std::function<void()> failed,
                                                           QString* whyNot)
{
    const SoundLibrary& library = openedLibrary();
    if (!library.make) {
        soundLog().error("the sound library could not be opened: %{public}s", library.failure);
        if (whyNot)
            *whyNot = library.failure;
        return nullptr;
    }
    bool noOutput = false;
    std::unique_ptr<SoundEffectPlayer> player(library.make(source, failed, &noOutput));
    // The reason is written only when there is no player; on success the caller's string is left
    // as it was.
    if (!player && whyNot)
        *whyNot = noOutput ? QStringLiteral("no audio output") : QStringLiteral("the player could not be made");
    return player;
}

}  // namespace mirn::platform
