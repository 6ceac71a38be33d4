#pragma once

#include "forest/ForestPresenter.h"
#include "practices/HabitStore.h"
#include "practices/PracticeStoreFixture.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "ui/shell/LaunchGate.h"
#include "ui/study/ForestVignette.h"

#include <gtest/gtest.h>
#include <memory>

namespace mirn::test {

// The main window composed as the app composes it, over a practices store of the test's own, with
// the way onto the Study tab (or any other) and to its forest band.
class ForestStudyScreen : public ::testing::Test {
protected:
    ForestStudyScreen() : store(practices.open()), h(std::make_unique<MainWindowHarness>()) { h->state->setHabitStore(store.get()); }
    ~ForestStudyScreen() override { ForestPresenter::shared().setOpen(false); }

    void openStudy() { openTab(QStringLiteral("Study")); }
    // Shows the window, waits out the launch splash and clicks the tab on the rail.
    void openTab(const QString& tab)
    {
        h->show();
        h->step(0.5);
        MainWindowHarness::settleUntil([&] {
            h->step(0.25);
            return !h->find<LaunchGate>()->splash();
        });
        h->clickTab(tab);
        MainWindowHarness::settle();
    }
    ForestVignette* vignette() const
    {
        auto* found = h->find<ForestVignette>();
        return found && found->isVisible() ? found : nullptr;
    }

    PracticeStoreFixture practices;
    std::unique_ptr<HabitStore> store;
    std::unique_ptr<MainWindowHarness> h;
};

}  // namespace mirn::test
