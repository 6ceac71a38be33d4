#pragma once

#include "ui/kit/AppTab.h"

class QWidget;

namespace mirn {

struct ShellContext;

// The screen each tab shows, built over the shell's shared objects; null for a tab whose screen does not
// exist yet (the content view then shows the tab's name on its paper).
QWidget* makeTabScreen(const ShellContext& context, AppTab tab, QWidget* parent);

}  // namespace mirn
