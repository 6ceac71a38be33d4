// A title of a hundred thousand characters (a pasted page, a hostile calendar) as the up-next block:
// the 72-point title keeps to three lines ending in an ellipsis instead of being cut off mid-line,
// and the Start button and the Later today row stay on the screen.
#include "NowHarness.h"

#include "ui/now/NowButtons.h"
#include "ui/now/UpNextFace.h"
#include "ui/now/UpcomingBlockCard.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::NowHarness;

QString nowHostileTitle(QChar letter)
{
    QString title;
    while (title.size() < 100 * 1024)
        title += QString(6, letter) + QLatin1Char(' ');
    return title;
}

QRect nowHostileBox(const QWidget& widget, const NowView& now)
{
    return {widget.mapTo(&now, QPoint(0, 0)), widget.size()};
}

TEST(NowHostileTitle, AHundredKilobyteTitleKeepsToThreeLinesAndLeavesStartInReach)
{
    NowHarness h;
    const QString first = h.addTask(QStringLiteral("First"));
    const QString second = h.addTask(QStringLiteral("Second"));
    NowView* now = h.open({1000, 700});
    h.plan({NowHarness::block(first, h.at(10, 30), 45 * 60, nowHostileTitle(QLatin1Char('a'))),
            NowHarness::block(second, h.at(12), 30 * 60, nowHostileTitle(QLatin1Char('b')))});
    auto* upNext = qobject_cast<UpNextFace*>(now->face());
    ASSERT_NE(upNext, nullptr);
    const QRect screen = now->rect();
    EXPECT_TRUE(screen.contains(nowHostileBox(*upNext->startButton(), *now))) << "Start stays in reach";
    const QFontMetrics title(upNext->titleLabel()->font());
    EXPECT_LE(upNext->titleLabel()->height(), 3 * title.lineSpacing() + title.height()) << "three lines at most";
    EXPECT_TRUE(upNext->titleLabel()->text().endsWith(QChar(0x2026)));
    for (UpcomingBlockCard* card : upNext->findChildren<UpcomingBlockCard*>())
        EXPECT_TRUE(screen.contains(nowHostileBox(*card, *now)));
}

}  // namespace
}  // namespace mirn
