// A reminder write the task lists' folder refuses for good is told as that, not as a moment's trouble.
#include "state/MirnArch.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace mirn {
namespace {

using platform::EventStoreError;

// Tests only the choice of words, through a static function, so no store or harness is needed. The
// error code and the system's errno together decide the text.
TEST(ReminderWriteFailureWords, ARefusalForGoodNamesItsCauseAndAPassingOneAsksToTryAgain)
{
    const QString readOnly =
        QStringLiteral("Couldn't sync that change: the folder of that list is read-only. It's still here as it was.");
    struct Case {
        const char* name;
        EventStoreError error;
        QString told;
    };
    // A failed write is told apart by its errno: EROFS and EACCES both give the read-only text and
    // ENOSPC gives the full-disk text, while EIO falls back to the general message. A read-only
    // list is recognised by its code alone, without an errno. A conflict also gets the general
    // message, since trying again may work.
    const Case cases[] = {
        {"a read-only folder", EventStoreError(EventStoreError::Code::writeFailed, QStringLiteral("could not write"), EROFS), readOnly},
        {"no permission", EventStoreError(EventStoreError::Code::writeFailed, QStringLiteral("could not write"), EACCES), readOnly},
        {"a list that cannot be changed", EventStoreError(EventStoreError::Code::calendarReadOnly, QStringLiteral("read-only")), readOnly},
        {"a full disk", EventStoreError(EventStoreError::Code::writeFailed, QStringLiteral("could not write"), ENOSPC),
         QStringLiteral("Couldn't sync that change: the disk is full. It's still here as it was.")},
        {"changed elsewhere meanwhile", EventStoreError(EventStoreError::Code::conflict, QStringLiteral("changed")),
         QString::fromLatin1(MirnArch::kWriteFailureMessage)},
        {"a failing disk", EventStoreError(EventStoreError::Code::writeFailed, QStringLiteral("could not write"), EIO),
         QString::fromLatin1(MirnArch::kWriteFailureMessage)},
    };
    for (const Case& given : cases) {
        SCOPED_TRACE(given.name);
        EXPECT_EQ(MirnArch::reminderWriteFailureMessage(given.error), given.told);
    }
}

}  // namespace
}  // namespace mirn
