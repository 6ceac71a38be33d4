/*
 * Checks which list the selector row shows and how its menu reports a choice. The shown list is
 * worked out from the options, the selected id and the fallback. Choosing in the menu only sends a
 * signal, and the owner must pass the selection back.
 */
#include "ui/tasks/ListSelectorRow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

using namespace mirn;

namespace {

// The title is the id in capitals, so a test can tell which of the two is on display: "home" gives
// the tooltip "HOME".
ReminderListOption listOption(const char* id, QColor colour)
{
    return {QString::fromLatin1(id), QString::fromLatin1(id).toUpper(), colour, true};
}

}  // namespace

TEST(QuickAddListSelectorTest, ShowsTheChosenListElseTheFallbackElseNothing)
{
    const std::vector<ReminderListOption> options{listOption("work", Qt::red), listOption("home", Qt::blue)};
    const ReminderListOption fallback = options[1];
    struct Case {
        std::optional<QString> selected;
        std::optional<ReminderListOption> fallback;
        std::optional<QString> shown;
    };
    // A selected id counts only while it is among the options. Otherwise the fallback is shown,
    // and without one nothing is.
    const Case cases[] = {
        {QStringLiteral("work"), fallback, QStringLiteral("work")},
        {std::nullopt, fallback, QStringLiteral("home")},
        {QStringLiteral("deleted"), fallback, QStringLiteral("home")},  // a list no longer offered
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<ReminderListOption> shown = ListSelectorRow::shownOption(options, c.selected, c.fallback);
        EXPECT_EQ(shown ? std::optional<QString>(shown->id) : std::nullopt, c.shown) << c.selected.value_or(QStringLiteral("-")).toStdString();
    }
}

TEST(QuickAddListSelectorTest, TheMenuChecksTheShownListAndReportsAChoiceWithoutKeepingIt)
{
    QWidget host;
    auto* row = new ListSelectorRow(false, &host);
    row->setOptions({listOption("work", Qt::red), listOption("home", Qt::blue)});
    row->setFallback(listOption("home", Qt::blue));
    EXPECT_EQ(row->accessibleName(), QStringLiteral("List"));
    EXPECT_EQ(row->toolTip(), QStringLiteral("HOME"));
    std::vector<QString> chosen;
    QObject::connect(row, &ListSelectorRow::listChosen, [&chosen](const QString& id) { chosen.push_back(id); });
    const QList<QAction*> items = row->menu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_FALSE(items[0]->isChecked());
    // Nothing has been selected, so the check mark sits on the fallback.
    EXPECT_TRUE(items[1]->isChecked());
    items[1]->trigger();  // the checked fallback, chosen: it becomes the choice
    EXPECT_EQ(chosen, std::vector<QString>{QStringLiteral("home")});
    EXPECT_FALSE(row->selectedListId());  // the owner decides what is chosen

    // No list at all: the row takes no space.
    host.show();
    // The host is shown first because a child of a hidden window is never visible, and the check
    // below would then pass for any row.
    row->setOptions({});
    row->setFallback(std::nullopt);
    EXPECT_FALSE(row->isVisible());
}
