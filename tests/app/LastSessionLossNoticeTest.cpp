// What the next launch tells of the store's changes the last session could not keep: how many, and why,
// as it tells the preferences' loss; a room that held them but did not read back is told as that.
#include "app/MirnApp.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace mirn {
namespace {

using platform::ModelContainer;

TEST(LastSessionLossNotice, TheStoresLossIsToldWithItsCountAndItsCause)
{
    const platform::Date since = platform::Date::fromTimeIntervalSince1970(1'800'000'000.0);
    const QString sinceText =
        QLocale().toString(QDateTime::fromMSecsSinceEpoch(1'800'000'000'000LL), QLocale::ShortFormat);
    const platform::LostChangesNote::Loss readOnly{platform::LostChangesNote::Keeper::store,
                                                   QStringLiteral("its data file was read-only"), 3, since};
    struct Case {
        const char* name;
        ModelContainer::HeldAtOpen held;
        QString told;
    };
    ModelContainer::HeldAtOpen noted;
    noted.noted = readOnly;
    ModelContainer::HeldAtOpen countedInTheRoom = noted;
    countedInTheRoom.lost = {{QStringLiteral("WeeklyGoal"), 2}, {QStringLiteral("TaskMeta"), 1}};
    ModelContainer::HeldAtOpen torn;
    torn.heldButTorn = true;
    ModelContainer::HeldAtOpen nothingTaken;
    nothingTaken.lostUncounted = true;
    const Case cases[] = {
        {"counted in the note", noted,
         QStringLiteral("Some changes from your last session couldn't be saved: its data file was read-only when Mirn quit. "
                        "Lost: 3 changes, made since %1.")
             .arg(sinceText)},
        {"counted in the room, its cause in the note", countedInTheRoom,
         QStringLiteral("Some changes from your last session couldn't be saved: its data file was read-only when Mirn quit. "
                        "Lost: 2 weekly goals and 1 other change, made since %1.")
             .arg(sinceText)},
        {"held, then torn", torn, QString::fromLatin1(MirnApp::kLastSessionHeldChangesTornNotice)},
        {"nothing could be held or counted", nothingTaken, QString::fromLatin1(MirnApp::kLastSessionChangesLostNotice)},
    };
    for (const Case& given : cases) {
        SCOPED_TRACE(given.name);
        EXPECT_EQ(MirnApp::heldChangesNotice(given.held), given.told);
    }
    // The same loss, read from the note alone (no room beside the store), is told the same way.
    EXPECT_EQ(MirnApp::lostChangesNotice(readOnly), cases[0].told);
}

}  // namespace
}  // namespace mirn
