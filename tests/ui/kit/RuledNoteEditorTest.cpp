/*
 * Checks a ruled note field first as plain arithmetic on its line metrics, then as a live editor
 * shown between two line edits. The shared fixture makes the window active and records the text
 * sent with noteEdited, so a test can tell edits from text handed in through setNote. Height and
 * placeholder checks run the event loop before they measure, because layout settles there. The
 * last test reads pixels from light and dark renderings to see where rules and ink fall.
 */
#include "KitTestSupport.h"

#include "ui/kit/RuledNoteEditor.h"
#include "ui/kit/Tokens.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QTextBlock>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace mirn {
namespace {

TEST(RuledNoteMetricsTest, GrowsOnePitchPerLineBeyondTheMinimum)
{
    // The pitch is 40, from (148 - 28) / 3. Six lines end on rule 5 at 28 + 5 * 40 = 228, plus
    // half a point for the rule itself; one line and four lines both give 148.5.
    const RuledNoteMetrics metrics;
    EXPECT_EQ(metrics.height(1), 148.5);
    EXPECT_EQ(metrics.height(4), 148.5);
    EXPECT_EQ(metrics.height(6), 228.5);
    EXPECT_EQ(metrics.ruleY(0), 28);
    EXPECT_EQ(metrics.ruleY(3), 148);
}

class RuledNoteEditorTest : public ::testing::Test {
protected:
    RuledNoteEditorTest()
    {
        auto* column = new QVBoxLayout(&window);
        // Qt's default tab order follows creation order, so these three are made in the order the
        // Tab test moves through them.
        before = new QLineEdit(&window);
        editor = new RuledNoteEditor({}, &window);
        after = new QLineEdit(&window);
        column->addWidget(before);
        column->addWidget(editor);
        column->addWidget(after);
        window.resize(360, 400);
        window.show();
        // hasFocus is true only inside the active window, so the focus checks depend on this.
        QApplication::setActiveWindow(&window);
        QObject::connect(editor, &RuledNoteEditor::noteEdited, [this](const QString& note) { edits.push_back(note); });
    }

    // Owns the three widgets below through Qt parenting; the raw pointers must not be deleted by a
    // test.
    QWidget window;
    QLineEdit* before = nullptr;
    RuledNoteEditor* editor = nullptr;
    QLineEdit* after = nullptr;
    std::vector<QString> edits;
};

TEST_F(RuledNoteEditorTest, HeightFollowsTheLinesOfText)
{
    QApplication::processEvents();
    EXPECT_EQ(editor->height(), 149);  // 148.5, whole points
    editor->setNote(QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix"));
    QApplication::processEvents();
    EXPECT_EQ(editor->lineCount(), 6);
    EXPECT_EQ(editor->height(), 229);
    EXPECT_TRUE(edits.empty());  // the owner's text is not an edit
}

TEST_F(RuledNoteEditorTest, PastedTextTakesTheEditorsOwnLook)
{
    editor->setFocus();
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    auto* rich = new QMimeData;
    rich->setHtml(QStringLiteral("<b style='color:red;font-size:30px'>Loud</b> words"));
    rich->setText(QStringLiteral("Loud words"));
    QApplication::clipboard()->setMimeData(rich);
    editor->paste();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits.back(), QStringLiteral("Loud words"));
    for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            EXPECT_EQ(format.font().pixelSize(), 15);
            EXPECT_FALSE(format.font().bold());
            EXPECT_EQ(format.foreground().color(), MirnPalette::inkSecondary.in(editor));
        }
    }
    // Quotes and double hyphens stay as typed.
    editor->insertPlainText(QStringLiteral(" \"so\" -- yes"));
    EXPECT_TRUE(editor->note().endsWith(QStringLiteral("\"so\" -- yes")));
}

TEST_F(RuledNoteEditorTest, TabMovesOnAndEscapeLeavesWithTheTextKept)
{
    editor->setFocus();
    ASSERT_TRUE(editor->hasFocus());
    editor->insertPlainText(QStringLiteral("keep me"));
    // The key carries a tab character as its text, so an editor that took it as typing would show
    // it in the note.
    test::pressKeyInWindow(window, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    EXPECT_TRUE(after->hasFocus());
    EXPECT_EQ(editor->note(), QStringLiteral("keep me"));
    editor->setFocus();
    test::pressKeyInWindow(window, Qt::Key_Escape);
    EXPECT_FALSE(editor->hasFocus());
    EXPECT_EQ(editor->note(), QStringLiteral("keep me"));
}

TEST_F(RuledNoteEditorTest, RulesSitAtTheirPitchAndTextRestsOnThem)
{
    editor->setPlaceholder(QStringLiteral("Add a note"));
    QApplication::processEvents();
    for (const bool dark : {false, true}) {
        const QImage image = test::renderIn(*editor, dark);
        const QColor rule = MirnPalette::noteRule.resolve(dark);
        const QColor paper = MirnPalette::paper.resolve(dark);
        // A half-point rule at 28, 68, 108 and 148 blends the rule colour into the row it sits on.
        for (const int y : {28, 68, 108, 148}) {
            const QColor seen = image.pixelColor(editor->width() - 4, y);
            EXPECT_NE(seen, paper) << y;
            // The added 1 turns the strict comparison into "at most": the row may be no further
            // from the rule's lightness than bare paper is.
            EXPECT_LT(std::abs(seen.lightness() - rule.lightness()), std::abs(paper.lightness() - rule.lightness()) + 1) << y;
        }
        // The placeholder's ink lies above the first rule, none of it below the line's descent.
        int lowestInk = -1;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 60; ++x) {
                // Row 28 holds the first rule, which would otherwise count as ink.
                if (y != 28 && image.pixelColor(x, y).lightness() != paper.lightness())
                    lowestInk = std::max(lowestInk, y);
            }
        }
        // The search starts from -1, so a placeholder that was not drawn fails here; the lowest
        // inked row has to be 19 to 35.
        EXPECT_GT(lowestInk, 18);
        EXPECT_LT(lowestInk, 36);
    }
    test::saveKitScreenshots(*editor, QStringLiteral("ruled-note-placeholder"));
    editor->setNote(QStringLiteral("Bring the blue folder. Ask about the deposit and whether the lease can start "
                                   "a week later."));
    QApplication::processEvents();
    test::saveKitScreenshots(*editor, QStringLiteral("ruled-note-text"));
}

}  // namespace
}  // namespace mirn
