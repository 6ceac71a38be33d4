#include "state/MirnArch.h"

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
        if (!recordWritesHeld_) {
            recordWritesHeld_ = true;
            showWriteFailureToast(QString::fromLatin1(kPreferencesNotSavedMessage).arg(error.description()), true);
        }
        armRecordWriteRetry();
        return false;
    }
    if (recordWritesHeld_) {
        recordWritesHeld_ = false;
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
    return !recordWritesHeld_ || saveRecords();
}

void MirnArch::armRecordWriteRetry()
{
    // A failure while a retry waits leaves its wait as it is.
    if (recordWriteRetry_)
        return;
    recordWriteRetryDelay_ =
        recordWriteRetryDelay_ > 0.0 ? std::min(recordWriteRetryDelay_ * 2.0, kRecordWriteLongestRetry) : kRecordWriteFirstRetry;
    QPointer<MirnArch> self(this);
    recordWriteRetry_ = clock().scheduleAfter(recordWriteRetryDelay_, this, [self] {
        if (!self)
            return;
        self->recordWriteRetry_.reset();
        self->saveHeldRecords();
    });
}

}  // namespace mirn
