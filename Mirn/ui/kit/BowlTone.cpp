#include "ui/kit/BowlTone.h"

#include "platform/Logger.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QSoundEffect>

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
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull()) {
        bowlToneLog().info("no audio output; completions stay silent");
        return;
    }
    player_ = new QSoundEffect(output, this);
    player_->setSource(source);
    connect(player_, &QSoundEffect::statusChanged, this, [this] {
        if (player_ && player_->status() == QSoundEffect::Error) {
            bowlToneLog().error("the completion tone could not be read; completions stay silent");
            player_->deleteLater();
            player_ = nullptr;
        }
    });
}

BowlTone::~BowlTone() = default;

bool BowlTone::isPlaying() const
{
    return player_ && player_->isPlaying();
}

void BowlTone::play()
{
    if (!player_)
        return;
    // Again from the start, never a second tone over the first.
    if (player_->isPlaying())
        player_->stop();
    player_->play();
}

}  // namespace mirn
