#pragma once

#include "platform/DefaultsStore.h"

#include <QObject>
#include <QString>
#include <map>

namespace mirn {

// The switch of the foreground-application focus signal, and what it has learned: per task category,
// how often each application was in front when a task of that category was finished. Turning the
// switch off forgets everything learned.
class FocusSignalManager final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kMapKey = "focusSignalAppCategoryMap";

    using AppCategoryMap = std::map<QString, std::map<QString, qint64>>;  // category → bundle id → count

    // The switch starts as the stored preference; the learned map is loaded when it is on and
    // removed from the store when it is off.
    explicit FocusSignalManager(platform::DefaultsStore& store, QObject* parent = nullptr);

    // The one manager of the process, over the process's defaults store.
    static FocusSignalManager& shared();

    bool automationEnabled() const { return automationEnabled_; }
    // Off also empties the learned map and removes it from the store.
    void setAutomationEnabled(bool enabled);

    const AppCategoryMap& appCategoryMap() const { return appCategoryMap_; }
    // One use of the application for a task of the category ("general" without one), kept at once;
    // nothing while the switch is off.
    void recordAppUse(const QString& bundleID, const QString& category);

Q_SIGNALS:
    void automationEnabledChanged();

private:
    void loadMap();

    platform::DefaultsStore& store_;
    bool automationEnabled_ = false;
    AppCategoryMap appCategoryMap_;
};

}  // namespace mirn
