#include "ui/kit/BowlTone.h"

#include "platform/Logger.h"
#include "platform/SoundEffectPlayer.h"

#include <QFile>

namespace mirn {

namespace {

const platform::Logger& bowlToneLog()
{
    static const platform::Logger instance(QStringLiteral("BowlTone"));
    return instance;
}

QString localPath(const QUrl& source)
{
    if (source.scheme() == QLatin1String("qrc"))
        return QLatin1Char(':') + source.path();
    return source.toLocalFile();
}

}  // namespace

QUrl BowlTone::defaultSource()
{
    return QUrl(QStringLiteral("qrc:/sounds/task_complete.wav"));
}

BowlTone& BowlTone::shared()
{
    // Lives until the process ends; loading is tried once.
    static BowlTone* const instance = new BowlTone(defaultSource());
    return *instance;
}

BowlTone::BowlTone(const QUrl& source, QObject* parent) : QObject(parent)
{
    if (!QFile::exists(localPath(source))) {
        bowlToneLog().info("no completion tone at %{public}s; completions stay silent", source.toString());
        return;
    }
    QString whyNot;
    player_ = platform::SoundEffectPlayer::make(source, [this] {
        bowlToneLog().error("the completion tone could not be read; completions stay silent");
        // Told from within the player's own signal: it goes once that has returned.
        QMetaObject::invokeMethod(this, [this] { player_.reset(); }, Qt::QueuedConnection);
    }, &whyNot);
    if (!player_)
        bowlToneLog().info("%{public}s; completions stay silent", whyNot);
}

BowlTone::~BowlTone() = default;

bool BowlTone::isPlaying() const
{
    return player_ && player_->isPlaying();
}

void BowlTone::play()
{
    // Again from the start, never a second tone over the first (the player's own rule).
    if (player_)
        player_->play();
}

}  // namespace mirn
