#pragma once

#include "support/MainWindowHarness.h"
#include "ui/evening/EveningRitualPanel.h"
#include "ui/evening/EveningSelectionView.h"

#include <QAbstractButton>

namespace mirn::test {

// The evening ritual's steps as a person takes them in the composed main window.

// Opens the ritual from the Schedule tab: the tomorrow float where it shows, else the dusk tick that
// presents it. Null when no ritual opened.
inline EveningSelectionView* openRitualFromSchedule(MainWindowHarness& h)
{
    h.clickTab(QStringLiteral("Schedule"));
    auto* host = h.find<EveningRitualPanel>();
    if (!host)
        return nullptr;
    if (!host->ritualPresented() && host->tomorrowFloat()->isVisible())
        MainWindowHarness::click(*host->tomorrowFloat());
    else if (!h.settleUntil([&] { return h.find<EveningSelectionView>() != nullptr; }))
        h.step(EveningRitualPanel::duskTickSeconds);
    return h.find<EveningSelectionView>();
}

// "the evening →", then "keep the evening open" where the beat offers it. False without the button.
inline bool goToTheEveningAndKeepItOpen(MainWindowHarness& h)
{
    auto* toEvening = h.find<QAbstractButton>(QStringLiteral("ritualToEvening"));
    if (!toEvening)
        return false;
    MainWindowHarness::click(*toEvening);
    h.step(0.5);
    if (auto* keepOpen = h.find<QAbstractButton>(QStringLiteral("ritualKeepOpen")))
        MainWindowHarness::click(*keepOpen);
    h.step(0.5);
    return true;
}

// "Lock in", and the commit and the plan after it let settle. False without the button.
inline bool lockInTomorrow(MainWindowHarness& h)
{
    auto* lockIn = h.find<QAbstractButton>(QStringLiteral("ritualLockIn"));
    if (!lockIn)
        return false;
    MainWindowHarness::click(*lockIn);
    h.step(2.0);
    h.settleUntil([&] { return !h.state->isSettling(); });
    h.step(2.0);
    return true;
}

}  // namespace mirn::test
