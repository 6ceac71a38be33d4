/*
 * Swaps the calendars folder from the Settings privacy pane, with a stub answering the folder
 * question, and expects the store's root, the saved default and the wording on the page to agree
 * afterwards.
 */
#include "SettingsHarness.h"

#include "platform/EventStore.h"
#include "platform/Paths.h"
#include "ui/kit/CalendarFolderAccess.h"
#include "ui/settings/SettingsPageKit.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTemporaryDir>

namespace mirn {
namespace {

// Hidden buttons are passed over even when their title matches, and the result is null when none
// fits, so callers check it before clicking.
QAbstractButton* buttonTitled(QWidget* page, const QString& title)
{
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
        if (button->text() == title && button->isVisible())
            return button;
    }
    return nullptr;
}

// Reads the "text" property by name, so labels and buttons are searched alike; a widget without
// that property yields an empty string and cannot match a non-empty text.
bool pageSays(QWidget* page, const QString& text)
{
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        if (widget->isVisible() && widget->property("text").toString().contains(text))
            return true;
    }
    return false;
}

// Privacy names the folder in use and chooses another, which the store reads and the defaults keep.
TEST(SettingsCalendarsFolderTest, PrivacyShowsTheFolderInUseAndChoosesAnother)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    test::SettingsHarness h;
    h.openSettings();
    QWidget* page = h.openPane(SettingsPane::privacy);
    ASSERT_NE(page, nullptr);
    test::MainWindowHarness::settle();
    EXPECT_TRUE(pageSays(page, CalendarFolderAccess::displayPath(h.store->rootPath())));

    const QString chosen = dir.path() + QStringLiteral("/synced");
    ASSERT_TRUE(QDir().mkpath(chosen));
    // Has to be set before the click, which is what raises the question.
    CalendarFolderAccess::folderQuestion() = [&](QWidget*, const QString&) { return chosen; };
    QAbstractButton* choose = buttonTitled(page, QStringLiteral("Choose folder…"));
    ASSERT_NE(choose, nullptr);
    test::MainWindowHarness::click(*choose);
    test::MainWindowHarness::settle();
    // The stub refers to a local of this test, so it is taken out once the click has settled.
    CalendarFolderAccess::folderQuestion() = nullptr;

    EXPECT_EQ(h.store->rootPath(), chosen);
    EXPECT_EQ(h.defaults.string(QString::fromLatin1(platform::Paths::kCalendarsFolderKey)), chosen);
    EXPECT_TRUE(pageSays(page, CalendarFolderAccess::displayPath(chosen)));
}

}  // namespace
}  // namespace mirn
