#include "QuickAddHarness.h"

#include "ui/kit/BlockModifiers.h"
#include "ui/kit/Motion.h"
#include "ui/tasks/ActiveFieldEditor.h"
#include "ui/tasks/GrowingTextField.h"
#include "ui/tasks/QuickAddSheet.h"
#include "ui/tasks/TasksQuickAddLine.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

using namespace mirn;
using test::QuickAddHarness;

namespace {

// Transitions on, on a frame clock the test steps, with reduce motion as asked.
struct QuickAddSteppedMotion {
    explicit QuickAddSteppedMotion(bool reduce)
    {
        MirnMotion::setAnimationsEnabled(true);
        MirnMotion::setReduceMotionPreference(reduce);
        FrameClock::shared().setManual(true);
    }
    ~QuickAddSteppedMotion()
    {
        FrameClock::shared().setManual(false);
        MirnMotion::setReduceMotionPreference(std::nullopt);
        MirnMotion::setAnimationsEnabled(false);
    }
    QuickAddSteppedMotion(const QuickAddSteppedMotion&) = delete;
    QuickAddSteppedMotion& operator=(const QuickAddSteppedMotion&) = delete;
};

std::unique_ptr<QuickAddSheet> openSheet(QuickAddHarness& h)
{
    auto sheet = std::make_unique<QuickAddSheet>(
        QuickAddSheet::Services{*h.state, *h.calendarManager, *h.preferences, h.defaults, h.clock}, [] {});
    sheet->setPalette(test::paperPalette(false));
    sheet->show();
    QCoreApplication::processEvents();
    return sheet;
}

}  // namespace

// A field grows one line at a time up to its cap and scrolls past it, the caret staying in sight.
TEST(GrowingTextFieldTest, GrowsLineByLineToItsCapThenScrolls)
{
    for (const int cap : {3, 4}) {
        SCOPED_TRACE(cap);
        GrowingTextField field(cap, false);
        field.resize(220, 30);
        field.show();
        QCoreApplication::processEvents();
        const int oneLine = field.height();
        EXPECT_EQ(field.shownLines(), 1);
        int previous = 1;
        QString text;
        for (int word = 0; word < 60; ++word) {
            text += QStringLiteral("paragraph ");
            field.setText(text);
            QCoreApplication::processEvents();
            EXPECT_GE(field.shownLines(), previous);  // never shrinks while the text grows
            previous = field.shownLines();
        }
        EXPECT_GT(field.contentLines(), cap);
        EXPECT_EQ(field.shownLines(), cap);
        EXPECT_GT(field.height(), oneLine * (cap - 1));
        EXPECT_GT(field.verticalScrollBar()->maximum(), 0);  // the rest scrolls
        EXPECT_TRUE(field.viewport()->rect().intersects(field.cursorRect()));

        // Shortening the text gives the lines back.
        field.setText(QStringLiteral("short"));
        QCoreApplication::processEvents();
        EXPECT_EQ(field.shownLines(), 1);
        EXPECT_EQ(field.height(), oneLine);
    }
}

// A title takes no line break, typed or pasted; a note does.
TEST(GrowingTextFieldTest, ATitleRefusesLineBreaksANoteKeepsThem)
{
    struct Case {
        bool acceptsLineBreaks;
        QString afterReturn;
        QString afterPaste;
    };
    for (const Case& c : {Case{false, QStringLiteral("call mum"), QStringLiteral("call mum a b")},
                          Case{true, QStringLiteral("call mum\n"), QStringLiteral("call mum a\nb")}}) {
        GrowingTextField field(3, c.acceptsLineBreaks);
        field.resize(300, 30);
        field.show();
        field.setFocus();
        field.setText(QStringLiteral("call mum"));
        test::pressKey(&field, Qt::Key_Return, QStringLiteral("\r"));
        EXPECT_EQ(field.text(), c.afterReturn);
        field.setText(QStringLiteral("call mum"));
        QApplication::clipboard()->setText(QStringLiteral(" a\nb"));
        field.paste();
        EXPECT_EQ(field.text(), c.afterPaste);
    }
}

TEST(QuickAddSheetGrowthTest, TheTitleAndTheNoteGrowInTheSheet)
{
    QuickAddHarness h;
    auto sheet = openSheet(h);
    sheet->showNotesField();
    const int titleHeight = sheet->titleField()->height();
    const int sheetHeight = sheet->sizeHint().height();
    sheet->titleField()->setText(QStringLiteral("write the quarterly report for the board with every figure checked twice and sent"));
    QCoreApplication::processEvents();
    EXPECT_GT(sheet->titleField()->shownLines(), 1);
    EXPECT_GT(sheet->titleField()->height(), titleHeight);
    EXPECT_GT(sheet->sizeHint().height(), sheetHeight);  // the panel makes room for it
    EXPECT_EQ(sheet->notesField()->maxLines(), 4);
    sheet->notesField()->setText(QStringLiteral("one\ntwo\nthree\nfour\nfive"));
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->notesField()->shownLines(), 4);
    sheet->resize(sheet->sizeHint());
    for (const bool dark : {false, true})
        test::quickAddShot(*sheet, dark, QStringLiteral("quick-add-sheet-long-title"));
}

// After a rewrite the field keeps a caret at the end rather than a whole-text selection.
TEST(ActiveFieldEditorTest, AWholeSelectionBecomesACaretAtTheEnd)
{
    QWidget window;
    auto* line = new QLineEdit(QStringLiteral("renew passport"), &window);
    auto* growing = new GrowingTextField(3, false, &window);
    growing->move(0, 40);
    growing->setText(QStringLiteral("pay rent"));
    window.show();
    QApplication::setActiveWindow(&window);

    line->setFocus();
    line->selectAll();
    EXPECT_EQ(activeFieldEditor(QStringLiteral("renew passport")), line);
    moveCaretToEndIfAllSelected(QStringLiteral("renew passport"));
    EXPECT_FALSE(line->hasSelectedText());
    EXPECT_EQ(line->cursorPosition(), 14);

    growing->setFocus();
    growing->selectAll();
    moveCaretToEndIfAllSelected(QStringLiteral("pay rent"));
    EXPECT_EQ(growing->selectionStart(), -1);
    EXPECT_EQ(growing->cursorPosition(), 8);

    // A partial selection is the person's own and stays.
    growing->setCursorPosition(0);
    QTextCursor cursor = growing->textCursor();
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    growing->setTextCursor(cursor);
    moveCaretToEndIfAllSelected(QStringLiteral("pay rent"));
    EXPECT_EQ(growing->selectedText(), QStringLiteral("pay"));
}

// The Add button comes and goes with a fade that ticks only while it runs.
TEST(QuickAddSheetMotionTest, FadesRunOnTheFrameClockAndStopAtRest)
{
    QuickAddHarness h;
    QuickAddSteppedMotion motion(false);
    auto sheet = openSheet(h);
    FrameClock& frames = FrameClock::shared();
    EXPECT_EQ(frames.subscriberCount(), 0);  // an idle sheet spends nothing on animation

    sheet->titleField()->setFocus();
    test::typeInto(sheet->titleField(), QStringLiteral("call the bank"));
    EXPECT_TRUE(sheet->addButton()->isVisibleTo(sheet.get()));
    EXPECT_GT(frames.subscriberCount(), 0);  // fading in
    frames.advance(0.5);
    EXPECT_EQ(frames.subscriberCount(), 0);
    EXPECT_EQ(sheet->addButton()->graphicsEffect(), nullptr);  // fully drawn, no offscreen pass left

    // Cleared again: the button fades out, then is hidden, and nothing ticks any more.
    sheet->titleField()->clear();
    EXPECT_TRUE(sheet->addButton()->isVisibleTo(sheet.get()));
    frames.advance(0.5);
    EXPECT_FALSE(sheet->addButton()->isVisibleTo(sheet.get()));
    EXPECT_EQ(frames.subscriberCount(), 0);
}

// The shimmer runs over the title only while a reading is under way, and never under reduce motion.
TEST(QuickAddSheetMotionTest, TheReadingShimmerFollowsTheReadingAndReduceMotion)
{
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce);
        QuickAddHarness h;
        QuickAddSteppedMotion motion(reduce);
        auto sheet = openSheet(h);
        sheet->titleField()->setFocus();
        test::typeInto(sheet->titleField(), QStringLiteral("write report tomorrow at 3pm"));
        EXPECT_FALSE(sheet->titleShimmer()->isActive());
        h.pass(0.8);
        ASSERT_TRUE(sheet->isProcessing());
        EXPECT_EQ(sheet->titleShimmer()->isActive(), !reduce);
        h.pass(0.6);
        ASSERT_FALSE(sheet->isProcessing());
        EXPECT_FALSE(sheet->titleShimmer()->isActive());
        FrameClock::shared().advance(1.0);
        EXPECT_EQ(FrameClock::shared().subscriberCount(), 0);
    }
}

// The line's notice rows open from their top edge as they fade in; under reduce motion they only fade.
TEST(QuickAddLineMotionTest, ANoticeRowMovesInUnlessMotionIsReduced)
{
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce);
        QuickAddHarness h;
        QuickAddSteppedMotion motion(reduce);
        TasksQuickAddLine line({*h.state, *h.calendarManager, *h.preferences, h.defaults, h.clock});
        line.resize(900, 160);
        line.show();
        QCoreApplication::processEvents();
        auto* notice = line.findChild<QLabel*>(QStringLiteral("quickAddPastedList"));
        ASSERT_TRUE(notice);
        line.field()->setText(QStringLiteral(R"(["Book flights", "Pack bags"])"));
        ASSERT_TRUE(line.pastedDrafts());
        EXPECT_TRUE(notice->isVisibleTo(&line));
        FrameClock::shared().advance(0.1);
        const bool partlyOpen = notice->maximumHeight() < notice->sizeHint().height();
        EXPECT_EQ(partlyOpen, !reduce);
        FrameClock::shared().advance(0.5);
        EXPECT_EQ(notice->maximumHeight(), QWIDGETSIZE_MAX);
        EXPECT_EQ(FrameClock::shared().subscriberCount(), 0);

        line.field()->clear();
        FrameClock::shared().advance(0.5);
        EXPECT_FALSE(notice->isVisibleTo(&line));
        EXPECT_EQ(FrameClock::shared().subscriberCount(), 0);
    }
}

// Under the pointer the submit arrow grows (ease-out 0.12 s) and settles; the pointer leaving brings it back.
TEST(QuickAddLineMotionTest, TheSubmitArrowGrowsUnderThePointer)
{
    QuickAddHarness h;
    QuickAddSteppedMotion motion(false);
    TasksQuickAddLine line({*h.state, *h.calendarManager, *h.preferences, h.defaults, h.clock});
    line.setPalette(test::paperPalette(false));
    line.resize(900, 140);
    line.show();
    line.field()->setText(QStringLiteral("call the bank"));
    FrameClock::shared().advance(0.5);
    auto* submit = line.findChild<QWidget*>(QStringLiteral("quickAddSubmit"));
    ASSERT_TRUE(submit && submit->isVisibleTo(&line));
    const auto inkedPixels = [submit] {
        const QImage image = submit->grab().toImage();
        const QColor paper = image.pixelColor(0, 0);
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += image.pixelColor(x, y) != paper ? 1 : 0;
        return inked;
    };
    const int atRest = inkedPixels();
    ASSERT_GT(atRest, 0);

    QEnterEvent enter(QPointF(14, 14), QPointF(14, 14), QPointF(14, 14));
    QCoreApplication::sendEvent(submit, &enter);
    FrameClock::shared().advance(0.2);
    EXPECT_GT(inkedPixels(), atRest);
    EXPECT_EQ(FrameClock::shared().subscriberCount(), 0);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(submit, &leave);
    FrameClock::shared().advance(0.2);
    EXPECT_EQ(inkedPixels(), atRest);
}

// Ctrl+Return adds from either growing field; a plain Return in the title adds nothing and breaks no line.
TEST(QuickAddSheetGrowthTest, CtrlReturnAddsFromTheNoteField)
{
    QuickAddHarness h;
    int dismissals = 0;
    QuickAddSheet sheet({*h.state, *h.calendarManager, *h.preferences, h.defaults, h.clock}, [&dismissals] { ++dismissals; });
    sheet.show();
    QCoreApplication::processEvents();
    sheet.titleField()->setFocus();
    test::typeInto(sheet.titleField(), QStringLiteral("water plants"));
    test::pressKey(sheet.titleField(), Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(sheet.titleField()->text(), QStringLiteral("water plants"));
    EXPECT_EQ(dismissals, 0);

    sheet.showNotesField();
    test::typeInto(sheet.notesField(), QStringLiteral("ferns"));
    test::pressKey(sheet.notesField(), Qt::Key_Return, QStringLiteral("\r"), Qt::ControlModifier);
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(h.filesOf(h.work).size(), 1);
    EXPECT_EQ(sheet.notesField()->text(), QStringLiteral("ferns"));  // no line break went in first
}
