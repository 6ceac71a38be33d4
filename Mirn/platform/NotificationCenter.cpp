/*
 * Delivers named notifications to registered handlers, one after another on the posting thread,
 * and then emits a signal. The mutex guards the observer table and the id counter but is released
 * while a handler runs. An observer tied to a context object is removed when that object is
 * destroyed; one without stays until it is removed by id.
 */
#include "platform/NotificationCenter.h"

#include <vector>

namespace mirn::platform {

NotificationCenter::NotificationCenter(QObject* parent) : QObject(parent) {}

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::post(const QString& name, const QObject* sender, const QVariantMap& userInfo)
{
    const Notification notification{name, sender, userInfo};

    // Handlers may add or remove observers, so walk a snapshot of ids and look each one up again.
    std::vector<ObserverId> ids;
    {
        std::lock_guard lock(mutex_);
        ids.reserve(observers_.size());
        for (const auto& [id, observer] : observers_) {
            // An empty name or a null sender in the observer matches everything.
            if ((observer.name.isEmpty() || observer.name == name) && (!observer.sender || observer.sender == sender))
                ids.push_back(id);
        }
    }
    // Observers added from here on miss this notification, and those removed before their turn are
    // skipped.
    for (const ObserverId id : ids) {
        std::shared_ptr<const Handler> handler;
        {
            std::lock_guard lock(mutex_);
            const auto it = observers_.find(id);
            // A null context alone could also mean that none was given, so hasContext tells the
            // two apart.
            if (it == observers_.end() || (it->second.hasContext && it->second.context.isNull()))
                continue;
            // Sharing ownership keeps the handler alive through the call even if it removes its
            // own observer.
            handler = it->second.handler;
        }
        (*handler)(notification);
    }
    Q_EMIT posted(notification);
}

NotificationCenter::ObserverId NotificationCenter::addObserver(const QString& name, QObject* context, Handler handler,
                                                                const QObject* sender)
{
    std::lock_guard lock(mutex_);
    const ObserverId id = nextId_++;
    Observer observer;
    observer.name = name;
    observer.context = context;
    observer.hasContext = context != nullptr;
    observer.sender = sender;
    observer.handler = std::make_shared<const Handler>(std::move(handler));
    if (context) {
        // Direct, so the observation ends on whichever thread destroys the context.
        observer.contextConnection = connect(context, &QObject::destroyed, this, [this, id] { removeObserver(id); },
                                             Qt::DirectConnection);
    }
    observers_.emplace(id, std::move(observer));
    return id;
}

// An unknown id does nothing, so explicit removal and the context's destruction may both ask. A
// handler that post has already picked up may still run afterwards.
void NotificationCenter::removeObserver(ObserverId id)
{
    QMetaObject::Connection connection;
    {
        std::lock_guard lock(mutex_);
        const auto it = observers_.find(id);
        if (it == observers_.end())
            return;
        // Copied out first, since erasing destroys the observer that holds it.
        connection = it->second.contextConnection;
        observers_.erase(it);
    }
    // Outside our lock: Qt takes its own locks to disconnect.
    disconnect(connection);
}

}  // namespace mirn::platform
