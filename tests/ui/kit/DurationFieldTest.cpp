/*
 * Checks typed durations in three layers: the parser that turns free text into whole minutes, the
 * edit state that decides whether a text is worth writing, and the widget that joins the two. The
 * widget tests share one window with a second line edit, so the focus can leave the field as it
 * does for a user, and they count the committed and finished signals. Queued events are run before
 * results that depend on focus or layout are read.
 */
#include "KitTestSupport.h"

#include "ui/kit/DurationField.h"
#include "reading/DurationParse.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace mirn {
namespace {

TEST(DurationParseTest, ReadsFreeTextIntoWholeMinutes)
{
    struct Case {
        const char* text;
        std::optional<int> minutes;
    };
    // Readable results are whole minutes held between 5 and 3000: "0.5" and "2.5" rise to 5, "7.5"
    // rounds to 8, and 5000 or a number too long for an int drops to 3000. A bare number means
    // minutes, also after an hours part. A sign, a colon, a unit without a number, or a stray
    // letter after a valid part makes the whole text unreadable.
    const Case cases[] = {
        {"1h 30", 90},     {"90", 90},         {"2 hours", 120},  {"0.5", 5},       {"5000", 3000},
        {"2.5", 5},        {"7.5", 8},         {"45m", 45},       {"45 min", 45},   {"20 minutes", 20},
        {"1.5 hours", 90}, {"1 hr 15 min", 75}, {" 2H\n", 120},   {"1h 30m", 90},   {"0", 5},
        {"99999999999999999999999", 3000},     {"", std::nullopt}, {"abc", std::nullopt},
        {"1:30", std::nullopt}, {"-5", std::nullopt}, {"h", std::nullopt}, {"1h30x", std::nullopt},
    };
    // The text is streamed into the message because a failure in any row is reported at the same
    // place.
    for (const Case& c : cases)
        EXPECT_EQ(DurationParse::minutes(QString::fromUtf8(c.text)), c.minutes) << c.text;
}

TEST(DurationEditStateTest, TypingWritesReadableValuesAndFinishingHappensOnce)
{
    DurationEditState state;
    // The minutes seed the text, and the result tells whether this call opened the edit.
    EXPECT_TRUE(state.beginEditing(90));
    EXPECT_EQ(state.text(), QStringLiteral("1h 30m"));
    EXPECT_FALSE(state.beginEditing(45));  // already open: the text stays
    EXPECT_EQ(state.text(), QStringLiteral("1h 30m"));

    // commit is given the current minutes and returns a value only when the text can be read and
    // differs from them. "1h 30m" parses back to 90 and "abc" to nothing, so neither is written;
    // "2h" gives 120.
    state.setText(QStringLiteral("1h 30m"));
    EXPECT_EQ(state.commit(90), std::nullopt);  // the same value writes nothing
    state.setText(QStringLiteral("abc"));
    EXPECT_EQ(state.commit(90), std::nullopt);
    state.setText(QStringLiteral("2h"));
    EXPECT_EQ(state.commit(90), 120);

    // Return and the loss of focus can both end the same edit. Only the first call gets true, so
    // the end can be reported once.
    EXPECT_TRUE(state.finishEditing());
    EXPECT_FALSE(state.finishEditing());

    // The caret goes one past the last digit, in front of the unit: the 0 of "1h 30m" is at index
    // 4, which gives 5. Text without a digit puts it at the end.
    EXPECT_EQ(caretAfterLastDigit(QStringLiteral("1h 30m")), 5);
    EXPECT_EQ(caretAfterLastDigit(QStringLiteral("45 min")), 2);
    EXPECT_EQ(caretAfterLastDigit(QStringLiteral("min")), 3);
}

class DurationFieldTest : public ::testing::Test {
protected:
    DurationFieldTest()
    {
        // The layout and both widgets are children of the window, a member of the fixture, so they
        // are destroyed with it and need no delete.
        auto* column = new QVBoxLayout(&window);
        field = new DurationField(45, &window);
        other = new QLineEdit(&window);
        column->addWidget(field);
        column->addWidget(other);
        QObject::connect(field, &DurationField::committed, [this] { ++commits; });
        QObject::connect(field, &DurationField::finished, [this] { ++finishes; });
        window.show();
        // Focus changes are delivered within the active window, and the tests that end an edit by
        // moving the focus rely on them.
        QApplication::setActiveWindow(&window);
    }

    void type(const QString& text)
    {
        // insert replaces the selection, so the editor ends up with exactly this text, in one
        // change and not one for each character.
        field->editor()->selectAll();
        field->editor()->insert(text);
    }

    QWidget window;
    DurationField* field = nullptr;
    QLineEdit* other = nullptr;
    int commits = 0;
    int finishes = 0;
};

TEST_F(DurationFieldTest, ShowsTheDurationAndOpensOnAClick)
{
    EXPECT_EQ(field->displayText(), QStringLiteral("45 min"));
    field->setMinutes(120);
    EXPECT_EQ(field->displayText(), QStringLiteral("2h"));
    field->setMinutes(90);
    EXPECT_EQ(field->displayText(), QStringLiteral("1h 30m"));
    EXPECT_EQ(commits, 0);  // the owner's own changes are not commits

    // The click helper takes window coordinates, so the label's centre has to be mapped first.
    const QPoint centre = field->label()->mapTo(&window, field->label()->rect().center());
    test::clickInWindow(window, centre);
    ASSERT_TRUE(field->isEditing());
    EXPECT_EQ(field->editor()->text(), QStringLiteral("1h 30m"));
    QApplication::processEvents();
    EXPECT_EQ(field->editor()->cursorPosition(), 5);  // after "30"

}

TEST_F(DurationFieldTest, EveryReadableKeystrokeWritesAtOnce)
{
    field->beginEditing();
    // "1" can already be read and is raised to the minimum of 5, so the first commit comes before
    // the user has got as far as "12".
    type(QStringLiteral("1"));
    EXPECT_EQ(field->minutes(), 5);
    type(QStringLiteral("12"));
    EXPECT_EQ(field->minutes(), 12);
    EXPECT_EQ(commits, 2);
    type(QStringLiteral("12 min"));  // the same value: no commit
    EXPECT_EQ(commits, 2);
    // Unreadable text keeps the last good value and sends nothing, so a half-typed entry cannot
    // clear the duration.
    type(QStringLiteral("1:30"));
    EXPECT_EQ(field->minutes(), 12);
    EXPECT_EQ(commits, 2);

    // Return, then the loss of focus that follows, finish once and show the value again.
    EXPECT_TRUE(test::pressKeyInWindow(window, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")));
    other->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(field->displayText(), QStringLiteral("12 min"));
}

TEST_F(DurationFieldTest, TheOwnersSignalOpensTheEditorButNeverResetsIt)
{
    field->setStartEditingSignal(1);
    ASSERT_TRUE(field->isEditing());
    type(QStringLiteral("1h"));
    // A second signal value finds the editor open. It must leave the text alone and must not end
    // the edit either, which the single finish counted below confirms.
    field->setStartEditingSignal(2);
    EXPECT_EQ(field->editor()->text(), QStringLiteral("1h"));
    // Losing the focus ends the edit.
    other->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(field->minutes(), 60);
}

TEST_F(DurationFieldTest, TheUnderlineSitsUnderTheTextAndTheLabelKeepsItsHitHeight)
{
    field->setMinHitHeight(28);
    field->setUnderlined(false);
    field->setTabularDigits(true);
    field->setTone(MirnPalette::gold);
    // The new minimum height shows in the label only after the layout has run, hence the resize
    // and the event pass before it is measured.
    window.adjustSize();
    QApplication::processEvents();
    EXPECT_GE(field->label()->height(), 28);
    field->setUnderlined(true);
    QApplication::processEvents();
    for (const bool dark : {false, true}) {
        const QImage image = test::renderIn(*field, dark);
        // Some pixel in the lower part of the label carries the rule in the field's colour.
        bool ruleFound = false;
        for (int y = image.height() / 2; y < image.height() && !ruleFound; ++y) {
            int run = 0;
            for (int x = 0; x < image.width(); ++x) {
                // run counts neighbouring gold pixels and falls back to 0 at the first other one.
                // The text is gold as well, so a run of 20 asks for an unbroken line and not just
                // matching pixels in the letters.
                run = test::near(image.pixelColor(x, y), MirnPalette::gold.resolve(dark), 40) ? run + 1 : 0;
                ruleFound = ruleFound || run >= 20;
            }
        }
        EXPECT_TRUE(ruleFound) << (dark ? "dark" : "light");
    }
    test::saveKitScreenshots(*field, QStringLiteral("duration-field"));
}

}  // namespace
}  // namespace mirn
