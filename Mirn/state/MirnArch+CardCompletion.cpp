/*
 * Finishes a card that stands for a practice or an intent instead of a task. A practice card
 * writes a sitting; an intent card writes one if a practice is linked, then deletes its intent and
 * saves the model. The card is marked and taken out of the plan only once these writes have
 * succeeded, so a refusal leaves the plan unchanged. At the end the change is published and a new
 * schedule is asked for.
 */
#include "state/MirnArch.h"

#include "model/IntentBlock.h"
#include "platform/StoreError.h"
#include "practices/HabitStore.h"

#include <QByteArray>
#include <QPointer>
#include <array>
#include <cstdint>

namespace mirn {

using platform::Date;

namespace {

constexpr const char* kCardGoneMessage = "That practice is gone, so this card cannot be finished.";
constexpr const char* kCardRetryMessage = "Could not save that. Try again.";

// The byte is taken as unsigned char so that values above 127 are not sign-extended into the upper
// bits; the product wraps modulo 2^64 as unsigned arithmetic does.
std::uint64_t fnv1aStep(std::uint64_t hash, unsigned char byte)
{
    return (hash ^ byte) * 0x100000001b3ULL;
}

}  // namespace

QUuid MirnArch::practiceSessionID(const QString& intentID)
{
    // The id depends on nothing but the intent id, so the same intent yields the same UUID on each
    // call. The bytes are hashed forwards into h1 and backwards into h2; changing the prefix, a
    // seed or the layout below would give known intents new ids.
    const QByteArray bytes = (QStringLiteral("mirn.practice-session.") + intentID).toUtf8();
    std::uint64_t h1 = 0xcbf29ce484222325ULL;
    for (const char byte : bytes)
        h1 = fnv1aStep(h1, static_cast<unsigned char>(byte));
    std::uint64_t h2 = 0x9e3779b97f4a7c15ULL;
    for (auto it = bytes.crbegin(); it != bytes.crend(); ++it)
        h2 = fnv1aStep(h2, static_cast<unsigned char>(*it));

    std::array<char, 16> uuid{};
    for (int i = 0; i < 6; ++i)
        uuid[static_cast<std::size_t>(i)] = static_cast<char>((h1 >> (56 - 8 * i)) & 0xFF);
    // The high nibble 4 is the UUID version field, so only bits 8 to 11 of h1 fit here and bits 12
    // to 15 are dropped.
    uuid[6] = static_cast<char>(0x40 | ((h1 >> 8) & 0x0F));
    uuid[7] = static_cast<char>(h1 & 0xFF);
    // The top two bits are set to binary 10 for the RFC 4122 variant, which leaves room for six
    // bits of h2.
    uuid[8] = static_cast<char>(0x80 | ((h2 >> 56) & 0x3F));
    for (int i = 0; i < 7; ++i)
        uuid[static_cast<std::size_t>(9 + i)] = static_cast<char>((h2 >> (48 - 8 * i)) & 0xFF);
    return QUuid::fromRfc4122(QByteArrayView(uuid.data(), static_cast<qsizetype>(uuid.size())));
}

bool MirnArch::completeIntentOrPractice(const ScheduledBlockRef& card, Date now)
{
    // This is the only exit with false; past it each path answers true, whether the card was
    // finished or refused.
    if (!card || (!card->isHabitBlock && !card->intentBlockID))
        return false;

    std::vector<ScheduledBlockRef> previous = SchedulingEngine::copies(ghostBlocks_);

    // Every refusal leaves the card where it is and answers true: the card is never taken for a task.
    const auto refuse = [this](const QString& line, const char* message, bool wraps) {
        schedulingLogger().error("%{public}s", line);
        showWriteFailureToast(QString::fromLatin1(message), wraps);
        return true;
    };

    if (card->isHabitBlock) {
        // Without its own identifier the card names the practice after the six letters of "habit-".
        std::optional<QUuid> id = card->habitId;
        if (!id)
            id = parseHabitUuid(card->taskID().mid(6));
        const std::optional<Habit> practice = id ? habitStore().habit(*id) : std::nullopt;
        if (!practice)
            return refuse(QStringLiteral("practice completion rejected: unresolved habit block"), kCardGoneMessage, true);
        if (!upsertPracticeSitting(*practice, std::nullopt, card->duration()))
            return refuse(QStringLiteral("practice completion rejected: session write failed"),
                          MirnArch::kPracticeWriteFailureMessage, false);
    } else {
        if (!modelContext_)
            return refuse(QStringLiteral("intent completion rejected: model context unavailable"), kCardGoneMessage, true);
        std::vector<std::shared_ptr<IntentBlock>> intents;
        try {
            intents = modelContext_->fetch<IntentBlock>({IntentBlock::Keys::id == *card->intentBlockID});
        } catch (const platform::StoreError&) {
            // A failed fetch is handled like an empty result and ends in the refusal below.
            intents.clear();
        }
        if (intents.empty())
            return refuse(QStringLiteral("intent completion rejected: source intent missing"), kCardGoneMessage, true);
        const std::shared_ptr<IntentBlock> intent = intents.front();
        const std::optional<QString> linkedPractice = intent->practiceID();
        if (linkedPractice) {
            const std::optional<QUuid> id = parseHabitUuid(*linkedPractice);
            const std::optional<Habit> practice = id ? habitStore().habit(*id) : std::nullopt;
            if (!practice)
                return refuse(QStringLiteral("intent completion rejected: linked practice missing"), kCardGoneMessage, true);
            // The session is named after the intent, so a retry after a failed save writes it again, not twice.
            if (!upsertPracticeSitting(*practice, practiceSessionID(intent->id()), card->duration()))
                return refuse(QStringLiteral("intent completion rejected: practice session write failed"),
                              MirnArch::kPracticeWriteFailureMessage, false);
        }
        // Read before the intent is deleted, for the history entry further down.
        const QString title = card->taskTitle.value_or(intent->title());

        modelContext_->remove(intent);
        try {
            modelContext_->save();
        } catch (const platform::StoreError& error) {
            // Takes back the pending deletion, so the intent can still be found when the card is
            // tried again.
            modelContext_->rollback();
            forgetCarryInputs();
            return refuse(QStringLiteral("intent completion rejected: save failed, card stays retryable: %1").arg(error.description()),
                          kCardRetryMessage, false);
        }
        // With a linked practice the sitting has already been written above, so no history entry
        // is added.
        if (!linkedPractice) {
            HistoryEntry entry;
            entry.id = QUuid::createUuid();
            entry.title = title;
            entry.date = now;
            entry.durationSeconds = card->duration();
            addCompletedHistoryEntry(entry);
        }
    }

    card->completedAt = now;
    card->isCompleted = true;
    removeFinishedBlock(*card);
    // The previous list was taken before the card was marked and removed, so this call can hand
    // over the state on either side of the change.
    publishScheduleChange({card->taskID()}, false, previous, ghostBlocks_);
    clock().scheduleAfter(0.0, this, [self = QPointer<MirnArch>(this)] {
        if (self)
            self->forceRegenerateSchedule();
    });
    return true;
}

}  // namespace mirn
