/*
 * Saves the model context and keeps retrying after a failure while the changes stay in memory. A
 * failed save raises a held flag and arms a single timer, whose retry goes through the same save;
 * the first success clears the flag, the timer and the grown delay. At close one last save is
 * tried, and the worst result among the records and the other registered sources is reported.
 */
#include "state/MirnArch.h"

#include "platform/ModelContainer.h"
#include "platform/ModelContext.h"
#include "platform/StoreError.h"

#include <QPointer>

#include <algorithm>

namespace mirn {

bool MirnArch::saveRecords()
{
    platform::ModelContext* context = modelContext();
    if (!context)
        return false;
    try {
        context->save();
    } catch (const platform::StoreError& error) {
        tasksLogger().error("records: a save failed, its changes are kept in memory: %{public}s", error.description());
        recordWriteRefusal_ = recordWriteRefusal(error);
        // Told once, and again when what held them aside for the next launch stops taking them.
        const bool keptPastSession = context->container().unsavedChangesHeldAside();
        // If saves fail as kept, kept, lost, lost, the toast appears at the first and the third.
        if (!recordWritesHeld_ || (!keptPastSession && !recordWritesToldLost_)) {
            recordWritesHeld_ = true;
            recordWritesToldLost_ = !keptPastSession;
            const char* message = keptPastSession ? kPreferencesNotSavedMessage : kChangesLostAtQuitMessage;
            showUnsavedChangesToast(QString::fromLatin1(message).arg(recordWriteRefusal_.reason, recordWriteRefusal_.whenSaved));
        }
        armRecordWriteRetry();
        return false;
    }
    if (recordWritesHeld_) {
        recordWritesHeld_ = false;
        recordWritesToldLost_ = false;
        // A save asked for elsewhere can succeed while a retry still waits; that retry is no
        // longer needed.
        if (recordWriteRetry_)
            clock().cancel(*recordWriteRetry_);
        recordWriteRetry_.reset();
        recordWriteRetryDelay_ = 0.0;
        tasksLogger().notice("records: caught up, the changes held in memory are written");
        showWriteFailureToast(QString::fromLatin1(kPreferencesSavedAgainMessage), true);
    }
    return true;
}

bool MirnArch::saveHeldRecords()
{
    // With nothing held this is true without a save, so changes not yet tried stay unsaved here.
    return !recordWritesHeld_ || saveRecords();
}

void MirnArch::catchUpHeldRecords()
{
    if (modelContext() && modelContext()->hasChanges())
        saveRecords();
}

UnsavedChanges MirnArch::recordWriteRefusal(const platform::StoreError& error)
{
    // SQLite's own text names the file by its full path; the person needs the cause.
    const platform::FileRefusal refusal = error.refusal().value_or(platform::FileRefusal::other);
    const QString subject = QStringLiteral("its data file");
    UnsavedChanges words;
    words.reason = platform::refusalReason(refusal, subject);
    words.whenSaved = platform::whenWritableAgain(refusal, subject);
    return words;
}

UnsavedChanges MirnArch::unsavedRecordsAtClose()
{
    platform::ModelContext* context = modelContext();
    if (!context || !context->hasChanges())
        return {};
    // Whatever left them unsaved, they get one more try now.
    if (saveRecords())
        return {};
    // The context exists at this point, so the save that just failed has filled in this reason.
    UnsavedChanges left = recordWriteRefusal_;
    left.keeping = context->container().unsavedChangesHeldAside() ? UnsavedChanges::Keeping::heldAside : UnsavedChanges::Keeping::lost;
    return left;
}

UnsavedChanges MirnArch::unsavedChangesAtClose()
{
    UnsavedChanges found = unsavedRecordsAtClose();
    for (const UnsavedChanges::Source& source : unsavedChangesSources_)
        found = UnsavedChanges::worse(found, source());
    return found;
}

void MirnArch::armRecordWriteRetry()
{
    // A failure while a retry waits leaves its wait as it is.
    if (recordWriteRetry_)
        return;
    // Doubles up to the cap: a first wait of 5 seconds would be followed by 10, then 20. Zero, as
    // left by a success, starts over at the first wait.
    recordWriteRetryDelay_ =
        recordWriteRetryDelay_ > 0.0 ? std::min(recordWriteRetryDelay_ * 2.0, kRecordWriteLongestRetry) : kRecordWriteFirstRetry;
    QPointer<MirnArch> self(this);
    recordWriteRetry_ = clock().scheduleAfter(recordWriteRetryDelay_, this, [self] {
        if (!self)
            return;
        // Emptied before the save, since another failure arms the next wait only when none is
        // recorded.
        self->recordWriteRetry_.reset();
        self->saveHeldRecords();
    });
}

}  // namespace mirn
