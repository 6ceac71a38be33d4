/*
 * Pins down the arithmetic and the stored form of a focus timer session. Active time is the
 * accumulated seconds plus the stretch still open, if there is one; opening and closing a stretch
 * return a new session. A snapshot pairs a session with the moment it was captured and travels as
 * JSON, and decoding refuses text that is incomplete or of the wrong type. Restoring builds on
 * both: it closes the open stretch at the moment of capture, so the time the program was away is
 * not counted.
 */
#include "focus/FocusTimerSnapshot.h"

#include "platform/Json.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace mirn {
namespace {

using platform::Date;

// A whole number of seconds, so the sums below are exact in a double and can be compared with
// EXPECT_EQ.
const Date t0(760000000.0);

FocusTimerSession session(double accumulated, std::optional<Date> openSpanStart)
{
    // The session starts an hour before t0, far from any expected active time, so a calculation
    // that wrongly used the start instant would stand out.
    return FocusTimerSession{QStringLiteral("task-1"), t0 - 3600.0, accumulated, openSpanStart};
}

TEST(FocusTimerSessionTest, ActiveSecondsAndPausingFollowTheOpenStretch)
{
    struct Case {
        const char* name;
        double accumulated;
        std::optional<double> openedBefore;  // seconds before t0; negative: after t0
        double activeAtT0;
    };
    // The first case adds up to 120 + 60 = 180. In the second the stretch opens 30 seconds after
    // the moment asked about; it counts as zero and not as minus 30, so the total stays 120.
    const Case cases[] = {
        {"running for a minute", 120.0, 60.0, 180.0},
        {"stretch opened after t (clock moved back)", 120.0, -30.0, 120.0},
        {"paused", 120.0, std::nullopt, 120.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Date> open = c.openedBefore ? std::optional<Date>(t0 - *c.openedBefore) : std::nullopt;
        const FocusTimerSession s = session(c.accumulated, open);
        EXPECT_EQ(s.activeSeconds(t0), c.activeAtT0);

        const FocusTimerSession closed = s.closingOpenSpan(t0);
        EXPECT_FALSE(closed.isRunning());
        // Closing moves the open stretch into the accumulated seconds. The total therefore no
        // longer depends on the time asked about, as the check 5000 seconds later shows.
        EXPECT_EQ(closed.accumulatedActiveSeconds, c.activeAtT0);
        EXPECT_EQ(closed.activeSeconds(t0 + 5000.0), c.activeAtT0);
        EXPECT_EQ(closed.taskID, s.taskID);
        EXPECT_EQ(closed.startInstant, s.startInstant);
    }
}

TEST(FocusTimerSessionTest, OpeningARunningSessionAndClosingAPausedOneChangeNothing)
{
    // Opening again at t0 must keep the earlier start; moving it would lose the 5 seconds already
    // running.
    const FocusTimerSession running = session(10.0, t0 - 5.0);
    EXPECT_EQ(running.openingSpan(t0), running);
    const FocusTimerSession paused = session(10.0, std::nullopt);
    EXPECT_EQ(paused.closingOpenSpan(t0), paused);

    const FocusTimerSession resumed = paused.openingSpan(t0);
    EXPECT_EQ(resumed.openSpanStart, t0);
    // 10 seconds from before the pause plus 20 since resuming.
    EXPECT_EQ(resumed.activeSeconds(t0 + 20.0), 30.0);
}

TEST(FocusTimerSnapshotTest, EncodesDatesAsSecondsSince2001AndLeavesOutAClosedStretch)
{
    const FocusTimerSnapshot running{session(42.5, t0 - 10.0), t0};
    const QByteArray bytes = running.encode();
    // The text is compact. The task id has no space of its own, so any space found would come from
    // formatting.
    EXPECT_FALSE(bytes.contains(' ')) << bytes.constData();
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(object.value(QStringLiteral("capturedAt")).toDouble(), t0.timeIntervalSinceReferenceDate());
    const QJsonObject stored = object.value(QStringLiteral("session")).toObject();
    EXPECT_EQ(stored.value(QStringLiteral("taskID")).toString(), QStringLiteral("task-1"));
    EXPECT_EQ(stored.value(QStringLiteral("startInstant")).toDouble(), (t0 - 3600.0).timeIntervalSinceReferenceDate());
    EXPECT_EQ(stored.value(QStringLiteral("openSpanStart")).toDouble(), (t0 - 10.0).timeIntervalSinceReferenceDate());
    EXPECT_EQ(FocusTimerSnapshot::decode(bytes), running);

    const FocusTimerSnapshot paused{session(42.5, std::nullopt), t0};
    const QByteArray pausedBytes = paused.encode();
    // A paused session leaves the key out altogether instead of writing null, though decoding
    // accepts both forms.
    EXPECT_FALSE(QJsonDocument::fromJson(pausedBytes).object().value(QStringLiteral("session")).toObject().contains(
        QStringLiteral("openSpanStart")));
    EXPECT_EQ(FocusTimerSnapshot::decode(pausedBytes), paused);
}

TEST(FocusTimerSnapshotTest, DecodesANullStretchAsPausedAndRefusesIncompleteText)
{
    // Whole numbers such as 7 and 200 must be accepted where a double is expected.
    const QByteArray withNull =
        R"({"session":{"taskID":"a","startInstant":100.5,"accumulatedActiveSeconds":7,"openSpanStart":null},"capturedAt":200})";
    const FocusTimerSnapshot decoded = FocusTimerSnapshot::decode(withNull);
    EXPECT_FALSE(decoded.session.isRunning());
    EXPECT_EQ(decoded.session.startInstant, Date(100.5));
    EXPECT_EQ(decoded.session.accumulatedActiveSeconds, 7.0);
    EXPECT_EQ(decoded.capturedAt, Date(200.0));

    // In order: no capture time, a date as text instead of a number, no task id, an open stretch
    // of the wrong type, no session, text that breaks off, and no text at all. The fourth matters
    // most: an optional field may be absent or null, but a wrong type must not quietly pass as
    // paused.
    const char* refused[] = {
        R"({"session":{"taskID":"a","startInstant":1,"accumulatedActiveSeconds":0}})",
        R"({"session":{"taskID":"a","startInstant":"2025-03-10T08:00:00Z","accumulatedActiveSeconds":0},"capturedAt":2})",
        R"({"session":{"startInstant":1,"accumulatedActiveSeconds":0},"capturedAt":2})",
        R"({"session":{"taskID":"a","startInstant":1,"accumulatedActiveSeconds":0,"openSpanStart":"soon"},"capturedAt":2})",
        R"({"capturedAt":2})",
        R"({"session":{"taskID":"a","startInstant":1,)",
        "",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_THROW(FocusTimerSnapshot::decode(QByteArray(text)), platform::json::DecodingError);
    }
}

TEST(FocusTimerSnapshotTest, ANonFiniteNumberCannotBeEncoded)
{
    // JSON has no way to write NaN, so encoding throws instead of producing text that could not be
    // read back.
    const FocusTimerSnapshot broken{session(std::numeric_limits<double>::quiet_NaN(), std::nullopt), t0};
    EXPECT_THROW(broken.encode(), platform::json::EncodingError);
}

TEST(FocusTimerRestoreTest, TheAbsenceIsNeverCountedAndOnlyMoreThanFiveMinutesIsLong)
{
    // 40 accumulated seconds plus the 20 between the start of the stretch and the capture give 60,
    // the total expected however much later the restore happens.
    const FocusTimerSnapshot snapshot{session(40.0, t0 - 20.0), t0};
    struct Case {
        double secondsLater;
        bool longAbsence;
    };
    // Exactly 300 seconds is not yet long; 300.5 is. A restore 600 seconds before the capture, as
    // after a clock change, is not a long absence and takes nothing off the total.
    for (const Case c : {Case{120.0, false}, Case{300.0, false}, Case{300.5, true}, Case{-600.0, false}}) {
        SCOPED_TRACE(c.secondsLater);
        const FocusTimerRestore::Outcome outcome = FocusTimerRestore::outcome(snapshot, t0 + c.secondsLater);
        // The restored session is paused, so counting goes on only once a new stretch is opened.
        EXPECT_EQ(outcome.restored, session(60.0, std::nullopt));
        EXPECT_EQ(outcome.activeElapsed, 60.0);
        EXPECT_EQ(outcome.longAbsence, c.longAbsence);
    }
}

}  // namespace
}  // namespace mirn
