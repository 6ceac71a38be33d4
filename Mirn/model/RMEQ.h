/*
 * Holds the questionnaire as types: each item is an enumeration whose values are the scores, and a
 * matching ItemTexts specialisation supplies the question and the answer labels. The function
 * templates below work for each item through that table, so listing, labelling and looking up
 * answers need no code per item. Answers gathers one choice per item, adds up the scores and
 * passes the total to chronotype().
 */
#pragma once

#include "model/Chronotype.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

// The five-item reduced Morningness-Eveningness Questionnaire. Each item is an enumeration whose
// cases are the answers in the order they are offered; an answer's integer value is its score.
namespace mirn::RMEQ {

// The numbers are the scores themselves, so renumbering a case changes the total. Earlier times
// score higher here.
enum class GetUpTime {
    fiveToSixThirty = 5,
    sixThirtyToSevenFortyFive = 4,
    sevenFortyFiveToNineFortyFive = 3,
    nineFortyFiveToEleven = 2,
    elevenToNoon = 1,
};

// Here the scores rise in the order offered, while the other items start with their highest score.
enum class MorningTiredness { veryTired = 1, fairlyTired = 2, fairlyRefreshed = 3, veryRefreshed = 4 };

enum class EveningTiredness {
    eightToNine = 5,
    nineToTenFifteen = 4,
    tenFifteenToTwelveFortyFive = 3,
    twelveFortyFiveToTwo = 2,
    twoToThree = 1,
};

// tenToFive is the daytime span from 10 AM to 5 PM; tenToFiveAM is the night from 10 PM to 5 AM.
enum class FeelBestPeak { fiveToEight = 5, eightToTen = 4, tenToFive = 3, fiveToTen = 2, tenToFiveAM = 1 };

// This item goes in steps of two and includes 0, so a score of 0 is a real answer and must not be
// used to mean "not answered".
enum class SelfAssessment { definitelyMorning = 6, ratherMorning = 4, ratherEvening = 2, definitelyEvening = 0 };

// Each item's question and its answers with their labels (UTF-8), in the order offered.
template <class Item>
struct ItemTexts;

// The general template has no definition, so an item without its own specialisation fails to
// compile as soon as its texts are used.
template <>
struct ItemTexts<GetUpTime> {
    static constexpr const char* question = "If you were free, when would you get up?";
    static constexpr std::pair<GetUpTime, const char*> answers[] = {
        {GetUpTime::fiveToSixThirty, "5:00 \u2013 6:30 AM"},
        {GetUpTime::sixThirtyToSevenFortyFive, "6:30 \u2013 7:45 AM"},
        {GetUpTime::sevenFortyFiveToNineFortyFive, "7:45 \u2013 9:45 AM"},
        {GetUpTime::nineFortyFiveToEleven, "9:45 \u2013 11:00 AM"},
        {GetUpTime::elevenToNoon, "11:00 AM \u2013 12:00 PM"},
    };
};

template <>
struct ItemTexts<MorningTiredness> {
    static constexpr const char* question = "How do you feel half an hour after you wake up?";
    static constexpr std::pair<MorningTiredness, const char*> answers[] = {
        {MorningTiredness::veryTired, "Very tired"},
        {MorningTiredness::fairlyTired, "Fairly tired"},
        {MorningTiredness::fairlyRefreshed, "Fairly refreshed"},
        {MorningTiredness::veryRefreshed, "Very refreshed"},
    };
};

template <>
struct ItemTexts<EveningTiredness> {
    static constexpr const char* question = "When do you get sleepy in the evening?";
    static constexpr std::pair<EveningTiredness, const char*> answers[] = {
        {EveningTiredness::eightToNine, "8:00 \u2013 9:00 PM"},
        {EveningTiredness::nineToTenFifteen, "9:00 \u2013 10:15 PM"},
        {EveningTiredness::tenFifteenToTwelveFortyFive, "10:15 PM \u2013 12:45 AM"},
        {EveningTiredness::twelveFortyFiveToTwo, "12:45 \u2013 2:00 AM"},
        {EveningTiredness::twoToThree, "2:00 \u2013 3:00 AM"},
    };
};

template <>
struct ItemTexts<FeelBestPeak> {
    static constexpr const char* question = "What time of day do you feel at your best?";
    static constexpr std::pair<FeelBestPeak, const char*> answers[] = {
        {FeelBestPeak::fiveToEight, "5:00 \u2013 8:00 AM"},
        {FeelBestPeak::eightToTen, "8:00 \u2013 10:00 AM"},
        {FeelBestPeak::tenToFive, "10:00 AM \u2013 5:00 PM"},
        {FeelBestPeak::fiveToTen, "5:00 \u2013 10:00 PM"},
        {FeelBestPeak::tenToFiveAM, "10:00 PM \u2013 5:00 AM"},
    };
};

template <>
struct ItemTexts<SelfAssessment> {
    static constexpr const char* question = "Are you a morning type or an evening type?";
    static constexpr std::pair<SelfAssessment, const char*> answers[] = {
        {SelfAssessment::definitelyMorning, "Definitely a morning type"},
        {SelfAssessment::ratherMorning, "Rather more morning than evening"},
        {SelfAssessment::ratherEvening, "Rather more evening than morning"},
        {SelfAssessment::definitelyEvening, "Definitely an evening type"},
    };
};

template <class Item>
int score(Item answer)
{
    return static_cast<int>(answer);
}

template <class Item>
std::vector<Item> allCases()
{
    // The order comes from the answers table, not from the scores, and an answer missing from the
    // table would not be offered.
    std::vector<Item> cases;
    for (const auto& entry : ItemTexts<Item>::answers)
        cases.push_back(entry.first);
    return cases;
}

// The answer with that score, or none.
template <class Item>
std::optional<Item> fromScore(int score)
{
    // Searching the table instead of casting the number keeps out values that have no case: for
    // SelfAssessment a score of 4 gives ratherMorning, while 3 or 5 gives none.
    for (const auto& entry : ItemTexts<Item>::answers) {
        if (static_cast<int>(entry.first) == score)
            return entry.first;
    }
    return std::nullopt;
}

template <class Item>
QString label(Item answer)
{
    // An answer that is not in the table gets an empty label.
    for (const auto& entry : ItemTexts<Item>::answers) {
        if (entry.first == answer)
            return QString::fromUtf8(entry.second);
    }
    return {};
}

template <class Item>
QString question()
{
    // No argument reveals the item, so callers must name it, as in question<GetUpTime>(); allCases
    // and fromScore need the same.
    return QString::fromUtf8(ItemTexts<Item>::question);
}

// A total below 12 is a wolf, 12 to 17 a bear, 18 or more a lion; the questionnaire never gives a dolphin.
Chronotype chronotype(int total);

// The five chosen answers; they start where onboarding starts them (total 15, a bear).
struct Answers {
    // The starting scores are 3 + 2 + 3 + 3 + 4 = 15. Changing only the self-assessment to
    // definitelyEvening gives 11, a wolf, while definitelyMorning gives 17, still a bear.
    GetUpTime getUpTime = GetUpTime::sevenFortyFiveToNineFortyFive;
    MorningTiredness morningTiredness = MorningTiredness::fairlyTired;
    EveningTiredness eveningTiredness = EveningTiredness::tenFifteenToTwelveFortyFive;
    FeelBestPeak feelBestPeak = FeelBestPeak::tenToFive;
    SelfAssessment selfAssessment = SelfAssessment::ratherMorning;

    int total() const
    {
        // With one listed answer per item the total lies between 4 (1 + 1 + 1 + 1 + 0) and 25 (5 +
        // 4 + 5 + 5 + 6).
        return score(getUpTime) + score(morningTiredness) + score(eveningTiredness) + score(feelBestPeak)
            + score(selfAssessment);
    }
    // The RMEQ:: prefix is needed because inside the struct the member of the same name hides the
    // free function.
    Chronotype chronotype() const { return RMEQ::chronotype(total()); }
};

}  // namespace mirn::RMEQ
