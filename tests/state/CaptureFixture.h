#pragma once

#include "ArchHarness.h"

#include "letters/LetterboxStore.h"
#include "platform/Logger.h"
#include "reading/TaskParseResult.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace mirn::test {

// A state object over a real reminders store in a temporary folder with a writable "Work" list, an
// in-memory object store and its own letterbox; Monday 10 March 2025, 10:00 in Berlin.
class CaptureFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        work = h.saveTaskList(QStringLiteral("Work"));
        h.calendarManager->refreshAuthorization();
        h.calendarManager->fetchReminders();
        context = &h.openStore();
        arch.letterbox = &letters;
    }

    // Runs the posted main-thread tasks, then lets `seconds` pass on the clock, then runs them again.
    void settle(double seconds = 0.0)
    {
        QCoreApplication::processEvents();
        if (seconds > 0.0)
            h.clock.advance(seconds);
        QCoreApplication::processEvents();
    }

    // Captures a task of `minutes` and lets the list take it in; gives its identifier.
    QString capture(const QString& title, double minutes = 30)
    {
        TaskParseResult parse;
        parse.cleanTitle = title;
        parse.estimatedDurationRange = {static_cast<int>(minutes), static_cast<int>(minutes)};
        parse.loadConfidence = 0.8;
        EXPECT_TRUE(arch.captureTask(parse));
        const QString id = arch.lastCreatedTaskID.value_or(QString());
        settle(0.5);
        return id;
    }

    ArchHarness h{berlin(2025, 3, 10, 10)};
    MirnArch& arch = *h.arch;
    platform::StoreCalendar work;
    platform::ModelContext* context = nullptr;
    LetterboxStore letters{std::nullopt, h.clock};
    platform::LogCapture log;
};

}  // namespace mirn::test
