/*
 * Holds the quick-add line's underlines and read-back sentence as timestamps and works out from
 * these how wide and how opaque to draw them at a given moment. Accepted readings arrive through
 * refresh and edits through carry; both stamp what begins or ends now and then push the shared
 * animation horizon forward. When the horizon moves, the caller is given a time at which to call
 * settle, which drops what has finished. The appearance functions change no state, so a finished
 * mark goes on drawing at its end value until it is dropped.
 */
#include "ui/tasks/TasksQuickAddLineMarks.h"

#include <algorithm>

namespace mirn {

namespace {

double quickAddMarkStretch(double elapsed, double duration)
{
    // Elapsed time before the start is negative and gives 0, so a staggered mark waits unseen
    // until its turn.
    return std::clamp(elapsed / duration, 0.0, 1.0);
}

double quickAddMarkEaseOut(double x)
{
    // Cubic ease-out: halfway through, x = 0.5 already gives 1 - 0.125 = 0.875.
    const double rest = 1.0 - x;
    return 1.0 - rest * rest * rest;
}

}  // namespace

std::optional<platform::Date> TasksQuickAddLineMarks::refresh(const std::vector<QuickAddRecognition::Span>& spans,
                                                              const std::optional<QString>& sentence, platform::Date now)
{
    std::vector<RecognitionMark> standing;
    std::vector<RecognitionMark> next;
    for (const RecognitionMark& mark : marks_) {
        if (!mark.retractStart)
            standing.push_back(mark);
        else if (now - *mark.retractStart < kRetractSeconds)
            next.push_back(mark);
    }
    const auto hasSpan = [&spans](const QuickAddRecognition::Span& span) {
        return std::find(spans.begin(), spans.end(), span) != spans.end();
    };
    for (const RecognitionMark& mark : standing) {
        // Spans are compared whole; carry moves the marks along with the text beforehand, so a
        // word that merely shifted is not taken for a lost one.
        if (!hasSpan(mark.span)) {
            RecognitionMark retracting = mark;
            retracting.retractStart = now;
            next.push_back(retracting);
        }
    }
    int newMarks = 0;
    for (const QuickAddRecognition::Span& span : spans) {
        const auto same = std::find_if(standing.begin(), standing.end(),
                                       [&span](const RecognitionMark& mark) { return mark.span == span; });
        // A mark that still holds keeps its landing time and does not land twice; the order counts
        // new marks alone, from 0.
        if (same != standing.end())
            next.push_back(*same);
        else
            next.push_back(RecognitionMark{span, now, newMarks++, std::nullopt});
    }
    marks_ = std::move(next);

    if (sentence && reading_ && reading_->text == *sentence) {
        reading_->dimmed = false;
    } else if (sentence) {
        if (reading_) {
            leaving_ = *reading_;
            leaving_->leaveStart = now;
        }
        // The sentence waits for the last new mark to land: three new marks give 2 * 0.06 + 0.22 +
        // 0.12 = 0.46 s.
        const double delay = newMarks == 0 ? 0.0 : (newMarks - 1) * kStaggerSeconds + kLandSeconds + kSentenceGapSeconds;
        reading_ = ReadingLine{*sentence, now + delay, false, std::nullopt};
    } else if (reading_) {
        leaving_ = *reading_;
        leaving_->leaveStart = now;
        reading_.reset();
    }
    return extendAnimationHorizon(now);
}

std::optional<platform::Date> TasksQuickAddLineMarks::carry(const QString& oldText, const QString& newText, platform::Date now)
{
    if (oldText == newText || marks_.empty())
        return std::nullopt;
    std::vector<QuickAddRecognition::Span> spans;
    spans.reserve(marks_.size());
    for (const RecognitionMark& mark : marks_)
        spans.push_back(mark.span);
    const std::vector<std::optional<QuickAddRecognition::Span>> carried = QuickAddRecognition::carry(spans, oldText, newText);
    std::vector<RecognitionMark> next;
    bool startedRetracting = false;
    for (std::size_t index = 0; index < marks_.size(); ++index) {
        RecognitionMark mark = marks_[index];
        if (index < carried.size() && carried[index]) {
            mark.span = *carried[index];
            next.push_back(mark);
        } else if (!mark.retractStart) {
            mark.retractStart = now;
            next.push_back(mark);
            startedRetracting = true;
        }
        // A mark already retracting that the edit hits again goes at once.
    }
    marks_ = std::move(next);
    // Marks that merely moved start no animation, so the sentence is not dimmed and no settle is
    // asked for.
    if (!startedRetracting)
        return std::nullopt;
    if (reading_)
        reading_->dimmed = true;
    return extendAnimationHorizon(now);
}

void TasksQuickAddLineMarks::clear()
{
    marks_.clear();
    reading_.reset();
    leaving_.reset();
}

void TasksQuickAddLineMarks::settle(platform::Date now)
{
    // A timer set for an earlier horizon does nothing; the later horizon came with a settle time
    // of its own.
    if (now < animatingUntil_)
        return;
    marks_.erase(std::remove_if(marks_.begin(), marks_.end(),
                                [now](const RecognitionMark& mark) {
                                    return mark.retractStart && now - *mark.retractStart >= kRetractSeconds;
                                }),
                 marks_.end());
    if (leaving_ && leaving_->leaveStart && now - *leaving_->leaveStart >= kLeaveSeconds)
        leaving_.reset();
    ++tick_;
}

std::optional<platform::Date> TasksQuickAddLineMarks::extendAnimationHorizon(platform::Date now)
{
    platform::Date until = now;
    for (const RecognitionMark& mark : marks_) {
        const platform::Date end = mark.retractStart ? *mark.retractStart + kRetractSeconds
                                                     : mark.landedAt + mark.order * kStaggerSeconds + kLandSeconds;
        until = std::max(until, end);
    }
    if (reading_)
        until = std::max(until, reading_->revealStart + kRevealSeconds);
    if (leaving_ && leaving_->leaveStart)
        until = std::max(until, *leaving_->leaveStart + kLeaveSeconds);
    // A horizon that did not move on is covered by the settle time already handed out.
    if (!(until > animatingUntil_))
        return std::nullopt;
    animatingUntil_ = until;
    // The slack puts the timer past the horizon, where settle no longer returns early.
    return until + kSettleSlackSeconds;
}

TasksQuickAddLineMarks::Appearance TasksQuickAddLineMarks::markAppearance(const RecognitionMark& mark, platform::Date at,
                                                                        bool reduceMotion)
{
    double progress = 0.0;
    if (mark.retractStart) {
        const double rest = 1.0 - quickAddMarkStretch(at - *mark.retractStart, kRetractSeconds);
        progress = rest * rest * rest;
    } else {
        progress = quickAddMarkEaseOut(quickAddMarkStretch(at - mark.landedAt - mark.order * kStaggerSeconds, kLandSeconds));
    }
    // Reduced motion fades a full-width underline; otherwise the width grows or shrinks at full
    // opacity.
    if (reduceMotion)
        return {1.0, progress};
    return {progress, progress > 0.0 ? 1.0 : 0.0};
}

double TasksQuickAddLineMarks::revealProgress(const ReadingLine& line, platform::Date at)
{
    return quickAddMarkEaseOut(quickAddMarkStretch(at - line.revealStart, kRevealSeconds));
}

double TasksQuickAddLineMarks::leaveOpacity(const ReadingLine& line, platform::Date at)
{
    if (!line.leaveStart)
        return 1.0;
    const double rest = 1.0 - quickAddMarkStretch(at - *line.leaveStart, kLeaveSeconds);
    return rest * rest * rest;
}

}  // namespace mirn
