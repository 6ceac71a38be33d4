/*
 * Checks how the completed and deleted history lists are stored and read back. One test fills both
 * lists, replaces the arch and launches again, so what it finds has passed through the stored
 * form. The other puts bytes straight under the storage key and loads them, which shows how bad
 * input is handled without a launch.
 */
#include "ArchHarness.h"

#include "state/HistoryEntry.h"

#include <gtest/gtest.h>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

HistoryEntry historyListEntry(const QString& title, platform::Date date)
{
    HistoryEntry entry;
    entry.title = title;
    entry.date = date;
    return entry;
}

std::vector<QString> historyTitles(const std::vector<HistoryEntry>& entries)
{
    std::vector<QString> titles;
    for (const HistoryEntry& entry : entries)
        titles.push_back(entry.title);
    return titles;
}

}  // namespace

TEST(HistoryLists, TheNewest500OfEachListComeBackAtTheNextLaunch)
{
    ArchHarness h(berlin(2025, 3, 10, 10));
    std::vector<HistoryEntry> completed;
    // Titles and dates run together: T0 is dated now and each later one a second earlier, so T500
    // is the oldest.
    for (int i = 0; i < 501; ++i)
        completed.push_back(historyListEntry(QStringLiteral("T%1").arg(i), h.clock.now() - i));
    h.arch->setCompletedHistory(completed);
    h.arch->saveCompletedHistory();
    h.arch->setDeletedHistory({historyListEntry(QStringLiteral("Draft"), h.clock.now())});
    h.arch->saveDeletedHistory();
    // The test calls no save after this add, yet expects Newest among the restored entries.
    h.arch->addCompletedHistoryEntry(historyListEntry(QStringLiteral("Newest"), h.clock.now()));
    EXPECT_EQ(h.arch->completedHistory().size(), 502u) << "only the stored list is cut";
    EXPECT_EQ(h.arch->completedHistory().front().title, QStringLiteral("Newest"));
    const QUuid draftID = h.arch->deletedHistory().front().id;

    h.rebuild();
    EXPECT_TRUE(h.arch->completedHistory().empty());
    h.arch->bootstrapLaunch(nullptr);
    const std::vector<QString> titles = historyTitles(h.arch->completedHistory());
    // Of 502 entries 500 return: Newest plus T0 to T498 makes 1 + 499, so T499 and T500, the
    // oldest, are dropped.
    ASSERT_EQ(titles.size(), 500u);
    EXPECT_EQ(titles.front(), QStringLiteral("Newest"));
    EXPECT_EQ(titles[1], QStringLiteral("T0"));
    EXPECT_EQ(titles.back(), QStringLiteral("T498"));
    ASSERT_EQ(h.arch->deletedHistory().size(), 1u);
    EXPECT_EQ(h.arch->deletedHistory().front().id, draftID);
    EXPECT_EQ(h.arch->deletedHistory().front().date, h.clock.now());
}

TEST(HistoryLists, StoredDataThatDoesNotReadLeavesTheListAsItWasUntilTheNextSave)
{
    struct Case {
        const char* name;
        QByteArray stored;
        std::vector<QString> loaded;
    };
    const std::vector<Case> cases = {
        {"not a JSON array", QByteArray(R"({"title":"Essay","date":0})"), {}},
        {"not JSON at all", QByteArray("\x01garbage"), {}},
        // One broken entry does not take the rest of the person's history with it.
        {"an entry without a title", QByteArray(R"([{"title":"Essay","date":0},{"date":5}])"), {QStringLiteral("Essay")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case keeps entries loaded by one from passing as the result of
        // another.
        ArchHarness h(berlin(2025, 3, 10, 10));
        const QString key = QString::fromLatin1(MirnArch::completedHistoryKey);
        h.defaults.setData(key, c.stored);
        h.arch->loadCompletedHistory();
        EXPECT_EQ(historyTitles(h.arch->completedHistory()), c.loaded);
        EXPECT_EQ(h.defaults.data(key), std::optional<QByteArray>(c.stored)) << "loading never rewrites the stored list";
        // Calling front() on an empty vector is undefined, so the date is checked just where an
        // entry is expected.
        if (!c.loaded.empty()) {
            EXPECT_EQ(h.arch->completedHistory().front().date, platform::Date(0)) << "dates count from 2001";
        }
    }
}
