/*
 * Drives task capture from the parse result to its visible effects: the .ics file in the list's
 * folder, the stored record, the log lines and the blocks of the plan. Many tests build a parse by
 * hand, pass it to captureTask and then call settle, because refinement, due-date follow-ups and
 * regeneration run after the call has returned. An assertion before a settle sees the immediate
 * effect, one after it the follow-up. Other tests call the rules for readings, learned loads and
 * the sealed pile directly. Dates are literals around Monday 10 March 2025 in Berlin, so moving
 * the fixture's clock would break them.
 */
#include "CaptureFixture.h"

#include "model/LearnedLoadModel.h"
#include "model/PersonalSpeedProfile.h"
#include "platform/Logger.h"
#include "reading/FastParser.h"
#include "reading/TaskParseResult.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/OverflowPileIntegrity.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

// Adds to the shared fixture a ready-made reading and ways to look behind the arch object:
// straight at the files on disk and at the record of a task.
class TaskCaptureTest : public test::CaptureFixture {
protected:
    // A plain reading that no special rule touches: no due date, a keyword duration whose middle
    // is (25 + 35) / 2 = 30 minutes, and a confidence of 0.8, well above the 0.3 below which a
    // record is marked for review. Tests override just the fields they are about, so changing a
    // default here shifts expectations such as 1800 seconds elsewhere.
    static TaskParseResult line(const QString& title)
    {
        TaskParseResult parse;
        parse.cleanTitle = title;
        parse.estimatedDurationRange = {25, 35};
        parse.durationSource = DurationSource::keyword;
        parse.cognitiveLoad = 0.4;
        parse.loadConfidence = 0.8;
        return parse;
    }

    // Each list is a folder under the store's root, named by the list's identifier, with one .ics
    // file per reminder. A folder that does not exist gives an empty list, so check the size
    // before taking the first entry.
    QStringList filesOf(const platform::StoreCalendar& list) const
    {
        return QDir(h.store->rootPath() + QLatin1Char('/') + list.calendarIdentifier).entryList({QStringLiteral("*.ics")}, QDir::Files);
    }

    // A file that cannot be opened reads as empty bytes, which makes the content expectations fail
    // instead of ending the run.
    QByteArray fileOf(const platform::StoreCalendar& list, const QString& name) const
    {
        QFile file(h.store->rootPath() + QLatin1Char('/') + list.calendarIdentifier + QLatin1Char('/') + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Goes through the arch object's own lookup, which gives null for a task without a record.
    std::shared_ptr<TaskMeta> recordOf(const QString& id) const { return arch.taskMetaRecord(id); }
};

// Compares the whole message, not a part of it, so any change to the wording of a log line,
// including the literal '<private>', has to be made in the tests too.
bool hasLine(const platform::LogCapture& log, const char* category, const QString& message)
{
    const auto messages = log.messages(QString::fromLatin1(category));
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

}  // namespace

TEST_F(TaskCaptureTest, ATypedLineBecomesAReminderFileARecordAndAPlacedTask)
{
    // This parse fills nearly every optional field, so that a field dropped on the way to the file
    // or the record shows up below.
    TaskParseResult parse = line(QStringLiteral("Write report"));
    parse.notes = QStringLiteral("bring the figures");
    parse.resolvedDueDate = berlin(2025, 3, 11, 9);
    parse.resolvedDuePhrasing = DuePhrasing::at;
    // Zero urgency counts as no urgency: the record below has neither an urgency nor a pressure
    // score, although the stakes of 2.0 are kept.
    parse.urgencyScore = 0.0;
    parse.stakesLevel = 2.0;
    // Just under the review threshold. The next test uses exactly 0.3 and expects no review, so
    // the two together fix the comparison as strictly less than.
    parse.loadConfidence = 0.29;
    parse.listId = QStringLiteral("list-token");
    parse.noveltyFlag = true;

    ASSERT_TRUE(arch.captureTask(parse));
    EXPECT_FALSE(arch.lastError());
    ASSERT_TRUE(arch.lastCreatedTaskID);
    const QString id = *arch.lastCreatedTaskID;
    // The task counts as being refined from the moment of the capture, before the event loop has
    // turned once.
    EXPECT_TRUE(arch.refiningTaskIDs().contains(id));
    EXPECT_TRUE(hasLine(log, "Tasks", QStringLiteral("no list chosen, capture landing in '<private>'")));

    // The file in the list's folder carries the title, notes, the timed due date and one alarm.
    const QStringList files = filesOf(work);
    ASSERT_EQ(files.size(), 1);
    const QByteArray ics = fileOf(work, files.front());
    EXPECT_TRUE(ics.contains("SUMMARY:Write report")) << ics.constData();
    EXPECT_TRUE(ics.contains("DESCRIPTION:bring the figures"));
    EXPECT_TRUE(ics.contains("20250311T090000")) << ics.constData();
    EXPECT_EQ(ics.count("BEGIN:VALARM"), 1);

    const auto record = recordOf(id);
    ASSERT_TRUE(record);
    // The middle of 25 and 35 minutes, 30, in seconds. The ends of the range are kept in minutes,
    // so the units differ between these fields.
    EXPECT_EQ(record->estimatedDuration(), 1800.0);
    EXPECT_EQ(record->estimatedDurationMin(), 25);
    EXPECT_EQ(record->estimatedDurationMax(), 35);
    // A duration guessed from a keyword is not the person's own, which leaves later readings free
    // to replace it.
    EXPECT_FALSE(record->durationUserSet());
    EXPECT_EQ(record->durationSource(), QStringLiteral("keyword"));
    EXPECT_EQ(record->cognitiveLoad(), 0.4);
    EXPECT_EQ(record->classificationSource(), QStringLiteral("embedding"));
    EXPECT_FALSE(record->urgencyScore());
    EXPECT_EQ(record->stakesLevel(), 2.0);
    EXPECT_FALSE(record->pressureScore());
    // The phrasing "at" decides the time semantic. It lands in the user's raw field, not in the
    // one that model answers write.
    EXPECT_EQ(record->timeSemanticUserRaw(), QStringLiteral("done_at"));
    EXPECT_EQ(record->needsReview(), true);
    EXPECT_EQ(record->notes(), QStringLiteral("bring the figures"));
    EXPECT_EQ(record->listId(), QStringLiteral("list-token"));
    EXPECT_EQ(record->noveltyFlag(), true);
    EXPECT_EQ(record->cachedTitle(), QStringLiteral("Write report"));
    EXPECT_EQ(record->sourceListID(), work.calendarIdentifier);

    // The list takes the task in and the plan shows it at once, by its first placement; the model
    // never answers here, so half a second later the due-date follow-up regenerates (due tomorrow) and
    // the plan composed afresh holds the task.
    settle();
    // Nothing has regenerated yet at this point, so the block checked below comes from the first
    // placement alone.
    ASSERT_TRUE(findTask(arch.unifiedTasks(), id));
    EXPECT_TRUE(arch.refiningTaskIDs().contains(id)) << "the pause is still running";
    ASSERT_FALSE(arch.ghostBlocks().empty());
    EXPECT_EQ(arch.ghostBlocks().front()->taskID(), id);
    settle(0.5);
    EXPECT_FALSE(arch.refiningTaskIDs().contains(id));
    // The plan was composed afresh during the half second, so the task is looked for anywhere in
    // it rather than at the front.
    const auto placed = std::any_of(arch.ghostBlocks().begin(), arch.ghostBlocks().end(),
                                    [&](const ScheduledBlockRef& block) { return block->taskID() == id; });
    EXPECT_TRUE(placed);
    EXPECT_EQ(record->classificationSource(), QStringLiteral("embedding")) << "the parser's reading stands";
}

TEST_F(TaskCaptureTest, ReadingFieldsAreWrittenAsTheRulesSay)
{
    // 20 to 25 minutes halve to 22 whole minutes; a bare time on work of one sitting is when it is
    // done; exactly 0.3 confidence is not a review; an explicit duration is the person's.
    TaskParseResult parse = line(QStringLiteral("Call Anna"));
    // The middle is 22.5 minutes, cut to 22, and 22 * 60 gives the 1320 seconds expected below.
    // Rounding up, or halving in seconds, would give 1380 or 1350.
    parse.estimatedDurationRange = {20, 25};
    parse.durationSource = DurationSource::explicit_;
    parse.resolvedDueDate = berlin(2025, 3, 10, 15);
    parse.resolvedDuePhrasing = DuePhrasing::bare;
    parse.loadConfidence = 0.3;
    parse.notes = QString();
    parse.urgencyScore = 0.5;
    parse.stakesLevel = 2.0;
    // Pinning keeps the day and drops the time: due on 10 March at 15:00 becomes a pinned day of
    // 10 March at midnight.
    parse.dueDayPinned = true;
    ASSERT_TRUE(arch.captureTask(parse));
    const auto record = recordOf(*arch.lastCreatedTaskID);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->estimatedDuration(), 1320.0);
    EXPECT_TRUE(record->durationUserSet());
    EXPECT_EQ(record->timeSemanticUserRaw(), QStringLiteral("done_at"));
    EXPECT_FALSE(record->needsReview());
    // Urgency times stakes: 0.5 * 2.0 = 1.0. With the zero urgency of the test before, no product
    // is stored.
    EXPECT_EQ(record->pressureScore(), 1.0);
    EXPECT_EQ(record->pinnedDay(), berlin(2025, 3, 10));
    EXPECT_TRUE(record->notes().isEmpty());
    // Taking the first file is sound here because one task has been captured so far; the second
    // capture below adds another file to the same folder.
    const QByteArray ics = fileOf(work, filesOf(work).front());
    EXPECT_EQ(ics.count("BEGIN:VALARM"), 1);
    EXPECT_FALSE(h.store->reminder(*arch.lastCreatedTaskID)->notes) << "empty notes write nothing";

    // A date without a phrasing is a day: no time, no alarm.
    TaskParseResult dayOnly = line(QStringLiteral("Pay rent"));
    // The 18:00 in this date must not survive: without a phrasing the reminder gets a day without
    // a time of day, and so no alarm either.
    dayOnly.resolvedDueDate = berlin(2025, 3, 12, 18);
    ASSERT_TRUE(arch.captureTask(dayOnly));
    const auto reminder = h.store->reminder(*arch.lastCreatedTaskID);
    ASSERT_TRUE(reminder);
    ASSERT_TRUE(reminder->dueDateComponents);
    EXPECT_FALSE(reminder->dueDateComponents->hasTimeOfDay());
    EXPECT_TRUE(reminder->alarms.empty());
}

TEST_F(TaskCaptureTest, TheStoresEchoOfATypedTaskIsNotTakenForAnOutsideChange)
{
    // The capture reads the list again itself; the echo of its own write would read it all once more.
    int passedOn = 0;
    // Counts the changes that the manager passes on to its listeners. The store's notice of the
    // capture's own write has to be swallowed before it gets this far.
    QObject::connect(h.calendarManager.get(), &CalendarManager::calendarDidChange, [&passedOn] { ++passedOn; });
    h.calendarManager->registerStoreChangeObserver();
    // Two kinds of time pass here. The loop waits 100 real milliseconds, measured by QElapsedTimer
    // while events are processed, so that notices of file changes can arrive from outside the
    // program. The settle after it then moves on what hangs on the harness clock. Advancing the
    // harness clock alone would leave no real time for an echo, and the test would pass without
    // having seen one.
    const auto settleWatch = [this] {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 100)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        settle(1.0);
    };
    // Lets notices left over from setting up the fixture run out, so that the count taken next is
    // a steady starting point.
    settleWatch();
    const int before = passedOn;
    ASSERT_TRUE(arch.captureTask(line(QStringLiteral("Call the bank"))));
    settleWatch();
    EXPECT_EQ(passedOn, before);
}

TEST_F(TaskCaptureTest, AReadOnlyDestinationIsIgnoredAndALearnedLoadWins)
{
    // A list that refuses changes. It is put at the front of the lists, so code that simply took
    // the first list, or trusted the chosen identifier, would pick it.
    platform::StoreCalendar shared;
    shared.calendarIdentifier = QStringLiteral("shared");
    shared.title = QStringLiteral("Shared");
    shared.allowsContentModifications = false;
    // Setting the lists replaces the whole set, hence the copy with one entry added; the writable
    // work list has to stay in it as the fallback.
    std::vector<platform::StoreCalendar> lists = h.calendarManager->userLists();
    lists.insert(lists.begin(), shared);
    h.calendarManager->setUserLists(lists);

    const auto profile = arch.ensurePersonalSpeedProfile();
    ASSERT_TRUE(profile);
    // Teaches a load of 0.8 for exactly this title before the capture. The parse below carries
    // 0.4, so the record's 0.8 can have come from the learned model alone.
    profile->recordLoad(QStringLiteral("Plan the offsite"), true, h.clock.now(), 0.8, h.clock.now());

    TaskParseResult parse = line(QStringLiteral("Plan the offsite"));
    // The chosen list is refused without an error: the capture succeeds, the file lands in the
    // work folder, and the log line is the one for no chosen list.
    parse.destinationCalendarIdentifier = shared.calendarIdentifier;
    ASSERT_TRUE(arch.captureTask(parse));
    EXPECT_EQ(filesOf(work).size(), 1);
    EXPECT_TRUE(hasLine(log, "Tasks", QStringLiteral("no list chosen, capture landing in '<private>'")));
    EXPECT_EQ(recordOf(*arch.lastCreatedTaskID)->cognitiveLoad(), 0.8);
    // The default offered to the person follows the same rule and passes over the read-only list,
    // even though it stands first.
    ASSERT_TRUE(arch.defaultCaptureListOption());
    EXPECT_EQ(arch.defaultCaptureListOption()->id, work.calendarIdentifier);
}

TEST_F(TaskCaptureTest, AFailureAtEachStepLeavesNothingHalfDone)
{
    // No object store: refused before anything is written.
    {
        // This harness has lists but never opens an object store. The list is saved and fetched
        // first, so that the missing store is the reason for the refusal and not a missing list.
        ArchHarness bare(berlin(2025, 3, 10, 10));
        platform::StoreCalendar list;
        list.title = QStringLiteral("Work");
        list.allowsReminders = true;
        bare.store->saveCalendar(list);
        bare.calendarManager->refreshAuthorization();
        bare.calendarManager->fetchReminders();
        EXPECT_FALSE(bare.arch->captureTask(line(QStringLiteral("A"))));
        EXPECT_EQ(bare.arch->lastError(), QStringLiteral("Could not finish setting up that task."));
        EXPECT_FALSE(bare.arch->lastCreatedTaskID);
        // The order of steps matters here: the store for records is checked before the reminder is
        // written, or a reminder without a record would be left behind.
        EXPECT_TRUE(bare.store->fetchReminders(platform::ReminderPredicate{})->empty());
    }

    // The store refuses the save: no reminder, no record, no refinement.
    h.store->setAuthorizationStatus(platform::EntityType::reminder, platform::AuthorizationStatus::denied);
    // Now the object store is there and the reminder save itself fails. Nothing has been captured
    // successfully on this harness yet, which is why the last created ID is still unset further
    // down.
    EXPECT_FALSE(arch.captureTask(line(QStringLiteral("B"))));
    ASSERT_TRUE(arch.lastError());
    // The text after the prefix is the reason for the failed save, so just the prefix is pinned.
    EXPECT_TRUE(arch.lastError()->startsWith(QStringLiteral("Failed to save: "))) << arch.lastError()->toStdString();
    EXPECT_TRUE(context->fetch<TaskMeta>().empty());
    EXPECT_TRUE(arch.refiningTaskIDs().empty());
    EXPECT_FALSE(arch.lastCreatedTaskID);

    // No list at all, even after refreshing the lists.
    h.store->setAuthorizationStatus(platform::EntityType::reminder, platform::AuthorizationStatus::fullAccess);
    // Emptying the lists in memory is not enough, because the capture refreshes them once before
    // it gives up and would find the folder again. Access is restored first, so that the missing
    // list causes this failure.
    h.calendarManager->setUserLists({});
    QDir(h.store->rootPath() + QLatin1Char('/') + work.calendarIdentifier).removeRecursively();
    EXPECT_FALSE(arch.captureTask(line(QStringLiteral("C"))));
    EXPECT_EQ(arch.lastError(), QStringLiteral("No default list found. Check task list permissions."));
    EXPECT_TRUE(hasLine(log, "Tasks", QStringLiteral("failed to find any calendar; cannot save reminder")));
    EXPECT_TRUE(context->fetch<TaskMeta>().empty());

    // A later capture succeeds and clears the error.
    platform::StoreCalendar again;
    again.title = QStringLiteral("Again");
    again.allowsEvents = false;
    again.allowsReminders = true;
    h.store->saveCalendar(again);
    h.calendarManager->refreshUserLists();
    EXPECT_TRUE(arch.captureTask(line(QStringLiteral("D"))));
    EXPECT_FALSE(arch.lastError());
    // One record in all, the one for D: the failed captures B and C left none.
    EXPECT_EQ(context->fetch<TaskMeta>().size(), 1u);
}

TEST_F(TaskCaptureTest, ANewerRefinementOwnsTheTask)
{
    // This capture starts refinement generation 1, which is still waiting when the retitle below
    // begins.
    ASSERT_TRUE(arch.captureTask(line(QStringLiteral("Draft essay"))));
    const QString id = *arch.lastCreatedTaskID;
    // Retitled (saved first, as the edit flow does) and reclassified before the capture's refinement
    // ran: only the newer one follows up and finishes.
    std::optional<platform::Reminder> reminder = h.store->reminder(id);
    ASSERT_TRUE(reminder);
    reminder->title = QStringLiteral("Draft essay 2h");
    // The new title is saved before the reclassification.
    ASSERT_TRUE(arch.saveReminder(*reminder, false));
    EXPECT_TRUE(arch.reclassifyTask(id, QStringLiteral("Draft essay 2h"), std::nullopt, berlin(2025, 3, 10, 16)));
    // The generation counts up per task. A refinement that finds a number other than its own
    // leaves the follow-up and the refining mark to the newer one.
    EXPECT_EQ(arch.refineGeneration[id], 2);
    settle();
    EXPECT_TRUE(arch.refiningTaskIDs().contains(id)) << "the older refinement left the set to the newer";
    settle(0.5);
    EXPECT_FALSE(arch.refiningTaskIDs().contains(id));
    // The "2h" in the new title is 2 * 3600 = 7200 seconds. The first reading would have left
    // 1800.
    EXPECT_EQ(recordOf(id)->estimatedDuration(), 7200.0);
    EXPECT_EQ(recordOf(id)->cachedTitle(), QStringLiteral("Draft essay 2h"));
}

TEST_F(TaskCaptureTest, ReclassificationNeverOverridesWhatThePersonSet)
{
    // A record whose duration (2700 s, 45 minutes), load and category are all the person's own.
    // The review mark is set as well, since that is the one thing the reading may change here.
    auto meta = std::make_shared<TaskMeta>(QStringLiteral("t"), 2700.0, false, QString());
    meta->setDurationUserSet(true);
    meta->setEstimatedDurationMin(45);
    meta->setEstimatedDurationMax(45);
    meta->setCognitiveLoad(0.9);
    meta->setLoadWasUserSet(true);
    meta->setUserCategory(TaskCategory::recharge);
    meta->setTaskCategoryRaw(QStringLiteral("Recharge"));
    meta->setNeedsReview(true);
    context->insert(meta);
    context->save();

    TaskParseResult parse = line(QStringLiteral("Read 3h"));
    // The reading disagrees with the record in each protected field: 180 minutes against 45, deep
    // focus against recharge, and a learned load of 0.2 against 0.9.
    parse.estimatedDurationRange = {180, 180};
    parse.taskCategory = TaskCategory::deepFocus;
    parse.loadConfidence = 0.5;
    parse.noveltyFlag = false;
    MirnArch::applyParseResult(parse, *meta, 0.2);
    EXPECT_EQ(meta->estimatedDuration(), 2700.0);
    EXPECT_EQ(meta->estimatedDurationMin(), 45);
    EXPECT_EQ(meta->cognitiveLoad(), 0.9);
    EXPECT_EQ(meta->taskCategoryRaw(), QStringLiteral("Recharge"));
    EXPECT_EQ(meta->needsReview(), false) << "a confident reading clears the review";

    // "explicit" as the stored source protects the estimate too; otherwise the learned load wins.
    TaskMeta plain(QStringLiteral("u"), 1800.0, false, QString());
    // The hand-set flag stays off here, so it is the stored source alone that keeps 1800 seconds
    // from becoming 10800.
    plain.setDurationSource(QStringLiteral("explicit"));
    // The result says whether anything changed. Here the learned 0.2 is written in place of the
    // parse's own 0.4, and a repeat of the same call has nothing left to do.
    EXPECT_TRUE(MirnArch::applyParseResult(parse, plain, 0.2));
    EXPECT_EQ(plain.estimatedDuration(), 1800.0);
    EXPECT_EQ(plain.cognitiveLoad(), 0.2);
    EXPECT_FALSE(MirnArch::applyParseResult(parse, plain, 0.2)) << "a second identical reading changes nothing";

    // Clearing a hand-set load lets the next reading write it again.
    arch.setUserLoad(std::nullopt, *meta, QStringLiteral("Read"));
    // Clearing takes away the flag and the value together, so no old number stays behind looking
    // like a reading.
    EXPECT_EQ(meta->loadWasUserSet(), false);
    EXPECT_FALSE(meta->cognitiveLoad());
    arch.setUserLoad(0.7, *meta, QStringLiteral("Read chapter 3"));
    EXPECT_EQ(meta->loadWasUserSet(), true);
    // Setting a load by hand also teaches the profile under the title that was passed in, so later
    // tasks with that title start from it.
    EXPECT_EQ(arch.ensurePersonalSpeedProfile()->learnedLoadModel().load(QStringLiteral("Read chapter 3")), 0.7);
}

TEST_F(TaskCaptureTest, ModelAnswersMoveLoadsGentlyAndKeepHandSetFields)
{
    // The answer's 0.9 lies far from the record's 0.2 on purpose, so that a direct overwrite can
    // be told from a gradual move.
    ModelClassification answer{0.9, true, GenerableCategory::creativeFlow, GenerableTimeSemantic::doneBy};
    TaskMeta meta(QStringLiteral("m"), 1800.0, false, QString());
    meta.setCognitiveLoad(0.2);
    LearnedLoadModel model;
    EXPECT_TRUE(arch.writeModelAnswerLearning(answer, meta, QStringLiteral("Sketch  Logo"), model));
    // The load moves by 0.3 to 0.5 instead of jumping to 0.9. It is the moved value, not the raw
    // answer, that the learned model takes in below.
    EXPECT_DOUBLE_EQ(*meta.cognitiveLoad(), 0.5);
    EXPECT_EQ(meta.classificationSource(), QStringLiteral("foundationModel"));
    EXPECT_EQ(meta.taskCategoryRaw(), QStringLiteral("Creative Flow"));
    EXPECT_EQ(meta.timeSemanticRaw(), QStringLiteral("done_by"));
    EXPECT_EQ(meta.loadConfidence(), 0.9);
    // Titles are folded before they serve as keys: lower case, and the double space reduced to
    // one. The check for the key comes first because indexing would insert a missing entry.
    ASSERT_TRUE(model.entries.contains(QStringLiteral("sketch logo")));
    EXPECT_DOUBLE_EQ(*model.entries[QStringLiteral("sketch logo")].inferred, 0.5);

    TaskMeta handSet(QStringLiteral("h"), 1800.0, false, QString());
    handSet.setCognitiveLoad(0.3);
    handSet.setLoadWasUserSet(true);
    handSet.setNoveltyFlag(false);
    handSet.setNoveltyWasUserSet(true);
    handSet.setUserCategory(TaskCategory::quickAdmin);
    handSet.setTaskCategoryRaw(QStringLiteral("Quick Admin"));
    // The false result does not mean that the answer was ignored: the time semantic was not set by
    // hand and still reads as the model's below.
    EXPECT_FALSE(arch.writeModelAnswerLearning(answer, handSet, QStringLiteral("Invoices"), model));
    EXPECT_EQ(handSet.cognitiveLoad(), 0.3);
    EXPECT_EQ(handSet.noveltyFlag(), false);
    EXPECT_EQ(handSet.taskCategoryRaw(), QStringLiteral("Quick Admin"));
    EXPECT_EQ(handSet.timeSemanticRaw(), QStringLiteral("done_by"));
    // The person's 0.3 is learned as a hand-set load, apart from the inferred value that the first
    // title received.
    EXPECT_EQ(model.entries[QStringLiteral("invoices")].userSet, 0.3);
}

// ---- Follow-ups

TEST_F(TaskCaptureTest, DueDateFollowUpsReplanOrRegenerate)
{
    // A capture of its own, never cleared, so the sizes expected below are running totals: 1, 2,
    // 3, 4.
    platform::LogCapture replanLog;
    const auto replans = [&replanLog] {
        std::vector<QString> triggers;
        for (const QString& line : replanLog.messages(QStringLiteral("Scheduling"))) {
            if (line.startsWith(QStringLiteral("replan: ")))
                triggers.push_back(line);
        }
        return triggers;
    };
    const platform::Date today = berlin(2025, 3, 10);

    // Due tomorrow: regeneration, no replan.
    const int requests = h.planner->requests;
    arch.replanForDueDate(QStringLiteral("a"), berlin(2025, 3, 11, 9));
    EXPECT_TRUE(replans().empty());
    settle();
    EXPECT_GT(h.planner->requests, requests);

    // Not sealed: planned only on Thursday and due Friday regenerates; due today replans.
    arch.setGhostBlocks({ArchHarness::block(QStringLiteral("b"), berlin(2025, 3, 13, 9), 1800)});
    arch.followUpTaskChange(QStringLiteral("b"), berlin(2025, 3, 14, 9), false);
    EXPECT_TRUE(replans().empty());
    arch.followUpTaskChange(QStringLiteral("b"), berlin(2025, 3, 10, 12), false);
    EXPECT_EQ(replans().size(), 1u);
    // A break of the task is not the task being planned: no work block at all replans.
    auto pause = ArchHarness::block(QStringLiteral("c"), berlin(2025, 3, 13, 9), 600);
    // Same days as for "b" above, yet this one replans: a break is not counted as planned work, so
    // the task looks like one without any place in the plan.
    pause->isBreak = true;
    arch.setGhostBlocks({pause});
    arch.followUpTaskChange(QStringLiteral("c"), berlin(2025, 3, 14, 9), false);
    EXPECT_EQ(replans().size(), 2u);

    // Sealed today: an overdue late task joins with its reason, and today is sealed again.
    arch.sealedSchedules[today] = {ArchHarness::block(QStringLiteral("p"), berlin(2025, 3, 10, 9), 1800)};
    arch.setGhostBlocks({ArchHarness::block(QStringLiteral("late"), berlin(2025, 3, 10, 14), 1800)});
    arch.followUpTaskChange(QStringLiteral("late"), berlin(2025, 3, 9, 12), false);
    EXPECT_EQ(replans().size(), 3u);
    std::vector<ScheduledBlockRef> sealedWork;
    // The pile that was sealed again may also hold breaks; the count below is about work.
    for (const ScheduledBlockRef& block : arch.sealedSchedules[today]) {
        if (isWorkBlock(*block))
            sealedWork.push_back(block);
    }
    ASSERT_EQ(sealedWork.size(), 1u);
    EXPECT_EQ(sealedWork[0]->taskID(), QStringLiteral("late"));
    EXPECT_EQ(sealedWork[0]->explanationText, QStringLiteral("Added after the morning plan: overdue."));
    // A task in the sealed pile simply replans (once the folding of repeats for it is over).
    h.clock.advance(1.0);
    arch.followUpTaskChange(QStringLiteral("late"), std::nullopt, false);
    EXPECT_EQ(replans().size(), 4u);
}

TEST_F(TaskCaptureTest, PileIntegrityDecisions)
{
    const platform::Calendar calendar = test::calendarIn(test::kZone);
    // Eight in the morning, not midnight, so that the cases have to be decided by calendar day:
    // 23:59 today is due today, 23:59 yesterday is overdue, and midnight tomorrow is already
    // tomorrow.
    const platform::Date today = berlin(2025, 3, 10, 8);
    using D = PileIntegrity::Decision;
    // Each candidate is an ID, a due date and a flag that lets it in without a reason. "pile" is
    // long overdue yet needs no reason because it is already sealed, and "chosen" is due a week
    // ahead but gets in by its flag.
    const std::vector<PileIntegrity::Candidate> candidates{
        {QStringLiteral("none"), std::nullopt, false},
        {QStringLiteral("today"), berlin(2025, 3, 10, 23, 59), false},
        {QStringLiteral("late"), berlin(2025, 3, 9, 23, 59), false},
        {QStringLiteral("tomorrow"), berlin(2025, 3, 11), false},
        {QStringLiteral("pile"), berlin(2025, 3, 1), false},
        {QStringLiteral("chosen"), berlin(2025, 3, 17), true},
    };
    const auto decided = PileIntegrity::decide(candidates, std::set<QString>{QStringLiteral("pile")}, today, calendar);
    // Reading with at() also proves that every candidate asked about receives a decision; a
    // missing one would throw.
    EXPECT_EQ(decided.at(QStringLiteral("none")).kind, D::Case::deferredToTomorrow);
    EXPECT_EQ(decided.at(QStringLiteral("today")).reason, QStringLiteral("Added after the morning plan: due today."));
    EXPECT_EQ(decided.at(QStringLiteral("late")).reason, QStringLiteral("Added after the morning plan: overdue."));
    EXPECT_EQ(decided.at(QStringLiteral("tomorrow")).kind, D::Case::deferredToTomorrow);
    EXPECT_EQ(decided.at(QStringLiteral("pile")).kind, D::Case::allowedSilently);
    EXPECT_EQ(decided.at(QStringLiteral("chosen")).kind, D::Case::allowedSilently);
    // No pile at all differs from a pile that lacks the task: with nothing sealed there is nothing
    // to protect, and even the undated task passes silently.
    EXPECT_EQ(PileIntegrity::decide(candidates, std::nullopt, today, calendar).at(QStringLiteral("none")).kind,
              D::Case::allowedSilently);
}

// A line read and captured as the quick-add line does on Monday 10:00, then the plan that follows.
struct TypedTimeCase {
    // Plain Latin-1 text, as it goes to the parser.
    const char* line;
    bool atItsTime;  // planned at tomorrow 10:00, else before it
};

// Joins the capture fixture to a parameter, so each typed line runs on a fresh harness and an
// empty plan.
class TypedTimeTest : public TaskCaptureTest, public ::testing::WithParamInterface<TypedTimeCase> {};

TEST_P(TypedTimeTest, ATypedClockTimeIsWhenShortWorkIsPlannedAndAByTimeIsADeadline)
{
    // Built with the harness clock and the arch object's calendar, so that "tomorrow" means the
    // same day to the parser as to the plan.
    const FastParser parser(nullptr, nullptr, nullptr, h.clock, arch.calendar());
    const TaskParseResult parse = parser.parse(QString::fromLatin1(GetParam().line));
    // All the lines resolve to the same instant. What differs is the phrasing and the length of
    // the work, and that alone has to decide between an appointment and a deadline.
    ASSERT_EQ(parse.resolvedDueDate, berlin(2025, 3, 11, 10));
    ASSERT_TRUE(arch.captureTask(parse));
    const QString id = arch.lastCreatedTaskID.value_or(QString());
    settle();
    settle(0.5);

    // Work may be split into several blocks with breaks between them, so all work blocks of the
    // task are gathered before judging.
    std::vector<ScheduledBlockRef> blocks;
    for (const ScheduledBlockRef& block : arch.ghostBlocks()) {
        if (block->taskID() == id && isWorkBlock(*block))
            blocks.push_back(block);
    }
    ASSERT_FALSE(blocks.empty());
    if (GetParam().atItsTime) {
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0]->scheduledTime(), berlin(2025, 3, 11, 10));
        EXPECT_TRUE(blocks[0]->isAppointment);
    } else {
        // As a deadline, each sitting has to be over by ten; ending exactly at ten is still in
        // time.
        for (const ScheduledBlockRef& block : blocks)
            EXPECT_LE(block->scheduledTime() + block->duration(), berlin(2025, 3, 11, 10));
    }
}

// A bare time and a time with "at" fix the start of short work, while "by" makes the same time a
// deadline.
INSTANTIATE_TEST_SUITE_P(Lines, TypedTimeTest,
                         ::testing::Values(TypedTimeCase{"call dentist tomorrow 10am", true},
                                           TypedTimeCase{"call dentist tomorrow at 10am", true},
                                           TypedTimeCase{"send the invoice by tomorrow 10am", false},
                                           // more than one sitting of work: the time stays its deadline
                                           TypedTimeCase{"write the grant report tomorrow 10am 2h", false}));

// Before any pass composes it, a captured task is in the plan: work due today by the replan of today
// its follow-up runs, other work laid into the room the plan on screen leaves (the plan's blocks keep
// their time, work tied to a day goes to that day, a settled today is left to the admission rules of
// its own follow-up), and a list kept out of the plan stays out of it.
TEST_F(TaskCaptureTest, ACapturedTaskIsLaidIntoTheRoomThePlanLeavesBeforeAnyPass)
{
    // One row per situation. The first two switches change the plan's surroundings before the
    // capture; the last field is the day on which every block of the task must lie.
    struct Case {
        const char* name;
        std::optional<platform::Date> dueAt;
        bool sealToday;
        bool listOutOfPlan;
        std::optional<platform::Date> expectedDay;  // none: not placed
    };
    const platform::Date today = berlin(2025, 3, 10);
    const platform::Date tomorrow = berlin(2025, 3, 11);
    const Case cases[] = {
        {"undated, into today's room", std::nullopt, false, false, today},
        {"due at five today", berlin(2025, 3, 10, 17), false, false, today},
        {"done at nine tomorrow", berlin(2025, 3, 11, 9), false, false, tomorrow},
        {"today sealed", std::nullopt, true, false, tomorrow},
        {"a list kept out of the plan", std::nullopt, false, true, std::nullopt},
    };
    // Fills 10:00 to 13:00 today. Undated work therefore has to go around it, and any placement
    // that moves or covers it is noticed.
    const ScheduledBlockRef held = ScheduledBlock::make(QStringLiteral("other"), berlin(2025, 3, 10, 10), SchedulingState::suggested,
                                                        3 * 3600.0, 0.0);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Plan, seals and excluded lists are set anew for each row, but tasks captured by earlier
        // rows stay loaded. That is why titles are numbered and blocks are picked by the new
        // task's ID.
        arch.setGhostBlocks({held});
        arch.sealedSchedules.clear();
        if (c.sealToday)
            arch.sealedSchedules[today] = {};
        h.preferences.justReminderListIDs.clear();
        if (c.listOutOfPlan)
            h.preferences.justReminderListIDs.insert(work.calendarIdentifier);
        TaskParseResult parse = line(QStringLiteral("Typed task %1").arg(++n));
        if (c.dueAt) {
            parse.resolvedDueDate = c.dueAt;
            parse.resolvedDuePhrasing = DuePhrasing::at;
        }
        ASSERT_TRUE(arch.captureTask(parse));
        const QString id = *arch.lastCreatedTaskID;

        // Read straight after the capture, with no settle, so this sees the immediate placement
        // and not a later pass.
        std::vector<ScheduledBlockRef> placed;
        for (const ScheduledBlockRef& block : arch.ghostBlocks()) {
            if (block->taskID() == id && isWorkBlock(*block))
                placed.push_back(block);
        }
        // Work due today runs a replan that may compose today anew, so the held block need not
        // survive it. In the other rows it must.
        const bool replansToday = c.dueAt && arch.calendar().isSameDay(*c.dueAt, today);
        if (!replansToday) {
            // Compares the references, so the very same block object has to be there, not an equal
            // copy.
            EXPECT_EQ(arch.ghostBlocks().front(), held) << "the plan's blocks stay as they were";
        }
        if (!c.expectedDay) {
            EXPECT_TRUE(placed.empty());
            continue;
        }
        ASSERT_FALSE(placed.empty());
        for (const ScheduledBlockRef& block : placed) {
            EXPECT_EQ(arch.calendar().startOfDay(block->scheduledTime()), *c.expectedDay);
            if (!replansToday) {
                // Touching is allowed: a block may start at 13:00, when the held one ends, or end
                // at 10:00, when it starts.
                EXPECT_TRUE(block->scheduledTime() >= held->endTime() || block->endTime() <= held->scheduledTime())
                    << "no block lies over the plan's own";
            }
        }
        // Lets the work queued by this capture run before the next row replaces the plan under it.
        settle();
    }
}

TEST_F(TaskCaptureTest, WorkTheQuickPlacementCannotLayIsPlannedByOnePassStartedAtTheCapture)
{
    // Done at ten tomorrow, over a block the plan already has there: the quick placement lays nothing.
    const ScheduledBlockRef held = ScheduledBlock::make(QStringLiteral("other"), berlin(2025, 3, 11, 9), SchedulingState::suggested,
                                                        3 * 3600.0, 0.0);
    arch.setGhostBlocks({held});
    // Counts finished regeneration passes by their log line. The difference from a count taken
    // beforehand is what matters, since setup may have run some.
    const auto passes = [this] {
        const auto messages = log.messages(QStringLiteral("Scheduling"));
        return std::count_if(messages.begin(), messages.end(),
                             [](const QString& message) { return message.startsWith(QStringLiteral("regen-time:")); });
    };
    const auto before = passes();
    TaskParseResult parse = line(QStringLiteral("Typed task"));
    // Thirty minutes at ten would cover 10:00 to 10:30, inside the held block of 9:00 to 12:00, so
    // there is no free room at the required time.
    parse.resolvedDueDate = berlin(2025, 3, 11, 10);
    parse.resolvedDuePhrasing = DuePhrasing::at;
    ASSERT_TRUE(arch.captureTask(parse));
    const QString id = *arch.lastCreatedTaskID;
    settle();
    // The pass may still be running or may already have finished after one settle; both prove that
    // it did not wait for the refinement pause.
    EXPECT_TRUE(arch.regenInFlight || passes() == before + 1) << "the pass starts with the capture, not after the pause";

    // The half second ends the pause, and the two seconds after it leave time for a second pass to
    // show itself if one had been asked for.
    settle(0.5);
    settle(2.0);
    EXPECT_FALSE(arch.refiningTaskIDs().contains(id));
    EXPECT_EQ(passes(), before + 1) << "the unanswered follow-up asks for no second pass";
    // The quick placement laid nothing, so a block found here is the work of the one full pass.
    const auto planned = std::any_of(arch.ghostBlocks().begin(), arch.ghostBlocks().end(),
                                     [&](const ScheduledBlockRef& block) { return block->taskID() == id && isWorkBlock(*block); });
    EXPECT_TRUE(planned);
}
