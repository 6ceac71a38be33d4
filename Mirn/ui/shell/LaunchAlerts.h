#pragma once

#include "app/LaunchAlerts.h"

#include <memory>

class QMessageBox;

namespace mirn {

// Launch alerts as Qt message boxes, run modally before any window of the program exists.
class MessageBoxLaunchAlerts final : public LaunchAlerts {
public:
    void runModal(const LaunchAlert& alert) override;

    // The message box that shows an alert: icon by style, message, informative text and buttons
    // (the first is the default).
    static std::unique_ptr<QMessageBox> makeMessageBox(const LaunchAlert& alert);
};

}  // namespace mirn
