#include "NowHarness.h"

#include "state/ReminderListColouring.h"
#include "ui/kit/MirnListColors.h"
#include "ui/now/UpNextFace.h"
#include "ui/now/UpcomingBlockCard.h"
#include "ui/tasks/TasksListVisibility.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::NowHarness;

// Each later-today card's dot against the colour the Tasks page gives its list over the lists as they
// are now; the card's task's list by its title.
void expectCardsInTheirListsColours(NowHarness& h, NowView& now, const std::map<QString, QString>& listOfTitle)
{
    const std::map<QString, Tone> tones =
        TasksListVisibility::listTones(h.calendarManager->userLists(), h.preferences->preferences().listColorOverrides);
    auto* upNext = qobject_cast<UpNextFace*>(now.face());
    ASSERT_NE(upNext, nullptr);
    const auto cards = upNext->laterTodayRow()->findChildren<UpcomingBlockCard*>();
    ASSERT_FALSE(cards.isEmpty());
    for (const UpcomingBlockCard* card : cards) {
        const auto list = listOfTitle.find(card->title());
        ASSERT_NE(list, listOfTitle.end()) << card->title().toStdString();
        const auto tone = tones.find(list->second);
        ASSERT_NE(tone, tones.end());
        EXPECT_EQ(card->dotColour().rgba(), tone->second.resolve(false).rgba()) << card->title().toStdString();
    }
}

TEST(NowListColoursScreen, CardsKeepTheirListsColoursAsListsChangeAndTheColoursAreWorkedOutOncePerChange)
{
    NowHarness h;
    // Folders synced from one account, their colours close together: most are moved to a swatch.
    std::vector<platform::StoreCalendar> lists;
    for (int i = 0; i < 40; ++i)
        lists.push_back(h.addList(QStringLiteral("Folder %1").arg(i), platform::CalendarColor{0.3 + 0.002 * i, 0.5, 0.8, 1.0}));
    std::map<QString, QString> listOfTitle;
    std::vector<ScheduledBlockRef> blocks;
    for (int i = 0; i < 4; ++i) {
        const QString title = QStringLiteral("Task of folder %1").arg(i * 9 + 1);
        const platform::StoreCalendar& list = lists[static_cast<std::size_t>(i * 9 + 1)];
        const QString id = h.addTask(list, title, h.at(17), true);
        listOfTitle[title] = list.calendarIdentifier;
        blocks.push_back(NowHarness::block(id, h.at(11 + i), 30 * 60));
    }
    h.state->fetchUnifiedTasks();
    NowView* now = h.open({1400, 700});
    ASSERT_NE(now, nullptr);
    h.plan(blocks);
    expectCardsInTheirListsColours(h, *now, listOfTitle);

    // The plan republished again and again: the lists have not changed, so their colours are not worked out again.
    const quint64 before = ReminderListColouring::workings();
    for (int round = 0; round < 5; ++round) {
        std::vector<ScheduledBlockRef> again;
        for (const ScheduledBlockRef& block : blocks)
            again.push_back(NowHarness::block(block->taskID(), block->scheduledTime(), block->duration()));
        h.plan(again);
    }
    EXPECT_LE(ReminderListColouring::workings(), before + 1);

    // A shown list recoloured in its folder to a colour of its own, while the plan stands as it was: its
    // cards take the new colour with no new plan to carry it.
    const QString shownID = lists[28].calendarIdentifier;
    const Tone wasShown = TasksListVisibility::listTones(h.calendarManager->userLists(), {}).at(shownID);
    platform::StoreCalendar ownColour = lists[28];
    ownColour.color = platform::CalendarColor{0.95, 0.1, 0.95, 1.0};
    h.store->saveCalendar(ownColour);
    h.calendarManager->refreshUserLists();
    h.pass(0);
    // Far from every swatch and every other list, the folder's own colour is the one it keeps.
    ASSERT_TRUE(MirnListColors::nearbySwatches(TasksListVisibility::remindersTone(ownColour).resolve(false), false).empty());
    ASSERT_NE(TasksListVisibility::listTones(h.calendarManager->userLists(), {}).at(shownID), wasShown);
    expectCardsInTheirListsColours(h, *now, listOfTitle);

    // A shown list recoloured in its folder (to the colour of another list, so that one of the two moves).
    platform::StoreCalendar recoloured = lists[10];
    recoloured.color = lists[19].color;
    h.store->saveCalendar(recoloured);
    h.calendarManager->refreshUserLists();
    h.plan(blocks);
    expectCardsInTheirListsColours(h, *now, listOfTitle);

    // A list added whose own colour is that of a shown list.
    h.addList(QStringLiteral("Added folder"), *lists[1].color);
    h.calendarManager->refreshUserLists();
    h.plan(blocks);
    expectCardsInTheirListsColours(h, *now, listOfTitle);

    // A list the person gives a swatch of their own.
    h.preferences->setListSwatch(MirnListSwatch::rose, lists[28].calendarIdentifier);
    h.plan(blocks);
    expectCardsInTheirListsColours(h, *now, listOfTitle);
}

}  // namespace
}  // namespace mirn
