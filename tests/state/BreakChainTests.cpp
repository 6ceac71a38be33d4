/*
 * Checks how BreakChain turns a day's blocks into pieces and groups the pieces into chains, a
 * chain being two or more consecutive sittings of one task with the rests between them. The
 * fixture makes pieces from short names, keeps each name under the piece's fresh UUID, and turns
 * the resulting chains back into text, so that table cases compare plain strings. A second test
 * starts from scheduled blocks and takes them through both steps.
 */
#include "state/BreakChain.h"

#include "model/ScheduledBlock.h"

#include <gtest/gtest.h>

#include <map>

namespace mirn {
namespace {

using BreakChain::Kind;
using platform::Date;

// Pieces named by a letter: a task letter for a sitting ("A1" is a sitting of A), "-" plus a name
// for a break. Starts and lengths in minutes.
class BreakChainTest : public ::testing::Test {
protected:
    // The first character alone decides the task, so "A1" and "A2" are sittings of one task, and
    // the name must not be empty. Example: piece("A2", 31.5, 30) is a sitting of A that starts at
    // 1890 s and lasts 1800 s.
    BreakChain::Piece piece(const std::string& name, double startMinute, double minutes)
    {
        const QUuid id = QUuid::createUuid();
        names[id] = name;
        const bool isBreak = name.front() == '-';
        return BreakChain::Piece{id, isBreak ? QStringLiteral("__break__") : QString(QChar(name.front())), isBreak,
                                 Date(startMinute * 60.0), minutes * 60.0};
    }
    // Each chain as its task and elements: piece names, "rest" for a rest made for a gap.
    std::vector<std::string> describe(const std::vector<BreakChain::Chain>& chains) const
    {
        std::vector<std::string> lines;
        for (const BreakChain::Chain& chain : chains) {
            std::string line = chain.taskID.toStdString() + ":";
            for (const BreakChain::Element& element : chain.elements) {
                // An identifier missing from the map belongs to no piece the test made, so the
                // chain builder added that element itself for a gap.
                const auto named = names.find(element.id);
                const std::string text = named != names.end() ? named->second : "rest";
                EXPECT_EQ(element.kind == Kind::rest, text == "rest" || text.front() == '-') << text;
                line += " " + text;
            }
            lines.push_back(line);
        }
        return lines;
    }

    std::map<QUuid, std::string> names;
};

TEST_F(BreakChainTest, ChainsHoldConsecutiveSittingsOfOneTaskWithTheirRests)
{
    struct Case {
        const char* name;
        std::vector<std::tuple<std::string, double, double>> pieces;
        std::vector<std::string> chains;
    };
    // The limit for a gap is tested from both sides: a sitting ending at minute 30 and one
    // starting at 31.5 are 90 s apart, while 30 + 91/60 makes it 91 s. In the case with two
    // breaks, they cover 10 of the 90 minutes between the sittings, and the other 80 still add no
    // rest.
    const std::vector<Case> cases = {
        {"nothing", {}, {}},
        {"only breaks", {{"-x", 0, 10}, {"-y", 20, 10}}, {}},
        {"a single sitting", {{"A1", 0, 30}}, {}},
        {"a gap of 90 s adds nothing", {{"A1", 0, 30}, {"A2", 31.5, 30}}, {"A: A1 A2"}},
        {"a gap of 91 s adds a rest", {{"A1", 0, 30}, {"A2", 30 + 91.0 / 60, 30}}, {"A: A1 rest A2"}},
        {"break pieces are the rests, however long the gap", {{"A1", 0, 30}, {"-x", 30, 5}, {"-y", 35, 5}, {"A2", 120, 30}},
         {"A: A1 -x -y A2"}},
        {"a break before the first sitting is ignored", {{"-x", 0, 10}, {"A1", 10, 30}, {"A2", 40, 30}}, {"A: A1 A2"}},
        {"A A B A", {{"A1", 0, 30}, {"A2", 30, 30}, {"B1", 60, 30}, {"A3", 90, 30}}, {"A: A1 A2"}},
        {"a trailing break and one before another task belong to none",
         {{"A1", 0, 30}, {"A2", 30, 30}, {"-x", 60, 5}, {"B1", 65, 30}, {"B2", 95, 30}, {"-y", 125, 5}},
         {"A: A1 A2", "B: B1 B2"}},
        {"pieces out of order are chained by start", {{"A2", 40, 30}, {"-x", 30, 10}, {"A1", 0, 30}}, {"A: A1 -x A2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        names.clear();
        std::vector<BreakChain::Piece> pieces;
        for (const auto& [name, start, minutes] : c.pieces)
            pieces.push_back(piece(name, start, minutes));
        EXPECT_EQ(describe(BreakChain::chains(pieces)), c.chains);
    }
}

TEST_F(BreakChainTest, AChainFindsItsElementsAndTheDaysBlocksBecomePieces)
{
    const ScheduledBlockRef first = ScheduledBlock::make(QStringLiteral("A"), Date(0), SchedulingState::suggested, 1800, 0);
    const ScheduledBlockRef rest = ScheduledBlock::make(QStringLiteral("__break__"), Date(1800), SchedulingState::suggested, 300, 0);
    rest->isBreak = true;
    const ScheduledBlockRef event = ScheduledBlock::make(QStringLiteral("e"), Date(1800), SchedulingState::suggested, 300, 0);
    event->isCalendarEvent = true;
    const ScheduledBlockRef room = ScheduledBlock::make(QStringLiteral("r"), Date(2100), SchedulingState::suggested, 300, 0);
    room->isBreathingRoom = true;
    const ScheduledBlockRef second = ScheduledBlock::make(QStringLiteral("A"), Date(2100), SchedulingState::suggested, 1800, 0);

    // Six blocks go in and three pieces come out: the calendar event and the breathing room are
    // left out, and the first sitting, passed twice, counts once.
    const std::vector<BreakChain::Piece> pieces = BreakChain::pieces({first, rest, event, room, second, first});
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[1], (BreakChain::Piece{rest->id(), QStringLiteral("__break__"), true, Date(1800), 300}));

    const std::vector<BreakChain::Chain> chains = BreakChain::chains(pieces);
    // The rest ends at 2100 s, just where the second sitting starts, so the three pieces form one
    // chain.
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_TRUE(chains[0].contains(rest->id()));
    EXPECT_TRUE(chains[0].contains(second->id()));
    EXPECT_FALSE(chains[0].contains(event->id()));
}

}  // namespace
}  // namespace mirn
