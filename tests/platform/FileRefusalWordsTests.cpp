// Each cause a file refuses a write for gets words that say what happened: the store's card while the
// program runs, the close's question, and the next launch's note of what was lost.
#include "platform/FileRefusal.h"
#include "platform/HeldChangesFile.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace mirn::platform {
namespace {

TEST(FileRefusalWords, EachCauseIsToldAsWhatHappened)
{
    struct Case {
        int systemError;
        FileRefusal refusal;
        const char* reason;     // the card's and the close question's parentheses
        const char* whenSaved;  // after "saved as soon as"
        const char* lost;       // the next launch's "…couldn't be saved: <lost> when Mirn quit"
    };
    const Case cases[] = {
        {ENOSPC, FileRefusal::noRoom, "the disk is full", "there's room", "the disk was full"},
        {EDQUOT, FileRefusal::noRoom, "the disk is full", "there's room", "the disk was full"},
        {EROFS, FileRefusal::notWritable, "its data file is read-only", "its data file can be written again",
         "its data file was read-only"},
        {EPERM, FileRefusal::notWritable, "its data file is read-only", "its data file can be written again",
         "its data file was read-only"},
        {EACCES, FileRefusal::notWritable, "its data file is read-only", "its data file can be written again",
         "its data file was read-only"},
        {EXDEV, FileRefusal::crossDevice, "its data file couldn't be replaced by its new copy, which was made on another disk",
         "its data file can be written", "its data file couldn't be written"},
        {EIO, FileRefusal::diskError, "the disk failed to write its data file", "the disk takes them",
         "the disk failed to write its data file"},
        {EBADF, FileRefusal::other, "its data file couldn't be written", "its data file can be written",
         "its data file couldn't be written"},
    };
    const QString subject = QStringLiteral("its data file");
    for (const Case& given : cases) {
        SCOPED_TRACE(given.systemError);
        const FileRefusal refusal = fileRefusalOf(given.systemError);
        EXPECT_EQ(refusal, given.refusal);
        EXPECT_EQ(refusalReason(refusal, subject), QString::fromUtf8(given.reason));
        EXPECT_EQ(whenWritableAgain(refusal, subject), QString::fromUtf8(given.whenSaved));
        EXPECT_EQ(HeldChangesFile::lossReason(refusal), QString::fromUtf8(given.lost));
    }
    EXPECT_EQ(refusalReason(FileRefusal::tornReadBack, subject), QStringLiteral("what was set aside in its data file didn't read back whole"));
}

}  // namespace
}  // namespace mirn::platform
