/*
 * Asks the on-device model to classify stored tasks one at a time, then can align the loads of
 * related tasks and replan once if something moved. scheduleLoadSweep decides whether a sweep is
 * worth starting and posts runLoadSweep, which collects titles and candidates into a shared run.
 * loadSweepStep works through that run, each answer posting the next step, and loadSweepFinish
 * closes it with the optional family pass, the replan and the flags. loadSweepInFlight keeps
 * scheduled sweeps from overlapping, and loadSweepConverged lets later requests return early once
 * no candidate is left.
 */
#include "state/MirnArch.h"

#include "model/LearnedLoadModel.h"
#include "model/PersonalSpeedProfile.h"
#include "model/TaskMeta.h"
#include "platform/StoreError.h"

#include <QPointer>

namespace mirn {

// A request for family reconciliation passes the convergence and candidate checks, because it has
// work to do even when every record is classified. It still needs an active model and a model
// context.
void MirnArch::scheduleLoadSweep(bool includeFamilyReconcile)
{
    if (loadSweepInFlight || !modelContext_)
        return;
    const bool modelAvailable = services_.foundationModelStatus().isActive();
    // A change of availability in either direction drops the converged mark, so a model that comes
    // back gets a fresh look at the candidates. This has to come before the return for an inactive
    // model, or its going away would not be noted.
    if (lastSeenModelAvailability != modelAvailable) {
        lastSeenModelAvailability = modelAvailable;
        loadSweepConverged = false;
    }
    if (!modelAvailable)
        return;
    if (loadSweepConverged && !includeFamilyReconcile)
        return;
    if (loadSweepCandidates(*modelContext_, refiningTaskIDs_).empty() && !includeFamilyReconcile) {
        loadSweepConverged = true;
        return;
    }
    // Raised before posting, so that a second request made before the posted call runs returns at
    // the top instead of queuing another sweep.
    loadSweepInFlight = true;
    QPointer<MirnArch> self(this);
    platform::postTo(this, [self, includeFamilyReconcile] {
        if (self)
            self->runLoadSweep(includeFamilyReconcile);
    });
}

// Prefers the title cached on the record and falls back to the reminder titles gathered for the
// run. The result has passed through learningTitle. Nothing is returned when both sources are
// missing or empty, and callers then skip the record.
std::optional<QString> MirnArch::loadSweepTitle(const TaskMeta& meta, const std::map<QString, QString>& titles) const
{
    QString title = meta.cachedTitle().value_or(QString());
    if (title.isEmpty()) {
        const auto found = titles.find(meta.reminderID());
        if (found == titles.end())
            return std::nullopt;
        title = found->second;
    }
    if (title.isEmpty())
        return std::nullopt;
    return learningTitle(title);
}

// Changes records and the caller's learnedLoads in memory only; loadSweepFinish stores the model
// and saves the context. A failed fetch gives an empty result, whose sawEveryTitle is false, so
// the pass is not marked done.
MirnArch::FamilyReconcile MirnArch::reconcileLoadFamilies(platform::ModelContext& context, LearnedLoadModel& learnedLoads,
                                                          const std::map<QString, QString>& titles)
{
    std::vector<std::shared_ptr<TaskMeta>> records;
    try {
        records = context.fetch<TaskMeta>();
    } catch (const platform::StoreError&) {
        return {};
    }
    FamilyReconcile result;
    qint64 untitled = 0;
    std::map<QString, std::pair<std::shared_ptr<TaskMeta>, QString>> titled;
    std::vector<LearnedLoadModel::FamilyMember> members;
    for (const auto& record : records) {
        const std::optional<QString> title = loadSweepTitle(*record, titles);
        if (!title) {
            ++untitled;
            continue;
        }
        // Keeps the first record when an identifier occurs twice. Records without a load are
        // entered here too: they count towards sawEveryTitle but do not become members of the
        // alignment.
        titled.try_emplace(record->reminderID(), record, *title);
        if (const auto load = record->cognitiveLoad())
            members.push_back({record->reminderID(), *title, *load, record->loadWasUserSet() == true, record->taskCategoryRaw()});
    }
    const platform::Date now = clock().now();
    // The alignment answers in identifier order (a map), which is the order the changes are made in.
    for (const auto& [id, load] : LearnedLoadModel::familyAlignment(members, LearnedLoadModel::kAlignmentSpread)) {
        const auto found = titled.find(id);
        // A load the user set goes into the alignment as a member, flagged as such, but is not
        // overwritten by its answer.
        if (found == titled.end() || found->second.first->loadWasUserSet() == true)
            continue;
        found->second.first->setCognitiveLoad(load);
        const QString key = learningKey(found->second.second);
        // With an empty learning key the record still gets its new load and counts as changed;
        // only the learned entry is left out.
        if (!key.isEmpty()) {
            LearnedLoadModel::Entry& entry = learnedLoads.entries[key];
            entry.familyKey = LearnedLoadModel::familyKey(found->second.second);
            entry.inferred = load;
            entry.lastUpdated = now;
            // Replaces the map that entry refers into, so entry must not be used after this line.
            learnedLoads = learnedLoads.pruned();
        }
        ++result.changed;
        result.lastChangedID = id;
    }
    // One untitled record is enough to make this false: nine titled and one untitled leave the
    // pass to be repeated. A store without titled records does not count as seen either.
    result.sawEveryTitle = !titled.empty() && untitled == 0;
    return result;
}

namespace {

// State of one sweep, held by shared_ptr because it has to outlive each step: the classifier's
// callback and the posted next step both keep it alive.
struct LoadSweepRun {
    bool includeFamilyReconcile = false;
    std::vector<std::shared_ptr<TaskMeta>> candidates;
    std::size_t next = 0;
    std::map<QString, QString> titles;
    std::optional<QString> lastChanged;
    MirnArch::LoadSweepOutcome outcome;
    std::function<void(MirnArch::LoadSweepOutcome)> done;
};

void loadSweepFinish(MirnArch& arch, const std::shared_ptr<LoadSweepRun>& run)
{
    MirnArch::LoadSweepOutcome& outcome = run->outcome;
    const auto profile = arch.ensurePersonalSpeedProfile();
    if (run->includeFamilyReconcile && profile && arch.modelContext()) {
        LearnedLoadModel model = profile->learnedLoadModel();
        const MirnArch::FamilyReconcile reconcile = arch.reconcileLoadFamilies(*arch.modelContext(), model, run->titles);
        // The family pass runs last, so its last changed task takes the place of one moved by a
        // model answer as the task handed to the replan.
        if (reconcile.lastChangedID)
            run->lastChanged = reconcile.lastChangedID;
        if (reconcile.changed > 0) {
            profile->storeLearnedLoadModel(model, arch.clock().now());
            try {
                arch.modelContext()->save();
            } catch (const platform::StoreError&) {
                // Written with the next save.
            }
        }
        outcome.reconciled = reconcile.changed;
        outcome.reconcileSawTitles = reconcile.sawEveryTitle;
    }
    // Replans once for the whole sweep. With two tasks moved and three reconciled, only the last
    // changed identifier is passed on.
    if (outcome.moved + outcome.reconciled > 0 && run->lastChanged) {
        arch.replanForReminderDueDate(*run->lastChanged);
        outcome.didReplan = true;
    }
    // The done mark is written only after a pass that saw every title, since families could not be
    // compared fully without them.
    if (run->includeFamilyReconcile && outcome.reconcileSawTitles)
        arch.defaults().setBool(QString::fromLatin1(MirnArch::kLoadFamilyReconcileDoneKey), true);
    if (arch.modelContext() && arch.loadSweepCandidates(*arch.modelContext(), arch.refiningTaskIDs()).empty())
        arch.loadSweepConverged = true;
    MirnArch::tasksLogger().notice(
        "load sweep: scanned=%{public}ld classified=%{public}ld moved=%{public}ld reconciled=%{public}ld replan=%{bool,public}d",
        outcome.scanned, outcome.classified, outcome.moved, outcome.reconciled, outcome.didReplan);
    // Lowered after the replan and before done runs: a sweep scheduled during the replan is turned
    // away, while done may schedule a new one.
    arch.loadSweepInFlight = false;
    if (run->done)
        run->done(outcome);
}

// One candidate at a time; the next one is asked only after the model answered the last.
void loadSweepStep(QPointer<MirnArch> self, const std::shared_ptr<LoadSweepRun>& run)
{
    if (!self)
        return;
    MirnArch& arch = *self;
    while (run->next < run->candidates.size()) {
        // The index advances before the question is asked, so a candidate is asked at most once
        // per run, even when no answer comes back for it.
        const std::shared_ptr<TaskMeta> record = run->candidates[run->next++];
        const std::optional<QString> title = arch.loadSweepTitle(*record, run->titles);
        if (!title)
            continue;
        ++run->outcome.scanned;
        const std::optional<QString> notes = record->notes().isEmpty() ? std::nullopt : std::optional<QString>(record->notes());
        const QString learning = *title;
        // The callback may run after the MirnArch is gone, so it holds a QPointer and checks it
        // first. It captures the record and the title used for the question, so the answer is
        // learned under that same title.
        arch.foundationClassifier().refineClassification(learning, notes, [self, run, record, learning](std::optional<ModelClassification> answer) {
            if (!self)
                return;
            if (answer) {
                ++run->outcome.classified;
                if (const auto profile = self->ensurePersonalSpeedProfile()) {
                    // Read anew for each answer, because the previous answer stored its own
                    // changes; a copy kept across steps would overwrite them.
                    LearnedLoadModel model = profile->learnedLoadModel();
                    const bool moved = self->writeModelAnswerLearning(*answer, *record, learning, model);
                    profile->storeLearnedLoadModel(model, self->clock().now());
                    try {
                        if (self->modelContext())
                            self->modelContext()->save();
                    } catch (const platform::StoreError&) {
                        // Written with the next save.
                    }
                    if (moved) {
                        ++run->outcome.moved;
                        run->lastChanged = record->reminderID();
                    }
                }
            }
            // Posted rather than called directly, so the stack unwinds between candidates even if
            // the classifier answers at once. An empty answer also gets here, and the run goes on.
            platform::postTo(self, [self, run] { loadSweepStep(self, run); });
        });
        return;
    }
    // Reached only when the loop finds no further candidate with a title, which includes a run
    // that had none from the start.
    loadSweepFinish(arch, run);
}

}  // namespace

void MirnArch::runLoadSweep(bool includeFamilyReconcile, std::function<void(LoadSweepOutcome)> done)
{
    // scheduleLoadSweep raised the flag before posting, and the model or context may have gone
    // since. The flag has to be lowered here, or later requests would be turned away. done still
    // gets an empty outcome.
    if (!services_.foundationModelStatus().isActive() || !modelContext_ || !ensurePersonalSpeedProfile()) {
        loadSweepInFlight = false;
        if (done)
            done(LoadSweepOutcome{});
        return;
    }
    auto run = std::make_shared<LoadSweepRun>();
    run->includeFamilyReconcile = includeFamilyReconcile;
    run->done = std::move(done);
    for (const platform::Reminder& reminder : calendarManager().reminders())
        run->titles.try_emplace(reminder.calendarItemIdentifier, reminder.title);
    run->candidates = loadSweepCandidates(*modelContext_, refiningTaskIDs_);
    loadSweepStep(QPointer<MirnArch>(this), run);
}

// A record is a candidate until its classification source names the model, unless it is in the
// excluded set, for which callers pass the tasks now being refined.
std::vector<std::shared_ptr<TaskMeta>> MirnArch::loadSweepCandidates(platform::ModelContext& context,
                                                                     const std::set<QString>& excluding) const
{
    std::vector<std::shared_ptr<TaskMeta>> records;
    try {
        records = context.fetch<TaskMeta>();
    } catch (const platform::StoreError&) {
        return {};
    }
    std::vector<std::shared_ptr<TaskMeta>> candidates;
    for (auto& record : records) {
        if (record->classificationSource() == QStringLiteral("foundationModel") || excluding.contains(record->reminderID()))
            continue;
        candidates.push_back(std::move(record));
    }
    return candidates;
}

}  // namespace mirn
