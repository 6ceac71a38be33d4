#pragma once

#include "platform/Date.h"
#include "reading/QuickAddRecognition.h"

#include <QString>
#include <optional>
#include <vector>

namespace mirn {

// The recognition marks and the read-back line of the quick-add line, as state over time and apart
// from any widget: which underlines stand, land or retract, which sentence shows, rises or fades, and
// until when anything still moves. The line feeds it readings and edits and draws what it says.
class TasksQuickAddLineMarks {
public:
    static constexpr double kLandSeconds = 0.22;
    static constexpr double kStaggerSeconds = 0.06;
    static constexpr double kRetractSeconds = 0.12;
    static constexpr double kRevealSeconds = 0.2;
    static constexpr double kLeaveSeconds = 0.2;
    static constexpr double kSentenceGapSeconds = 0.12;
    static constexpr double kSettleSlackSeconds = 0.02;

    struct RecognitionMark {
        QuickAddRecognition::Span span;
        platform::Date landedAt;
        int order = 0;
        std::optional<platform::Date> retractStart;

        bool operator==(const RecognitionMark&) const = default;
    };

    struct ReadingLine {
        QString text;
        platform::Date revealStart;
        bool dimmed = false;
        std::optional<platform::Date> leaveStart;

        bool operator==(const ReadingLine&) const = default;
    };

    struct Appearance {
        double widthFraction = 0.0;
        double opacity = 0.0;
    };

    const std::vector<RecognitionMark>& marks() const { return marks_; }
    const std::optional<ReadingLine>& reading() const { return reading_; }
    const std::optional<ReadingLine>& leavingReading() const { return leaving_; }
    platform::Date animatingUntil() const { return animatingUntil_; }
    int tick() const { return tick_; }

    // A reading was accepted: `spans` of the text as it stands and its sentence (none when the reading
    // says nothing). Gives the moment a settle is due when the animation horizon moved on.
    std::optional<platform::Date> refresh(const std::vector<QuickAddRecognition::Span>& spans,
                                          const std::optional<QString>& sentence, platform::Date now);
    // The text changed from `oldText` to `newText`: marks move with their words, marks the edit
    // touched retract, and the sentence dims. Gives the moment a settle is due, as `refresh`.
    std::optional<platform::Date> carry(const QString& oldText, const QString& newText, platform::Date now);
    // Everything ends at once, without animation.
    void clear();
    // The settle timer fired at `now`: finished retractions and a faded leaving line go.
    void settle(platform::Date now);
    bool isAnimating(platform::Date now) const { return now < animatingUntil_; }

    static Appearance markAppearance(const RecognitionMark& mark, platform::Date at, bool reduceMotion);
    // Opacity and rise (points moved down) of the current and the leaving line at a moment.
    static double revealProgress(const ReadingLine& line, platform::Date at);
    static double leaveOpacity(const ReadingLine& line, platform::Date at);

private:
    std::optional<platform::Date> extendAnimationHorizon(platform::Date now);

    std::vector<RecognitionMark> marks_;
    std::optional<ReadingLine> reading_;
    std::optional<ReadingLine> leaving_;
    platform::Date animatingUntil_ = platform::Date::distantPast();
    int tick_ = 0;
};

}  // namespace mirn
