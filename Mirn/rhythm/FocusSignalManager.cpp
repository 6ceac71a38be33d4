/*
 * Counts application use by task category in memory and mirrors the counts in the defaults store
 * as one nested JSON object. The switch governs both copies: while it is off nothing is counted,
 * and starting or turning it off removes the stored map. Each counted use rewrites the whole
 * object, and construction with the switch on reads the same shape back.
 */
#include "rhythm/FocusSignalManager.h"

#include "model/MirnDefaults.h"
#include "model/UserPreferences.h"
#include "platform/Json.h"
#include "platform/Logger.h"

#include <QJsonObject>

namespace mirn {

namespace json = platform::json;

namespace {

const platform::Logger& focusSignalManagerLog()
{
    static const platform::Logger instance(QStringLiteral("App"));
    return instance;
}

}  // namespace

// The preference is only read here; setAutomationEnabled does not write it back.
FocusSignalManager::FocusSignalManager(platform::DefaultsStore& store, QObject* parent)
    : QObject(parent), store_(store), automationEnabled_(UserPreferences::load(store).focusSignalEnabled)
{
    if (automationEnabled_)
        loadMap();
    else
        store_.remove(QString::fromLatin1(kMapKey));
}

FocusSignalManager& FocusSignalManager::shared()
{
    static FocusSignalManager* const instance = new FocusSignalManager(MirnDefaults::store());
    return *instance;
}

void FocusSignalManager::setAutomationEnabled(bool enabled)
{
    const bool changed = enabled != automationEnabled_;
    automationEnabled_ = enabled;
    // Runs even if the switch was already off, so the call always leaves both copies empty.
    if (!enabled) {
        appCategoryMap_.clear();
        store_.remove(QString::fromLatin1(kMapKey));
    }
    // Emitted after the map is settled, so directly connected slots see the final state.
    if (changed)
        Q_EMIT automationEnabledChanged();
}

void FocusSignalManager::recordAppUse(const QString& bundleID, const QString& category)
{
    if (!automationEnabled_)
        return;
    // Missing entries are created at zero, so a first use counts as 1.
    ++appCategoryMap_[category][bundleID];
    QJsonObject categories;
    for (const auto& [name, apps] : appCategoryMap_) {
        QJsonObject counts;
        for (const auto& [app, count] : apps)
            counts.insert(app, count);
        categories.insert(name, counts);
    }
    store_.setData(QString::fromLatin1(kMapKey), json::serialize(categories));
}

void FocusSignalManager::loadMap()
{
    const QString key = QString::fromLatin1(kMapKey);
    const std::optional<QByteArray> data = store_.data(key);
    if (!data)
        return;
    try {
        const json::ObjectReader categories = json::ObjectReader::of(json::parse(*data));
        // Filled separately and moved in only once every count has decoded, so a bad entry cannot
        // leave a half-loaded map.
        AppCategoryMap map;
        for (auto category = categories.object().begin(); category != categories.object().end(); ++category) {
            const json::ObjectReader apps = categories.nested(category.key());
            for (auto app = apps.object().begin(); app != apps.object().end(); ++app)
                map[category.key()][app.key()] = json::toInt(app.value(), apps.pathOf(app.key()));
        }
        appCategoryMap_ = std::move(map);
    } catch (const json::DecodingError& error) {
        // The next counted use writes a fresh map over it.
        focusSignalManagerLog().error("loadMap: undecodable, starting empty key=%{public}s reason=%{public}s", key, error.description());
    }
}

}  // namespace mirn
