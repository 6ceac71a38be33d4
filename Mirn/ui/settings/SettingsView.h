#pragma once

#include "app/AppearanceMode.h"
#include "model/FoundationModelStatus.h"
#include "ui/settings/SettingsPageKit.h"
#include "ui/settings/SettingsServices.h"

#include <QAbstractButton>
#include <QWidget>
#include <optional>
#include <vector>

class QScrollArea;

namespace mirn {

// System, Light and Dark: the chosen one has a gold dot; a click stores the mode and applies it at once.
class AppearanceModeControl final : public QWidget {
    Q_OBJECT
public:
    AppearanceModeControl(AppearanceMode mode, platform::DefaultsStore& defaults, QWidget* parent = nullptr);
    AppearanceMode mode() const { return mode_; }
    QAbstractButton* option(AppearanceMode mode) const;
    void choose(AppearanceMode mode);

private:
    AppearanceMode mode_;
    platform::DefaultsStore& defaults_;
    std::vector<QAbstractButton*> options_;
};

// The Settings tab: the header over a scrolling root page of three sections, whose panes open in
// place one at a time. Every page reads the stored preferences when it opens and stores each change
// at once. Leaving the tab discards the screen, so each visit starts afresh.
class SettingsView final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(SettingsServices services, QWidget* parent = nullptr);

    std::optional<SettingsPane> expandedPane() const { return expandedPane_; }
    // Opens the pane (closing the open one), or closes it when it is the open one.
    void togglePane(SettingsPane pane);
    SettingsExpandableRow* paneRow(SettingsPane pane) const;
    AppearanceModeControl* appearanceControl() const { return appearance_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // What each page is given when it opens; a page keeps the services it was made with.
    SettingsServices& services() { return services_; }

    // The status word and sentence of the on-device intelligence.
    static std::pair<QString, QString> intelligenceStatus(const FoundationModelStatus& status);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makePage(SettingsPane pane, QWidget* parent);

    SettingsServices services_;
    std::optional<SettingsPane> expandedPane_;
    std::vector<SettingsExpandableRow*> rows_;
    AppearanceModeControl* appearance_ = nullptr;
    QScrollArea* scroll_ = nullptr;
};

}  // namespace mirn
