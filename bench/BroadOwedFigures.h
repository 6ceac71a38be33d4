#pragma once

// What one composition of a broad fortnight (BroadFortnights.h) does with the work it owes: overdue
// work in the first two open days, beside capped EDF's; overdue tasks given nothing; the rest of a
// locked undated task placed, named or lost; a week warning on a fortnight whose deadlines are all met;
// misses capped EDF meets while later-due or undated work sits before the due.

#include "BroadFortnights.h"

#include <string>

namespace mirn::bench {

struct OwedFigures {
    // Overdue work owed, and laid in the open hours of the first two open days (the held-back evening
    // too, as for any work due soon) by the plan and by capped EDF; overdue tasks, those given nothing.
    double overdueOwed = 0.0;
    double overdueEarly = 0.0;
    double overdueEarlyCapped = 0.0;
    std::size_t overdueTasks = 0;
    std::size_t overdueUntouched = 0;
    // Undated tasks with locked time and more to do: the rest placed whole; else named to the person;
    // else lost.
    std::size_t lockedRests = 0;
    std::size_t restsPlaced = 0;
    std::size_t restsNamed = 0;
    std::size_t restsLost = 0;
    // Fortnights whose deadlines are all met like for like (their overdue work planned whole), and of
    // them those the week surface warns of; the first warning's words, and where it was drawn.
    std::size_t fullyMet = 0;
    std::size_t fullyMetWarned = 0;
    std::string warningExample;
    // Deadlines missed like for like that capped EDF meets; of them, with later-due or undated work in
    // the open hours before the due; of those, with it on the due day or the day before.
    std::size_t cappedOnlyMisses = 0;
    std::size_t laterBefore = 0;
    std::size_t laterNearDue = 0;
    // The share of the overdue tasks that moved, summed over the small edits that found any planned.
    double movedOverdue = 0.0;
    int overdueEdits = 0;

    OwedFigures& operator+=(const OwedFigures& o)
    {
        overdueOwed += o.overdueOwed;
        overdueEarly += o.overdueEarly;
        overdueEarlyCapped += o.overdueEarlyCapped;
        overdueTasks += o.overdueTasks;
        overdueUntouched += o.overdueUntouched;
        lockedRests += o.lockedRests;
        restsPlaced += o.restsPlaced;
        restsNamed += o.restsNamed;
        restsLost += o.restsLost;
        fullyMet += o.fullyMet;
        fullyMetWarned += o.fullyMetWarned;
        if (warningExample.empty())
            warningExample = o.warningExample;
        cappedOnlyMisses += o.cappedOnlyMisses;
        laterBefore += o.laterBefore;
        laterNearDue += o.laterNearDue;
        movedOverdue += o.movedOverdue;
        overdueEdits += o.overdueEdits;
        return *this;
    }

    // `likeForLike` is the composition's own measure (BroadFigures::measure).
    static OwedFigures measure(const BroadFortnight& f, const WindowComposition& composition, const BroadFigures& likeForLike)
    {
        OwedFigures figures;
        std::vector<BroadFortnight::Piece> cappedPieces;
        const std::set<QString> capped = f.earliestDeadlineFirst(true, &cappedPieces);
        const std::vector<BroadFortnight::Piece> planned = workPieces(composition);
        figures.countOverdueEarly(f, planned, cappedPieces);
        figures.countOverdueUntouched(f, planned);
        figures.countLockedRests(f, planned, BroadFigures::named(composition));
        figures.countWarnedWhenMet(f, composition, planned, likeForLike);
        figures.countLaterWorkBeforeMisses(f, planned, capped, likeForLike.missedIDs);
        return figures;
    }

    // After a small edit: the share of the overdue tasks (other than the edited one) that moved.
    void countOverdueMoved(const BroadFortnight& f, const WindowComposition& before, const WindowComposition& after,
                           const QString& edited)
    {
        std::set<QString> overdue;
        for (const BroadFortnight::TaskSpec* task : f.overdueByDeadline())
            overdue.insert(task->id);
        const MovedShares moved = movedShares(before, after, edited, &overdue);
        if (!moved.counted)
            return;
        movedOverdue += moved.tasks;
        ++overdueEdits;
    }

private:
    using Pieces = std::vector<BroadFortnight::Piece>;

    static Pieces workPieces(const WindowComposition& composition)
    {
        Pieces pieces;
        for (const ScheduledBlockRef& block : composition.blocks)
            if (isWorkBlock(*block) && !block->isHabitBlock)
                pieces.push_back({block->taskID(), {block->scheduledTime(), block->endTime()}});
        return pieces;
    }

    static std::map<QString, double> secondsByTask(const Pieces& pieces)
    {
        std::map<QString, double> seconds;
        for (const BroadFortnight::Piece& piece : pieces)
            seconds[piece.taskID] += piece.span.end - piece.span.start;
        return seconds;
    }

    // The open hours of day `index`, the held-back evening with them.
    static std::vector<DateInterval> openHours(const BroadFortnight& f, int index)
    {
        const OpenDay& day = f.days[static_cast<std::size_t>(index)];
        std::vector<DateInterval> hours = day.regular;
        hours.insert(hours.end(), day.evening.begin(), day.evening.end());
        return hours;
    }

    static std::vector<DateInterval> firstOpenDaysHours(const BroadFortnight& f, int count)
    {
        std::vector<DateInterval> hours;
        for (int i = 0; i < kBroadDays && count > 0; ++i) {
            if (f.days[static_cast<std::size_t>(i)].closed)
                continue;
            const std::vector<DateInterval> day = openHours(f, i);
            hours.insert(hours.end(), day.begin(), day.end());
            --count;
        }
        return hours;
    }

    // Seconds of each overdue task in `hours`, up to what it owes.
    static double overdueIn(const BroadFortnight& f, const Pieces& pieces, const std::vector<DateInterval>& hours)
    {
        std::map<QString, double> laid;
        for (const BroadFortnight::Piece& piece : pieces)
            laid[piece.taskID] += overlap(piece.span.start, piece.span.end, hours);
        double sum = 0.0;
        for (const BroadFortnight::TaskSpec* task : f.overdueByDeadline())
            sum += std::min(task->seconds, laid[task->id]);
        return sum;
    }

    // Overdue minutes in the first two open days, of what they owe, for the plan and capped EDF.
    void countOverdueEarly(const BroadFortnight& f, const Pieces& planned, const Pieces& cappedPieces)
    {
        const std::vector<DateInterval> early = firstOpenDaysHours(f, 2);
        for (const BroadFortnight::TaskSpec* task : f.overdueByDeadline())
            overdueOwed += task->seconds;
        overdueEarly += overdueIn(f, planned, early);
        overdueEarlyCapped += overdueIn(f, cappedPieces, early);
    }

    // Overdue tasks with no work anywhere in the plan.
    void countOverdueUntouched(const BroadFortnight& f, const Pieces& planned)
    {
        const std::map<QString, double> seconds = secondsByTask(planned);
        for (const BroadFortnight::TaskSpec* task : f.overdueByDeadline()) {
            ++overdueTasks;
            const auto found = seconds.find(task->id);
            overdueUntouched += found == seconds.end() || found->second < 1.0 ? 1 : 0;
        }
    }

    // Undated tasks with locked time and a rest beyond it: the task planned whole, else named, else lost.
    void countLockedRests(const BroadFortnight& f, const Pieces& planned, const std::set<QString>& named)
    {
        const std::map<QString, double> seconds = secondsByTask(planned);
        for (const BroadFortnight::TaskSpec& task : f.tasks()) {
            if (task.dueDay || f.owedBeyondLock(task) < 60.0 || f.owedBeyondLock(task) > task.seconds - 1.0)
                continue;
            ++lockedRests;
            const auto found = seconds.find(task.id);
            const bool whole = found != seconds.end() && found->second >= task.seconds - 60.0;
            restsPlaced += whole ? 1 : 0;
            restsNamed += !whole && named.contains(task.id) ? 1 : 0;
            restsLost += !whole && !named.contains(task.id) ? 1 : 0;
        }
    }

    // A fortnight with every deadline met like for like and its overdue work planned whole, and
    // whether the week surface, as the composition leaves it for the app, warns all the same.
    void countWarnedWhenMet(const BroadFortnight& f, const WindowComposition& composition, const Pieces& planned,
                            const BroadFigures& likeForLike)
    {
        if (likeForLike.met != likeForLike.deadlines)
            return;
        const std::map<QString, double> seconds = secondsByTask(planned);
        for (const BroadFortnight::TaskSpec* task : f.overdueByDeadline()) {
            const auto found = seconds.find(task->id);
            if (found == seconds.end() || found->second < task->seconds - 60.0)
                return;
        }
        ++fullyMet;
        const std::optional<PlanOverflow::WeekSurface>& surface = composition.weekShortfallSurface;
        if (!surface)
            return;
        ++fullyMetWarned;
        QString words = surface->reported.headline;
        if (surface->reported.shortfallLine)
            words += QLatin1Char(' ') + *surface->reported.shortfallLine;
        // What fits, as the surface lists it below its headline: the first few lines.
        const std::vector<QString>& fits = surface->reported.fitsLines;
        for (std::size_t i = 0; i < std::min<std::size_t>(3, fits.size()); ++i)
            words += QStringLiteral(" / ") + fits[i];
        if (fits.size() > 3)
            words += QStringLiteral(" / ...");
        warningExample = QStringLiteral("\"%1\" (%2, draw %3)")
                             .arg(words, QString::fromLatin1(weekKinds()[static_cast<std::size_t>(f.kind)].name))
                             .arg(f.seed)
                             .toStdString();
    }

    // Deadlines missed like for like that capped EDF meets, and of them those where work due later
    // or undated lies in the open hours before the due (work at a time the person fixed left out), and
    // where it lies there on the due day or the day before.
    void countLaterWorkBeforeMisses(const BroadFortnight& f, const Pieces& planned, const std::set<QString>& capped,
                                    const std::set<QString>& missed)
    {
        std::map<QString, const BroadFortnight::TaskSpec*> specs;
        for (const BroadFortnight::TaskSpec& task : f.tasks())
            specs[task.id] = &task;
        std::set<std::pair<QString, qint64>> fixedStarts;
        for (const BroadFortnight::FixedTime& fixed : f.fixedTimes())
            fixedStarts.insert({fixed.taskID, std::llround(fixed.start.timeIntervalSince1970())});
        for (const QString& id : missed) {
            if (!capped.contains(id))
                continue;
            ++cappedOnlyMisses;
            const BroadFortnight::TaskSpec& task = *specs.at(id);
            const Date due = *f.deadline(task);
            std::vector<DateInterval> before, nearDue;
            for (int i = 0; i <= *task.dueDay && i < kBroadDays; ++i) {
                for (const DateInterval& hours : openHours(f, i)) {
                    const DateInterval span{hours.start, std::min(hours.end, due)};
                    if (!(span.start < span.end))
                        continue;
                    before.push_back(span);
                    if (i + 1 >= *task.dueDay)
                        nearDue.push_back(span);
                }
            }
            bool later = false, near = false;
            for (const BroadFortnight::Piece& piece : planned) {
                const auto other = specs.find(piece.taskID);
                if (other == specs.end() || piece.taskID == id
                    || fixedStarts.contains({piece.taskID, std::llround(piece.span.start.timeIntervalSince1970())}))
                    continue;
                const std::optional<Date> otherDue = f.deadline(*other->second);
                if (otherDue && !(due < *otherDue))
                    continue;
                later = later || overlap(piece.span.start, piece.span.end, before) > 60.0;
                near = near || overlap(piece.span.start, piece.span.end, nearDue) > 60.0;
            }
            laterBefore += later ? 1 : 0;
            laterNearDue += near ? 1 : 0;
        }
    }
};

}  // namespace mirn::bench
