#include "platform/HeapSettings.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/resource.h>

// jemalloc's control call, present only in a build linked with it (a sanitizer build is not).
extern "C" int mallctl(const char* name, void* oldp, std::size_t* oldlenp, void* newp, std::size_t newlen)
    __attribute__((weak));

namespace {

std::uint64_t readCounter(const char* name)
{
    std::uint64_t value = 0;
    std::size_t length = sizeof value;
    EXPECT_EQ(mallctl(name, &value, &length, nullptr, 0), 0) << name;
    return value;
}

std::size_t dirtyPagesOfAllArenas()
{
    std::uint64_t epoch = 1;
    std::size_t length = sizeof epoch;
    EXPECT_EQ(mallctl("epoch", &epoch, &length, &epoch, length), 0);
    std::size_t pages = 0;
    length = sizeof pages;
    EXPECT_EQ(mallctl("stats.arenas.4096.pdirty", &pages, &length, nullptr, 0), 0);
    return pages;
}

long heapSettingsMinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Whether the system hands out huge pages to a process that asks for them.
bool hugePagesOnRequest()
{
    QFile setting(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    if (!setting.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = setting.readAll();
    return text.contains("[always]") || text.contains("[madvise]");
}

}  // namespace

// Large working memory comes in huge pages where the system grants them on request: writing a fresh
// 64 MB block takes a few dozen faults rather than one per 4 KB page (16,384).
TEST(HeapSettingsTest, AFreshLargeBlockFaultsInHugePages)
{
    if (!mallctl)
        GTEST_SKIP() << "built with the C library's allocator";
    if (!hugePagesOnRequest())
        GTEST_SKIP() << "the system gives no huge pages";
    mirn::platform::applyHeapSettings();
    constexpr std::size_t kBytes = 64u * 1024 * 1024;
    auto* block = static_cast<char*>(std::malloc(kBytes));
    ASSERT_NE(block, nullptr);
    const long before = heapSettingsMinorFaults();
    std::memset(block, 1, kBytes);
    const long faults = heapSettingsMinorFaults() - before;
    std::free(block);
    EXPECT_LT(faults, 16384 / 8);
}

// When the build links jemalloc, the process's own malloc must be jemalloc's (a library listed after
// the C library would be loaded and never used), and giving the free heap back must empty its arenas.
TEST(HeapSettingsTest, TheProcessAllocatesFromJemallocAndGivesItsFreePagesBack)
{
    if (!mallctl)
        GTEST_SKIP() << "built with the C library's allocator";
    mirn::platform::applyHeapSettings();

    const std::uint64_t before = readCounter("thread.allocated");
    std::vector<void*> blocks;
    for (int i = 0; i < 256; ++i)
        blocks.push_back(std::malloc(64 * 1024));
    EXPECT_GE(readCounter("thread.allocated") - before, 256u * 64 * 1024);

    for (void* block : blocks)
        std::free(block);
    EXPECT_GT(dirtyPagesOfAllArenas(), 0u);
    mirn::platform::releaseFreeHeap();
    EXPECT_EQ(dirtyPagesOfAllArenas(), 0u);
}
