#include "scheduling/IDOrder.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStringList>

#include <map>
#include <utility>
#include <vector>

namespace mirn {
namespace {

// The keyed order stands in for QString's operator< in the pacing and allocator sorts, whose output is
// compared byte for byte across runs: it must answer exactly as the text comparison for every pair.
void expectTextOrder(const QStringList& texts)
{
    std::vector<const QString*> ids;
    for (const QString& text : texts)
        ids.push_back(&text);
    const IDOrder order(ids);
    for (qsizetype a = 0; a < texts.size(); ++a)
        for (qsizetype b = 0; b < texts.size(); ++b)
            ASSERT_EQ(order.before(std::size_t(a), std::size_t(b)), texts[a] < texts[b])
                << qPrintable(texts[a]) << " / " << qPrintable(texts[b]);
}

TEST(IDOrder, AnswersAsTheTextComparisonDoes)
{
    // Shared beginnings of every length (all of one id, none), ids ending inside the keyed units, zero
    // units, repeats, and units from U+D800 on (surrogates and the private area) inside and past the key.
    const QStringList shapes[] = {
        {QStringLiteral("task-10"), QStringLiteral("task-9"), QStringLiteral("task-09"), QStringLiteral("task-"),
         QStringLiteral("task-100000"), QStringLiteral("task-1000"), QStringLiteral("task-10")},
        {QStringLiteral("ab"), QStringLiteral("ab\u0000"), QStringLiteral("ab\u0000c"), QStringLiteral("abc"),
         QStringLiteral("a"), QString(), QStringLiteral("b")},
        {QStringLiteral("x") + QString::fromUcs4(U"\U0001F600"), QStringLiteral("x\uE000"), QStringLiteral("x\uFFFF"),
         QStringLiteral("x\uD7FF"), QStringLiteral("x\uE000a"),
         QStringLiteral("xabcd") + QString::fromUcs4(U"\U0001F600"), QStringLiteral("xabcd\uE000"),
         QStringLiteral("xabc\uE000")},
        {QStringLiteral("same"), QStringLiteral("same"), QStringLiteral("same")},
    };
    for (const QStringList& texts : shapes)
        expectTextOrder(texts);

    QStringList generated;
    QRandomGenerator random(2612);
    for (int i = 0; i < 300; ++i) {
        switch (random.bounded(3)) {
        case 0:
            generated.append(QStringLiteral("fortnight-task-%1").arg(random.bounded(2000)));
            break;
        case 1:
            generated.append(QStringLiteral("fortnight-task-%1").arg(random.bounded(2000), 4, 10, QLatin1Char('0')));
            break;
        default: {
            QString text = QStringLiteral("fortnight-");
            const int length = random.bounded(7);
            for (int k = 0; k < length; ++k)
                text.append(QChar(char16_t(random.bounded(2) ? u'0' + random.bounded(3) : random.bounded(0x10000))));
            generated.append(text);
        }
        }
    }
    expectTextOrder(generated);
}

// The reservation's maps by id are built from one ordering of the ids: they must hold what setting each
// value in turn with operator[] holds, repeated ids included (the last value stands, or all are joined).
TEST(IDOrder, MapsByIDHoldWhatSettingEachInTurnHolds)
{
    QStringList ids;
    QRandomGenerator random(1712);
    for (int i = 0; i < 400; ++i)
        ids.append(QStringLiteral("fortnight-task-%1").arg(random.bounded(150)));
    std::vector<std::pair<const QString*, int>> setInTurn;
    std::map<QString, int> last;
    std::map<QString, int> summed;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        setInTurn.emplace_back(&ids[i], int(i));
        last[ids[i]] = int(i);
        summed[ids[i]] += int(i);
    }
    EXPECT_EQ(mapByID(setInTurn), last);
    EXPECT_EQ(mapByID(setInTurn, [](int earlier, int later) { return earlier + later; }), summed);
    EXPECT_TRUE(mapByID(std::vector<std::pair<const QString*, int>>{}).empty());
}

}  // namespace
}  // namespace mirn
