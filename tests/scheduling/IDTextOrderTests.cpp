#include "scheduling/WindowComposer.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>

namespace mirn {
namespace {

// The id order must be exactly QString's own: the window's id lists and every map keyed by them are
// written in it, and a plan compared across runs would change with any other order.
TEST(IDTextOrder, SortsExactlyAsQStringDoes)
{
    const QStringList tricky = {
        QString(),        QStringLiteral(""),          QStringLiteral("a"),       QStringLiteral("ab"),
        QStringLiteral("abc"), QStringLiteral("ab"),   QStringLiteral("b"),       QStringLiteral("B"),
        QStringLiteral("task-10"), QStringLiteral("task-9"), QStringLiteral("task-09"), QStringLiteral("task-"),
        QString(QChar(0xE000)), QString::fromUcs4(U"\U0001F600"), QString(QChar(0xFFFF)), QStringLiteral("\u00e9t\u00e9"),
        QStringLiteral("ETE"), QStringLiteral("a\u0000b"), QStringLiteral("a"),
    };

    QStringList generated;
    QRandomGenerator generator(2026);
    auto* random = &generator;
    // Long shared beginnings, numbers of mixed widths, repeats and a few random texts: the shapes ids take.
    for (int i = 0; i < 3000; ++i) {
        switch (random->bounded(4)) {
        case 0: generated.append(QStringLiteral("large-task-%1").arg(random->bounded(5000), 5, 10, QLatin1Char('0'))); break;
        case 1: generated.append(QStringLiteral("task-%1").arg(random->bounded(5000))); break;
        case 2: generated.append(QStringLiteral("%1-4F2A-9C1E").arg(random->bounded(100))); break;
        default: {
            QString text;
            const int length = random->bounded(6);
            for (int k = 0; k < length; ++k)
                text.append(QChar(char16_t(random->bounded(2) ? u'a' + random->bounded(3) : random->bounded(0xFFFF))));
            generated.append(text);
        }
        }
    }

    for (const QStringList& input : {tricky, generated, generated + tricky}) {
        QStringList expected = input;
        std::sort(expected.begin(), expected.end());
        QStringList sorted = input;
        IDTextOrder::sort(sorted);
        ASSERT_EQ(sorted, expected);

        std::vector<QStringView> views(input.begin(), input.end());
        const std::vector<std::uint32_t> order = IDTextOrder::sortedPositions(views);
        ASSERT_EQ(order.size(), std::size_t(input.size()));
        std::vector<bool> seen(order.size(), false);
        for (std::size_t k = 0; k < order.size(); ++k) {
            ASSERT_LT(order[k], order.size());
            ASSERT_FALSE(seen[order[k]]) << "position listed twice";
            seen[order[k]] = true;
            ASSERT_EQ(input[qsizetype(order[k])], expected[qsizetype(k)]);
        }
    }
}

}  // namespace
}  // namespace mirn
