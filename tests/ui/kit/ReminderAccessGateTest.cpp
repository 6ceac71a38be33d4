/*
 * Checks how the app deals with missing access to task lists, from the folder on disk up to the
 * widgets that ask for it. The folder's state is combined with the store's authorization status,
 * and the result decides the gate's words and what its button does: prompt, create the folder or
 * open it. A second widget, a single line, appears when access that was once granted is lost. The
 * widget tests run a real manager and store over a temporary folder, with the prompt and the
 * opening of folders replaced by callbacks that record or ignore the call.
 */
#include "ui/kit/ReminderAccessGate.h"

#include "calendar/CalendarManager.h"
#include "platform/DefaultsStore.h"
#include "platform/EventStore.h"
#include "platform/NotificationCenter.h"
#include "support/TestSupport.h"
#include "KitTestSupport.h"
#include "ui/kit/CalendarFolderAccess.h"
#include "ui/kit/MirnPrimaryButton.h"
#include "ui/kit/ScheduleAccessLine.h"
#include "ui/kit/Tokens.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>

namespace mirn {
namespace {

using platform::AuthorizationStatus;

// A calendar manager over a reminders store in a temporary folder (or a folder below it, not yet made),
// with the given reminders status.
class GateHarness {
public:
    // With below empty the root is the temporary folder itself, which exists. Otherwise it is a
    // path beneath it that the harness does not create, so a test can begin with a missing tree.
    explicit GateHarness(AuthorizationStatus status, const QString& below = {})
    {
        root = below.isEmpty() ? folder.path() : folder.path() + QLatin1Char('/') + below;
        platform::EventStore::Options options;
        options.clock = &clock;
        options.remindersStatus = status;
        // Takes the place of the permission prompt: it counts the calls and returns the current
        // value of answer at once. It holds this, so the harness has to stay where it was built.
        options.accessPrompt = [this](platform::EntityType, AuthorizationStatus) {
            ++prompts;
            return platform::EventStoreAccessAnswer{answer, std::nullopt};
        };
        store = std::make_unique<platform::EventStore>(root, options);
        CalendarManager::Environment environment;
        environment.clock = &clock;
        environment.testHost = true;
        environment.applicationIsActive = [] { return true; };
        environment.calendar = [] { return test::calendarIn("Europe/Berlin"); };
        environment.selectedCalendarIDs = [] { return QStringList(); };
        manager = std::make_unique<CalendarManager>(*store, defaults, environment);
    }

    // The order of the members matters, since they are destroyed from the last up: the manager
    // goes before the store it was given, and the clock and defaults outlive both. The folder,
    // declared first, is removed last.
    QTemporaryDir folder;
    QString root;
    platform::ManualClock clock;
    platform::DefaultsStore defaults{QStringLiteral("gate-tests")};
    platform::NotificationCenter notifications;
    std::unique_ptr<platform::EventStore> store;
    std::unique_ptr<CalendarManager> manager;
    AuthorizationStatus answer = AuthorizationStatus::fullAccess;
    int prompts = 0;
};

using Folder = CalendarFolderAccess::FolderState;

// A ready folder lets the store's status through unchanged. A missing one turns full access into
// notDetermined but does not soften a denial. One that cannot be created gives restricted, even
// where the store is still undecided. A file, an unreadable folder or a read-only one turns full
// access into denied. The gate tests below build on these rows.
TEST(CalendarFolderAccessTest, TheFolderDecidesHowFarTheStoresWordGoes)
{
    struct Case {
        AuthorizationStatus store;
        Folder folder;
        AuthorizationStatus expected;
    };
    const Case cases[] = {
        {AuthorizationStatus::fullAccess, Folder::ready, AuthorizationStatus::fullAccess},
        {AuthorizationStatus::fullAccess, Folder::missing, AuthorizationStatus::notDetermined},
        {AuthorizationStatus::denied, Folder::missing, AuthorizationStatus::denied},
        {AuthorizationStatus::fullAccess, Folder::cannotCreate, AuthorizationStatus::restricted},
        {AuthorizationStatus::notDetermined, Folder::cannotCreate, AuthorizationStatus::restricted},
        {AuthorizationStatus::fullAccess, Folder::notAFolder, AuthorizationStatus::denied},
        {AuthorizationStatus::fullAccess, Folder::unreadable, AuthorizationStatus::denied},
        {AuthorizationStatus::fullAccess, Folder::readOnly, AuthorizationStatus::denied},
        {AuthorizationStatus::notDetermined, Folder::ready, AuthorizationStatus::notDetermined},
        {AuthorizationStatus::writeOnly, Folder::ready, AuthorizationStatus::writeOnly},
        {AuthorizationStatus::restricted, Folder::ready, AuthorizationStatus::restricted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.store) << " " << static_cast<int>(c.folder));
        EXPECT_EQ(CalendarFolderAccess::effectiveStatus(c.store, c.folder), c.expected);
    }
}

TEST(CalendarFolderAccessTest, InspectsTheTreeOnDisk)
{
    QTemporaryDir folder;
    const QString base = folder.path();
    EXPECT_EQ(CalendarFolderAccess::inspect(base), Folder::ready);
    EXPECT_EQ(CalendarFolderAccess::inspect(base + QStringLiteral("/a/b/calendars")), Folder::missing);
    // Climbs from calendars through b and a, which do not exist either, until it reaches base.
    EXPECT_EQ(CalendarFolderAccess::nearestExistingFolder(base + QStringLiteral("/a/b/calendars")), base);

    // A file where the tree should be can neither be read as a tree nor have one made beneath it.
    QFile file(base + QStringLiteral("/plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(CalendarFolderAccess::inspect(file.fileName()), Folder::notAFolder);
    EXPECT_EQ(CalendarFolderAccess::inspect(file.fileName() + QStringLiteral("/calendars")), Folder::cannotCreate);
    // The folder to open is the one holding the file, not the file.
    EXPECT_EQ(CalendarFolderAccess::nearestExistingFolder(file.fileName()), base);
    EXPECT_EQ(CalendarFolderAccess::nearestExistingFolder(file.fileName() + QStringLiteral("/calendars")), base);
    QString error;
    // Creating over an existing file fails and fills in the reason. The successful call below
    // leaves the error pointer out and makes the missing parents a and b along with calendars.
    EXPECT_FALSE(CalendarFolderAccess::create(file.fileName(), &error));
    EXPECT_FALSE(error.isEmpty());

    EXPECT_TRUE(CalendarFolderAccess::create(base + QStringLiteral("/a/b/calendars")));
    EXPECT_EQ(CalendarFolderAccess::inspect(base + QStringLiteral("/a/b/calendars")), Folder::ready);
}

TEST(CalendarFolderAccessTest, TellsAFileAnUnmakeableFolderAndAMissingNamedFolderApart)
{
    QTemporaryDir folder;
    const QString base = folder.path();
    QFile file(base + QStringLiteral("/calendars"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QDir(base).mkdir(QStringLiteral("good")));
    using Kind = CalendarFolderAccess::Problem::Kind;
    struct Case {
        QString path;
        // The flag matters for a folder that does not exist: unnamed, as with /not-yet, that is no
        // problem; named, as with the misspelt /calendrs, it is reported. A file in the way is
        // reported even for an unnamed path.
        bool named;
        std::optional<Kind> expected;
    };
    const Case cases[] = {
        {base + QStringLiteral("/calendars"), false, Kind::isFile},
        {base + QStringLiteral("/calendars/inner"), false, Kind::cannotCreate},
        {base + QStringLiteral("/good"), true, std::nullopt},
        {base + QStringLiteral("/not-yet"), false, std::nullopt},  // the default folder is made with the first list
        {base + QStringLiteral("/calendrs"), true, Kind::missingNamedFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const std::optional<CalendarFolderAccess::Problem> problem = CalendarFolderAccess::problem(c.path, c.named);
        // Stops the test on a mismatch, because the block below reads c.expected whenever a
        // problem was found.
        ASSERT_EQ(problem.has_value(), c.expected.has_value());
        if (problem) {
            EXPECT_EQ(problem->kind, *c.expected);
            EXPECT_EQ(problem->path, c.path);
            EXPECT_FALSE(problem->title().isEmpty());
            EXPECT_FALSE(problem->message().isEmpty());
        }
    }

    // Only a root MIRN_CALENDARS_DIR names (however it is spelled) counts as named.
    qputenv("MIRN_CALENDARS_DIR", (base + QStringLiteral("/good/")).toLocal8Bit());
    // The variable ends in a slash and the argument does not, so a plain string comparison would
    // miss this match.
    EXPECT_TRUE(CalendarFolderAccess::isNamedByEnvironment(base + QStringLiteral("/good")));
    EXPECT_FALSE(CalendarFolderAccess::isNamedByEnvironment(base + QStringLiteral("/calendars")));
    // Environment changes last for the whole process, so the variable is cleared for the tests
    // that follow. The checks before this are EXPECTs, which carry on after a failure, so this
    // line is still reached.
    qunsetenv("MIRN_CALENDARS_DIR");
    EXPECT_FALSE(CalendarFolderAccess::isNamedByEnvironment(base + QStringLiteral("/good")));
}

TEST(CalendarFolderAccessTest, AFolderWithoutWriteAccessIsReadOnly)
{
    // Permissions only bind someone who is not the superuser.
    QTemporaryDir folder;
    const QString locked = folder.path() + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    // Read and enter rights stay and write is taken away, so the folder can be looked into but
    // nothing can be made in it. That is why it is readOnly itself while a path below it is
    // cannotCreate.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (QFileInfo(locked).isWritable())
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    EXPECT_EQ(CalendarFolderAccess::inspect(locked), Folder::readOnly);
    EXPECT_EQ(CalendarFolderAccess::inspect(locked + QStringLiteral("/calendars")), Folder::cannotCreate);
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(ReminderAccessGateTest, WordsFollowTheStatusAndNameTheFolder)
{
    // Lies under the home folder so that the shortening to ~ shows in the text. The folder's state
    // is passed to textsFor as an argument, and the test creates nothing at this path.
    const QString root = QDir::homePath() + QStringLiteral("/.local/share/Mirn/calendars");
    for (AuthorizationStatus status : {AuthorizationStatus::notDetermined, AuthorizationStatus::restricted,
                                       AuthorizationStatus::denied, AuthorizationStatus::writeOnly}) {
        SCOPED_TRACE(static_cast<int>(status));
        const ReminderAccessGate::Texts texts = ReminderAccessGate::textsFor(status, Folder::ready, root);
        const bool restricted = status == AuthorizationStatus::restricted;
        // Restricted has its own title and opening words, which the other three statuses share
        // among themselves. The button divides them differently: notDetermined asks for access,
        // and the rest open the folder.
        EXPECT_EQ(texts.title, restricted ? QStringLiteral("This computer blocks your task lists")
                                          : QStringLiteral("Mirn needs your task lists"));
        EXPECT_EQ(texts.body.startsWith(QStringLiteral("Your tasks live in the task list folders in")), !restricted);
        EXPECT_TRUE(texts.body.contains(QStringLiteral("~/.local/share/Mirn/calendars"))) << texts.body.toStdString();
        EXPECT_EQ(texts.button, status == AuthorizationStatus::notDetermined ? QStringLiteral("Allow Task List Access")
                                                                             : QStringLiteral("Open Task Folder"));
        // Nothing names the original platform's own apps or settings.
        for (const QString& text : {texts.title, texts.body, texts.button})
            EXPECT_FALSE(text.contains(QStringLiteral("Reminders")) || text.contains(QStringLiteral("System Settings"))
                         || text.contains(QStringLiteral("Mac")));
    }
    // The status is still notDetermined, but the folder's state changes the button, since the
    // folder has to be made before access to it means anything.
    EXPECT_EQ(ReminderAccessGate::textsFor(AuthorizationStatus::notDetermined, Folder::missing, root).button,
              QStringLiteral("Create Task Folder"));
}

TEST(ReminderAccessGateTest, AnUndecidedStatusIsAskedForOnce)
{
    GateHarness harness(AuthorizationStatus::notDetermined);
    std::vector<QUrl> opened;
    // The last argument receives the URL that would be opened. Recording it lets the test check
    // that no folder was opened, and no file manager starts.
    ReminderAccessGate gate(*harness.manager, nullptr, [&opened](const QUrl& url) { opened.push_back(url); });
    EXPECT_EQ(gate.primaryButtonTitle(), QStringLiteral("Allow Task List Access"));

    // The harness answers the prompt at once, so the request is over when this returns: one
    // prompt, access in the manager, and a button that can be pressed again.
    gate.performPrimaryAction();
    EXPECT_EQ(harness.prompts, 1);
    EXPECT_FALSE(gate.isRequesting());
    EXPECT_TRUE(harness.manager->isRemindersAuthorized());
    EXPECT_TRUE(opened.empty());
    auto* button = gate.findChild<MirnPrimaryButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
}

TEST(ReminderAccessGateTest, AMissingTreeIsCreatedAndThenAskedFor)
{
    // The store reports access, but there is no tree yet: on Linux that is the undecided case.
    GateHarness harness(AuthorizationStatus::fullAccess, QStringLiteral("data/Mirn/calendars"));
    std::vector<QUrl> opened;
    ReminderAccessGate gate(*harness.manager, nullptr, [&opened](const QUrl& url) { opened.push_back(url); });
    // Full access in the store and a missing folder combine to notDetermined, as in the second row
    // of the effectiveStatus table.
    EXPECT_EQ(gate.remindersStatus(), AuthorizationStatus::notDetermined);
    EXPECT_EQ(gate.primaryButtonTitle(), QStringLiteral("Create Task Folder"));

    // One press creates the tree, missing parents included, and then takes up access, so the
    // status reaches fullAccess without a second press.
    gate.performPrimaryAction();
    EXPECT_TRUE(QFileInfo(harness.root).isDir());
    EXPECT_EQ(gate.remindersStatus(), AuthorizationStatus::fullAccess);
    EXPECT_TRUE(harness.manager->isRemindersAuthorized());
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(gate.isRequesting());
}

TEST(ReminderAccessGateTest, AnyOtherStatusOpensTheFolderTheTaskListsLiveIn)
{
    GateHarness harness(AuthorizationStatus::denied);
    std::vector<QUrl> opened;
    ReminderAccessGate gate(*harness.manager, nullptr, [&opened](const QUrl& url) { opened.push_back(url); });
    gate.performPrimaryAction();
    // A denied status leads to the folder and not to the prompt, so the count stays 0. The root
    // here is the temporary folder itself, which is the URL expected below.
    EXPECT_EQ(harness.prompts, 0);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(harness.folder.path()));

    // A tree that cannot be made (a file stands in its way) blocks outright; the folder shown is the
    // nearest folder that exists, the one holding the file (handing over the file would open it).
    GateHarness blocked(AuthorizationStatus::fullAccess, QStringLiteral("file/calendars"));
    // The file has to come after the harness, which provides the temporary folder, and before the
    // gate, whose status is checked as soon as it is built.
    QFile file(blocked.folder.path() + QStringLiteral("/file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ReminderAccessGate blockedGate(*blocked.manager, nullptr, [&opened](const QUrl& url) { opened.push_back(url); });
    EXPECT_EQ(blockedGate.remindersStatus(), AuthorizationStatus::restricted);
    blockedGate.performPrimaryAction();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], QUrl::fromLocalFile(blocked.folder.path()));
}

TEST(ReminderAccessGateTest, RendersItsCardInLightAndDark)
{
    GateHarness harness(AuthorizationStatus::denied);
    ReminderAccessGate gate(*harness.manager, nullptr, [](const QUrl&) {});
    gate.resize(1000, 700);
    gate.show();
    for (const bool dark : {false, true}) {
        const QImage image = test::renderIn(gate, dark);
        // The window's paper at a corner, the card's own fill at its middle left.
        EXPECT_TRUE(test::near(image.pixelColor(5, 5), MirnPalette::paper.resolve(dark)));
        // The card is found as the parent of the primary button, so wrapping the button in another
        // container would break this. Its geometry is relative to its own parent and matches the
        // image as long as that parent starts at the gate's top-left corner.
        auto* card = gate.findChild<MirnPrimaryButton*>()->parentWidget();
        const QPoint inside = card->geometry().topLeft() + QPoint(12, card->height() / 2);
        EXPECT_TRUE(test::near(image.pixelColor(inside), MirnPalette::card.resolve(dark)));
    }
    test::saveKitScreenshots(gate, QStringLiteral("ReminderAccessGate-denied"));
}

TEST(ScheduleAccessLineTest, NoticeFollowsTheRule)
{
    using Notice = ScheduleAccessLine::Notice;
    const auto full = AuthorizationStatus::fullAccess;
    const auto denied = AuthorizationStatus::denied;
    // The first two arguments are the reminders and calendar statuses, and either flag being false
    // gives no notice. A denied or restricted calendar joins lost reminders in the notice, but a
    // notDetermined or writeOnly one does not: denied reminders with a writeOnly calendar give
    // remindersOnly. A lost calendar by itself has a notice value but an empty message.
    EXPECT_EQ(ScheduleAccessLine::noticeFor(denied, denied, false, true), Notice::none);
    EXPECT_EQ(ScheduleAccessLine::noticeFor(denied, denied, true, true), Notice::remindersAndCalendar);
    EXPECT_EQ(ScheduleAccessLine::noticeFor(denied, AuthorizationStatus::restricted, true, true), Notice::remindersAndCalendar);
    EXPECT_EQ(ScheduleAccessLine::noticeFor(AuthorizationStatus::writeOnly, AuthorizationStatus::notDetermined, true, true),
              Notice::remindersOnly);
    EXPECT_EQ(ScheduleAccessLine::noticeFor(denied, AuthorizationStatus::writeOnly, true, true), Notice::remindersOnly);
    EXPECT_EQ(ScheduleAccessLine::noticeFor(denied, full, true, false), Notice::none);
    EXPECT_EQ(ScheduleAccessLine::noticeFor(full, denied, true, true), Notice::calendarOnly);
    EXPECT_TRUE(ScheduleAccessLine::messageFor(Notice::calendarOnly).isEmpty());
    EXPECT_EQ(ScheduleAccessLine::messageFor(Notice::remindersAndCalendar),
              QStringLiteral("Mirn can't see your task lists or calendars."));
    EXPECT_EQ(ScheduleAccessLine::messageFor(Notice::remindersOnly), QStringLiteral("Mirn can't see your task lists."));
}

TEST(ScheduleAccessLineTest, ShowsOnlyWhenAccessOnceGrantedIsLost)
{
    GateHarness harness(AuthorizationStatus::fullAccess);
    harness.manager->refreshAuthorization();
    test::KitPreferences preferences;
    QWidget page;
    page.resize(600, 40);
    std::vector<QUrl> opened;
    // The page owns the line and is declared after the harness and the preferences, so it is
    // destroyed first and the line does not outlive the managers it was given.
    auto* line = new ScheduleAccessLine(*harness.manager, *preferences.manager, &page,
                                        [&opened](const QUrl& url) { opened.push_back(url); });
    page.show();
    EXPECT_TRUE(line->isHidden());

    // Onboarding is completed and access marked as once granted, yet the line stays hidden because
    // access is still there. The loss below is what brings it out.
    UserPreferences onboarded = preferences.manager->preferences();
    onboarded.hasCompletedOnboarding = true;
    preferences.manager->setPreferences(onboarded);
    harness.manager->setRemindersEverGranted(true);
    EXPECT_TRUE(line->isHidden());

    // The statuses change in the store, and the refresh makes the manager take them up. The line
    // then shows itself without a call from the test.
    harness.store->setAuthorizationStatus(platform::EntityType::reminder, AuthorizationStatus::denied);
    harness.store->setAuthorizationStatus(platform::EntityType::event, AuthorizationStatus::denied);
    harness.manager->refreshAuthorization();
    EXPECT_FALSE(line->isHidden());
    EXPECT_EQ(line->notice(), ScheduleAccessLine::Notice::remindersAndCalendar);
    auto* button = line->findChild<QPushButton*>(QStringLiteral("scheduleAccessLineButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Open Task Folder"));
    // click() runs the connected code before it returns, so the URL can be checked straight away.
    // It is the root itself, since that folder exists.
    button->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(harness.root));

    line->resize(600, 24);
    test::saveKitScreenshots(*line, QStringLiteral("ScheduleAccessLine"));
}
}  // namespace
}  // namespace mirn
