#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <map>

namespace mirn::platform {

struct Notification {
    QString name;
    const QObject* sender = nullptr;
    QVariantMap userInfo;
};

// In-process notifications by name ("mirn.preferences.didChange", "com.mirn.calendarDidChange", ...).
// Delivery is synchronous on the posting thread, in the order observers were added.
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
    // The observation ends with removeObserver or when `context` is destroyed.
    ObserverId addObserver(const QString& name, QObject* context, Handler handler, const QObject* sender = nullptr);
    void removeObserver(ObserverId id);

Q_SIGNALS:
    void posted(const mirn::platform::Notification& notification);

private:
    struct Observer {
        QString name;
        QPointer<QObject> context;
        bool hasContext = false;
        const QObject* sender = nullptr;
        Handler handler;
    };
    ObserverId nextId_ = 1;
    std::map<ObserverId, Observer> observers_;
};

}  // namespace mirn::platform
