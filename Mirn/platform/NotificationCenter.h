#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace mirn::platform {

struct Notification {
    QString name;
    const QObject* sender = nullptr;
    QVariantMap userInfo;
};

// In-process notifications by name ("mirn.preferences.didChange", "mirn.openSettings", ...).
// Delivery is synchronous on the posting thread, in the order observers were added. Observers may be
// added and removed from any thread and from inside a handler: an observer removed during a post is
// not called after its removal, one added during a post first hears the next post.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const Notification&)>;
    using ObserverId = quint64;

    explicit NotificationCenter(QObject* parent = nullptr);
    // The process-wide center.
    static NotificationCenter& defaultCenter();

    void post(const QString& name, const QObject* sender = nullptr, const QVariantMap& userInfo = {});

    // Observes one name (or every name when `name` is empty), optionally only from `sender`.
    // The observation ends with removeObserver or when `context` is destroyed (a null context:
    // only removeObserver ends it). Removing an unknown or removed id does nothing.
    ObserverId addObserver(const QString& name, QObject* context, Handler handler, const QObject* sender = nullptr);
    void removeObserver(ObserverId id);

Q_SIGNALS:
    // After the observers of each post.
    void posted(const mirn::platform::Notification& notification);

private:
    struct Observer {
        QString name;
        QPointer<QObject> context;
        bool hasContext = false;
        const QObject* sender = nullptr;
        std::shared_ptr<const Handler> handler;
        QMetaObject::Connection contextConnection;
    };
    mutable std::mutex mutex_;
    ObserverId nextId_ = 1;
    std::map<ObserverId, Observer> observers_;
};

}  // namespace mirn::platform
