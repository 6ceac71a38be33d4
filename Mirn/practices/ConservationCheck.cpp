/*
 * Compares, task by task, the time planned with the time the scheduled blocks give, and says why
 * they differ. One check() walks the sorted input tables and gathers a subject per task; the other
 * turns each subject into a row with a flag, an optional correction note and the seconds left
 * unaccounted for. Flags and notes store figures and become text when value() is called. Amounts
 * that are not finite count as 0, and a difference of up to 60 seconds raises no flag. Two further
 * functions pick out and sort the rows worth showing.
 */
#include "practices/ConservationCheck.h"

#include <QChar>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

namespace mirn {

namespace {

// A NaN would spread through the sums and make each comparison with a limit false, so it counts as
// 0. Negative amounts pass through unchanged.
double conservedAmount(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

double conservedValue(const std::map<QString, double>& map, const QString& id)
{
    const auto entry = map.find(id);
    return entry == map.end() ? 0.0 : conservedAmount(entry->second);
}

// Sums the work blocks of each task: two blocks of 1800 seconds give 3600. A task whose blocks do
// not count as work has no entry, which readers treat as 0.
std::map<QString, double> conservedRenderedSeconds(const std::vector<ScheduledBlockRef>& blocks)
{
    std::map<QString, double> rendered;
    for (const ScheduledBlockRef& block : ConservationCheck::workBlocks(blocks))
        rendered[block->taskID()] += conservedAmount(block->duration());
    return rendered;
}

QString overText(double over)
{
    return QStringLiteral("OVER by ") + ConservationCheck::durationText(over) + QStringLiteral(" rendered against what this work has");
}

// Walks a container sorted by id alongside ids asked in ascending order: each id costs a step or two
// rather than a search of the whole tree.
template <class Container>
class SortedCursor {
public:
    // Keeps iterators into the container, which must therefore outlive the cursor and stay
    // unchanged while it is used.
    explicit SortedCursor(const Container& container) : at_(container.begin()), end_(container.end()) {}

    // The element of `id`, or none; every id asked is not below the one asked before.
    const typename Container::value_type* find(const QString& id)
    {
        // The cursor only moves forward. Over the keys a, b, d, asking for c passes b, stops at d
        // and answers none, and a later request for d still finds it. Asking for a lower id than
        // before would miss its entry.
        while (at_ != end_ && keyOf(*at_) < id)
            ++at_;
        return at_ != end_ && !(id < keyOf(*at_)) ? &*at_ : nullptr;
    }
    bool contains(const QString& id) { return find(id) != nullptr; }

private:
    // The two overloads let one cursor walk sets, whose element is the key itself, and maps, whose
    // element is a pair.
    static const QString& keyOf(const QString& key) { return key; }
    template <class Value>
    static const QString& keyOf(const std::pair<const QString, Value>& entry) { return entry.first; }

    typename Container::const_iterator at_;
    typename Container::const_iterator end_;
};

// The seconds of `id` in a map walked by a cursor; 0 when absent.
double conservedValue(SortedCursor<std::map<QString, double>>& cursor, const QString& id)
{
    const auto* entry = cursor.find(id);
    return entry ? conservedAmount(entry->second) : 0.0;
}

const QString kPacingNoDay =
    QStringLiteral("this window's pacing gave it no day on purpose; it is due far enough out that a later week admits it");

}  // namespace

// The meaning of seconds follows the kind: the whole shortfall for carried, paced and both waits
// kinds, the excess for over, and the uncovered part for shortBy. value() reads beyondSeconds and
// heldBack only when reasons holds beyondWindow, and pooledDay only for waitsPooled.
ConservationCheck::Flag::Flag(Kind kind, double seconds, std::uint8_t reasons, double beyondSeconds, bool heldBack, QString pooledDay)
    : kind_(kind), reasons_(reasons), heldBack_(heldBack), seconds_(seconds), beyondSeconds_(beyondSeconds), pooledDay_(std::move(pooledDay))
{
}

QString ConservationCheck::Flag::value() const
{
    switch (kind_) {
    case Kind::none: return {};
    case Kind::carried:
        return QStringLiteral("CARRIED: the planner is holding ") + durationText(seconds_)
            + QStringLiteral(" of this back past the end of this window");
    case Kind::paced:
        return QStringLiteral("PACED: ") + durationText(seconds_)
            + QStringLiteral(" of this is planned for a later week; this work runs past the end of this window");
    case Kind::waitsPooled:
        return QStringLiteral("WAITS: this window's share of it was pooled into one real sitting on \"") + pooledDay_
            + QStringLiteral("\"; it is due far enough out that a later week admits it");
    case Kind::waits: return QStringLiteral("WAITS: ") + kPacingNoDay;
    case Kind::over: return overText(seconds_);
    // The one kind that continues below the switch, because its text is put together from several
    // reasons.
    case Kind::shortBy: break;
    }
    // The reason bits are independent, so more than one may be named, in the fixed order of these
    // tests. With 5400 seconds and only noSlot set, the text is "SHORT by 1h 30m: no slot anywhere
    // would take the remainder".
    QStringList reasons;
    if (reasons_ & beyondWindow) {
        const QString amount = durationText(beyondSeconds_);
        reasons.append(heldBack_ ? QStringLiteral("the planner is holding ") + amount + QStringLiteral(" of this back past the end of this window")
                                 : amount + QStringLiteral(" of this is planned for a later week; this work runs past the end of this window"));
    }
    if (reasons_ & pacingNoDay)
        reasons.append(kPacingNoDay);
    if (reasons_ & noSlot)
        reasons.append(QStringLiteral("no slot anywhere would take the remainder"));
    if (reasons_ & capacity)
        reasons.append(QStringLiteral("deferred for capacity: CU budget, work-ahead cap, or novelty ceiling"));
    if (reasons_ & eveningEdge)
        reasons.append(QStringLiteral("deferred: would cross the protected evening edge"));
    if (reasons_ & sessionCeiling) {
        reasons.append(QStringLiteral(
            "this window gave it one pacing day and the per-session ceiling capped it there; the rest re-paces as a future session"));
    }
    return QStringLiteral("SHORT by ") + durationText(seconds_) + QStringLiteral(": ")
        + (reasons.isEmpty() ? QStringLiteral("the engine surfaced no reason for this") : reasons.join(QStringLiteral("; ")));
}

QString ConservationCheck::Note::value() const
{
    // A note without a basis is the default state of a row and reads as an empty string.
    return basis_ ? correctionNote(*basis_, declared_, planned_) : QString();
}

std::vector<ScheduledBlockRef> ConservationCheck::workBlocks(const std::vector<ScheduledBlockRef>& blocks)
{
    std::vector<ScheduledBlockRef> work;
    for (const ScheduledBlockRef& block : blocks) {
        if (countsAsWork(*block))
            work.push_back(block);
    }
    return work;
}

// Unites the tasks that have work blocks with those named in the four sets, so a task that
// received no block at all is still checked. The set removes duplicates and gives the ascending
// order that the cursors in check() need.
std::set<QString> ConservationCheck::taskIDsToCheck(const std::vector<ScheduledBlockRef>& workBlocks, const std::set<QString>& a,
                                                    const std::set<QString>& b, const std::set<QString>& c,
                                                    const std::set<QString>& d)
{
    std::set<QString> ids;
    for (const ScheduledBlockRef& block : workBlocks)
        ids.insert(block->taskID());
    for (const std::set<QString>* set : {&a, &b, &c, &d})
        ids.insert(set->begin(), set->end());
    return ids;
}

int ConservationCheck::roundedMinutes(double seconds)
{
    if (!std::isfinite(seconds))
        return 0;
    // Halves round away from zero: 90 seconds give 2 minutes and -90 give -2.
    const double minutes = std::round(seconds / 60.0);
    // Converting a double outside the range of int is undefined, so such a value gives 0.
    if (minutes > static_cast<double>(std::numeric_limits<int>::max()) || minutes < static_cast<double>(std::numeric_limits<int>::min()))
        return 0;
    return static_cast<int>(minutes);
}

QString ConservationCheck::durationText(double seconds)
{
    // The sign is dropped, and callers word the direction themselves. Rounding to minutes comes
    // before the split into hours, so 3580 seconds read "1h" and not "60m"; 5400 read "1h 30m".
    const double minutes = std::isfinite(seconds) ? std::round(std::fabs(seconds) / 60.0) : 0.0;
    // The cap keeps the conversion to qint64 defined for huge finite inputs.
    const qint64 m = static_cast<qint64>(std::min(minutes, 1e15));
    if (m < 60)
        return QString::number(m) + QLatin1Char('m');
    const qint64 h = m / 60;
    const qint64 r = m % 60;
    return r == 0 ? QString::number(h) + QLatin1Char('h') : QStringLiteral("%1h %2m").arg(h).arg(r);
}

QString ConservationCheck::correctionNote(const DurationCorrectionSource& basis, double declared, double planned)
{
    // Positive when the plan is shorter than the declaration. Declared 3600 and planned 5400 give
    // -1800, which reads as "30m more time than declared".
    const double diff = declared - planned;
    QString basisText;
    switch (basis.kind) {
    case DurationCorrectionSource::Kind::recurring: basisText = QStringLiteral("this exact task has taken you before"); break;
    case DurationCorrectionSource::Kind::floor: basisText = QStringLiteral("your overall pace on this kind of work"); break;
    case DurationCorrectionSource::Kind::concept_:
        basisText = QStringLiteral("tasks like \"") + basis.conceptKey + QStringLiteral("\" have taken you before");
        break;
    }
    return QStringLiteral("Mirn has learned this takes you ") + durationText(std::fabs(diff)) + QLatin1Char(' ')
        + (diff > 0 ? QStringLiteral("less") : QStringLiteral("more")) + QStringLiteral(" time than declared, based on ") + basisText
        + QStringLiteral(". Planned ") + durationText(planned) + QStringLiteral(" against a declared ") + durationText(declared)
        + QLatin1Char('.');
}

ConservationCheck::Result ConservationCheck::check(const Input& input)
{
    // Must stay alive as long as the rendered cursor below, which points into it.
    const std::map<QString, double> renderedByTask = conservedRenderedSeconds(input.blocks);
    // The ids come in order, and every table is sorted by id: each is walked once alongside them.
    SortedCursor titles(input.titles);
    SortedCursor declaredSeconds(input.declaredSeconds);
    SortedCursor rendered(renderedByTask);
    SortedCursor laterWeekSeconds(input.laterWeekSeconds);
    SortedCursor heldBackSeconds(input.heldBackSeconds);
    SortedCursor plannedByTask(input.plannedByTask);
    SortedCursor pacingNoDayIDs(input.pacingNoDayIDs);
    SortedCursor noSlotIDs(input.noSlotIDs);
    SortedCursor capacityDeferredIDs(input.capacityDeferredIDs);
    SortedCursor eveningEdgeDeferredIDs(input.eveningEdgeDeferredIDs);
    SortedCursor sessionCeilingIDs(input.sessionCeilingIDs);
    SortedCursor pooledSittingDays(input.pooledSittingDays);
    std::vector<Subject> subjects;
    subjects.reserve(input.taskIDs.size());
    for (const QString& id : input.taskIDs) {
        Subject& subject = subjects.emplace_back();
        subject.id = id;
        const auto* title = titles.find(id);
        // A task without a title is shown under its id.
        subject.title = title ? title->second : id;
        subject.declared = conservedValue(declaredSeconds, id);
        subject.rendered = conservedValue(rendered, id);
        subject.laterWeekSeconds = conservedValue(laterWeekSeconds, id);
        subject.heldBackSeconds = conservedValue(heldBackSeconds, id);
        // Left unset when the task has no planned entry, and the row then plans the declared time.
        if (const auto* planned = plannedByTask.find(id))
            subject.planned = planned->second;
        if (pacingNoDayIDs.contains(id))
            subject.lists |= Flag::pacingNoDay;
        if (noSlotIDs.contains(id))
            subject.lists |= Flag::noSlot;
        if (capacityDeferredIDs.contains(id))
            subject.lists |= Flag::capacity;
        if (eveningEdgeDeferredIDs.contains(id))
            subject.lists |= Flag::eveningEdge;
        if (sessionCeilingIDs.contains(id))
            subject.lists |= Flag::sessionCeiling;
        // Points into the input instead of copying. The call below finishes while the input is
        // still alive, and the flag takes its own copy of the text.
        if (const auto* pooled = pooledSittingDays.find(id))
            subject.pooledDay = &pooled->second;
    }
    return check(std::move(subjects));
}

// Moves the ids, titles and correction bases out of the subjects, so the vector is spent
// afterwards.
ConservationCheck::Result ConservationCheck::check(std::vector<Subject>&& subjects)
{
    Result result;
    result.rows.reserve(subjects.size());
    for (Subject& subject : subjects) {
        Row row;
        row.id = std::move(subject.id);
        row.title = std::move(subject.title);
        row.declared = conservedAmount(subject.declared);
        row.rendered = conservedAmount(subject.rendered);
        const double laterWeek = conservedAmount(subject.laterWeekSeconds);
        const double heldBack = std::max(conservedAmount(subject.heldBackSeconds), 0.0);
        // The larger of the two figures counts, not their sum, so time that appears in both is not
        // counted twice. The clamp on heldBack also keeps beyond from going negative.
        const double beyond = std::max(heldBack, laterWeek);

        row.planned = row.declared;
        if (subject.planned) {
            row.planned = conservedAmount(subject.planned->seconds);
            // The note needs both a learned basis and a difference of more than one second.
            if (subject.planned->basis && std::fabs(row.declared - row.planned) > 1.0)
                row.correctionNote = Note(std::move(*subject.planned->basis), row.declared, row.planned);
        }

        // Shortfall is measured against the plan, but excess against the larger of declared and
        // planned. Declared 3600, planned 2700 and rendered 3300 give a shortfall of -600 and an
        // excess of -300, so neither is flagged.
        const double shortfall = row.planned - row.rendered;
        const double target = std::max(row.declared, row.planned);
        // A task with neither declared nor planned time has nothing to exceed, so it cannot be
        // over.
        const double over = target > 0.0 ? row.rendered - target : 0.0;
        const double covered = std::min(shortfall, beyond);
        // Takes off what lies beyond this window. Planned 7200, rendered 3600 and 2700 in a later
        // week give a shortfall of 3600, of which 900 stay uncovered. A negative shortfall passes
        // through as it is.
        const double uncovered = covered >= 0.0 ? shortfall - covered : shortfall;

        const bool pacingNoDay = (subject.lists & Flag::pacingNoDay) != 0;
        const bool noSlot = (subject.lists & Flag::noSlot) != 0;
        const bool capacity = (subject.lists & Flag::capacity) != 0;
        const bool edge = (subject.lists & Flag::eveningEdge) != 0;
        const bool ceiling = (subject.lists & Flag::sessionCeiling) != 0;
        // Time beyond the window is not among these reasons; it counts through uncovered instead.
        const bool explained = noSlot || capacity || edge || pacingNoDay || ceiling;
        // On a tie the later-week wording wins, because the comparison is strict.
        const bool heldBackMore = laterWeek < heldBack;

        // Time beyond this window explains the shortfall to within a minute, so this outranks the
        // listed reasons and none of them is named.
        if (shortfall > 60.0 && beyond > 60.0 && uncovered <= 60.0) {
            row.flag = Flag(heldBackMore ? Flag::Kind::carried : Flag::Kind::paced, shortfall);
        } else if (shortfall > 60.0 && pacingNoDay && row.rendered <= 60.0 && beyond <= 60.0 && !noSlot && !capacity && !edge && !ceiling) {
            // Reached when pacing is the sole listed reason, at most a minute was rendered and no
            // more than a minute lies beyond the window. Any further reason leads to the SHORT
            // text below, which can name several.
            row.flag = subject.pooledDay ? Flag(Flag::Kind::waitsPooled, shortfall, 0, 0.0, false, *subject.pooledDay)
                                         : Flag(Flag::Kind::waits, shortfall);
        } else if (shortfall > 60.0) {
            // The mask lets through the five list bits only; beyondWindow is decided here from the
            // figures.
            auto reasons = static_cast<std::uint8_t>(
                subject.lists & (Flag::pacingNoDay | Flag::noSlot | Flag::capacity | Flag::eveningEdge | Flag::sessionCeiling));
            if (beyond > 60.0)
                reasons |= Flag::beyondWindow;
            // With the 900 uncovered seconds from the example above and no listed reason, the text
            // opens "SHORT by 15m: 45m of this is planned for a later week".
            row.flag = Flag(Flag::Kind::shortBy, uncovered, reasons, std::min(std::max(shortfall, 0.0), beyond), heldBackMore);
        } else if (over > 60.0) {
            row.flag = Flag(Flag::Kind::over, over);
        }

        // A listed reason accounts for the whole shortfall, so a row can carry a SHORT flag and
        // still have 0 unaccounted seconds. An excess is counted in full whether or not a reason
        // is listed.
        if (over > 60.0 || explained) {
            row.overrunSeconds = over > 60.0 ? over : 0.0;
            row.unaccountedSeconds = row.overrunSeconds;
        } else if (shortfall > 60.0) {
            // Without a listed reason, only the part not covered beyond this window counts: 900
            // seconds in the example above.
            row.unaccountedSeconds = std::max(uncovered, 0.0);
        }
        result.totalUnaccountedSeconds += row.unaccountedSeconds;
        result.rows.push_back(std::move(row));
    }
    return result;
}

std::vector<ConservationCheck::Row> ConservationCheck::flaggedRows(const std::vector<Row>& rows)
{
    std::vector<Row> flagged;
    // Selects by unaccounted time and not by flag, so a row whose difference is explained by a
    // listed reason is left out.
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(flagged), [](const Row& row) { return row.unaccountedSeconds > 0.0; });
    // Largest first; the stable sort keeps rows with equal amounts in the order they came in.
    std::stable_sort(flagged.begin(), flagged.end(), [](const Row& a, const Row& b) { return a.unaccountedSeconds > b.unaccountedSeconds; });
    return flagged;
}

// Judges the blocks against the declared time alone, without learned durations or deferral lists.
// A task with no block that counts as work does not appear.
std::vector<ConservationCheck::Row> ConservationCheck::overAllocationRows(const std::vector<ScheduledBlockRef>& blocks,
                                                                          const std::map<QString, double>& declared,
                                                                          const std::map<QString, QString>& titles)
{
    std::vector<Row> rows;
    for (const auto& [id, rendered] : conservedRenderedSeconds(blocks)) {
        const double declaredSeconds = conservedValue(declared, id);
        // Without a positive declared time there is nothing to compare with, so a missing entry,
        // which reads as 0, is skipped.
        if (!(declaredSeconds > 0.0))
            continue;
        const double over = rendered - declaredSeconds;
        // Exactly 60 seconds are still tolerated: declared 3600 and rendered 3660 are skipped,
        // while 3720 are reported as 120 over.
        if (!(over > 60.0))
            continue;
        Row row;
        row.id = id;
        const auto title = titles.find(id);
        row.title = title == titles.end() ? id : title->second;
        row.declared = declaredSeconds;
        // No learned duration enters here, so the plan equals the declaration and the row gets no
        // correction note.
        row.planned = declaredSeconds;
        row.rendered = rendered;
        row.flag = Flag(Flag::Kind::over, over);
        row.unaccountedSeconds = over;
        row.overrunSeconds = over;
        rows.push_back(std::move(row));
    }
    // The rows were built in ascending id order, and the stable sort keeps that order among equal
    // overruns.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.overrunSeconds > b.overrunSeconds; });
    return rows;
}

}  // namespace mirn
