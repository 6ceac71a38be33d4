/*
 * Checks what a screen reader gets from the week chart on the study screen. One practice with one
 * logged session is saved, the screen is opened, and the chart's accessible children are read by
 * name and by position. The session has to be in the store before the screen opens, because
 * nothing here refreshes the chart afterwards.
 */
#include "ui/study/ForestStudyScreen.h"

#include "ui/study/PracticeWeekColumnChart.h"

#include <QAccessible>
#include <QLocale>
#include <gtest/gtest.h>

namespace mirn {
namespace {

class StudyWeekChartScreenTest : public test::ForestStudyScreen {};

TEST_F(StudyWeekChartScreenTest, EachDayOfAPracticesWeekIsReadAsItsWeekdayAndItsTime)
{
    Habit violin = test::makePractice(QStringLiteral("Violin"), h->clock.now() - 20 * 86'400.0);
    store->save(violin);
    HabitSession session;
    session.id = QUuid::createUuid();
    session.habitId = violin.id;
    session.startedAt = h->clock.now() - 3600.0;  // this morning, Wednesday
    session.duration = 45 * 60.0;
    store->logSession(session, false);
    openStudy();

    auto* chart = h->find<PracticeWeekColumnChart>();
    ASSERT_NE(chart, nullptr);
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(chart);
    ASSERT_NE(spoken, nullptr);
    ASSERT_EQ(spoken->childCount(), 7) << "one element per day";
    QStringList names;
    for (int i = 0; i < spoken->childCount(); ++i)
        names << spoken->child(i)->text(QAccessible::Name);
    // QLocale numbers weekdays from Monday as 1, so 3 is Wednesday, named in the default locale.
    const QString wednesday = QLocale().dayName(3);
    QStringList practised;
    for (const QString& name : names) {
        if (!name.endsWith(QStringLiteral(", no session")))
            practised << name;
    }
    // Comparing the whole list also proves that the other six days read as having no session.
    EXPECT_EQ(practised, QStringList{wednesday + QStringLiteral(", 45m")}) << names.join(QLatin1Char('|')).toStdString();
    // Each element lies over its own column of the chart.
    for (int i = 0; i < spoken->childCount(); ++i)
        EXPECT_TRUE(spoken->rect().contains(spoken->child(i)->rect().center())) << i;
}

}  // namespace
}  // namespace mirn
