#pragma once

#include "app/AppearanceMode.h"

#include <QIcon>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace mirn {

// Keeps the application icon in step with the colour scheme: the dark variant while windows are
// dark, the launch icon otherwise. Lives on the main thread.
class IconManager {
public:
    using ImageLookup = std::function<std::optional<QIcon>(const QString& name)>;

    // Looks images up among the program's own (bundleImage); tests pass a catalogue of their own.
    explicit IconManager(ImageLookup lookup = {});

    // The instance of the process; exists from the first call on.
    static IconManager& shared();

    // The image this manager last set; none while the launch icon is in effect.
    const std::optional<QString>& lastAppliedIconName() const { return lastAppliedIconName_; }

    void apply(ColorScheme scheme);

private:
    ImageLookup lookup_;
    std::optional<QString> lastAppliedIconName_;
};

// Watches the colour scheme for a window: applies the current one when created (the window
// appearing), then each change of scheme; palette changes that keep the scheme are ignored.
class IconUpdater : public QObject {
    Q_OBJECT
public:
    explicit IconUpdater(IconManager& manager, QObject* parent = nullptr);
    ~IconUpdater() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    IconManager& manager_;
    ColorScheme scheme_;
};

}  // namespace mirn
