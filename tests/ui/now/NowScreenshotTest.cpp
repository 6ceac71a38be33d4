/*
 * Opens the Now screen in eight arranged states at two window sizes and checks how each one is
 * drawn in light and in dark. A table pairs every state with a function that brings it about, and
 * one parameterized test opens the harness, runs that function, lets some time pass and then looks
 * at labels and pixels. The state has to be right before the face is inspected, and the appearance
 * has to be set and its events handled before each grab. If a screenshot folder is given, the
 * grabbed images are saved there too.
 */
#include "NowHarness.h"

#include "model/Habit.h"
#include "ui/kit/InkLabel.h"
#include "ui/now/FocusHeroFace.h"
#include "ui/now/NowButtons.h"
#include "ui/now/NowFace.h"
#include "ui/now/UpNextFace.h"

#include <QCoreApplication>
#include <QImage>
#include <functional>
#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::NowHarness;

// The tolerance holds for red, green and blue separately, not for their sum, and alpha is ignored.
// With a tolerance of 3, (250, 250, 250) is near (247, 253, 250) but not near (246, 250, 250).
bool nowShotNear(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether some pixel of the rectangle is within `tolerance` of the colour.
bool nowShotHolds(const QImage& image, const QRect& rect, QColor colour, int tolerance = 40)
{
    // Clipping keeps every pixelColor call inside the image. A rectangle that lies wholly outside
    // leaves an empty one, so neither loop runs and the answer is false.
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (nowShotNear(image.pixelColor(x, y), colour, tolerance))
                return true;
        }
    }
    return false;
}

// Every text of the face lies inside the screen and a one-line text has the width it needs.
void expectNoClippedText(NowView& now, const QString& what)
{
    const QRect screen = now.rect();
    for (QLabel* label : now.face()->findChildren<QLabel*>()) {
        // isVisibleTo asks whether the label would show if the view did, so hidden parts of the
        // face are skipped whatever the window's own state.
        if (!label->isVisibleTo(&now) || label->text().isEmpty())
            continue;
        const QRect box(label->mapTo(&now, QPoint(0, 0)), label->size());
        EXPECT_TRUE(screen.contains(box)) << what.toStdString() << ": " << label->text().toStdString();
        if (!label->wordWrap())
            EXPECT_LE(label->sizeHint().width(), label->width() + 1) << what.toStdString() << ": " << label->text().toStdString();
        else
            EXPECT_LE(label->heightForWidth(label->width()), label->height() + 1) << what.toStdString() << ": "
                                                                                    << label->text().toStdString();
    }
}

// The name ends up in test names, failure messages and file names, so it has to be unique and made
// of letters and digits. The state is what the view must show once arrange has run and the time
// has passed.
struct FaceCase {
    const char* name;
    DayStateCase state;
    std::function<void(NowHarness&)> arrange;
};

class NowScreenshotTest : public ::testing::TestWithParam<std::tuple<FaceCase, QSize>> {};

TEST_P(NowScreenshotTest, EachFaceDrawsWholeInLightAndDark)
{
    const auto& [face, size] = GetParam();
    NowHarness h;
    NowView* now = h.open(size);
    // The view is already open here, which the "upcoming" case relies on when it calls finishFocus
    // on it.
    face.arrange(h);
    // A finished focus is looked at after 0.3 s, while its completion is still settling; the other
    // cases get a full second. The string_view makes this a comparison of characters, not of
    // pointers.
    h.pass(std::string_view(face.name) == "upcoming" ? 0.3 : 1.0);
    ASSERT_EQ(now->shownState(), face.state) << face.name;
    ASSERT_NE(now->face(), nullptr);
    expectNoClippedText(*now, QString::fromLatin1(face.name));

    const QString folder = test::nowScreenshotFolder();
    for (AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        setApplicationAppearance(mode);
        // The change of appearance has to reach the widgets before the grab, or the image could
        // still show the previous mode.
        QCoreApplication::processEvents();
        const bool dark = mode == AppearanceMode::dark;
        const QImage image = now->grab().toImage();
        EXPECT_TRUE(nowShotNear(image.pixelColor(4, 4), MirnPalette::paper.resolve(dark), 3)) << face.name;
        // The cast gives null for other faces, so these checks apply only where a focus timer is
        // shown.
        if (auto* hero = qobject_cast<FocusHeroFace*>(now->face())) {
            // The end time sits inside its read-out and its numerals are drawn in ink.
            const QRectF time = hero->timerText()->timeRect();
            EXPECT_TRUE(QRectF(hero->timerText()->rect()).contains(time));
            const QRect onScreen(hero->timerText()->mapTo(now, time.topLeft().toPoint()), time.size().toSize());
            EXPECT_TRUE(now->rect().contains(onScreen));
            EXPECT_TRUE(nowShotHolds(image, onScreen, MirnPalette::ink.resolve(dark), 30)) << face.name;
        }
        if (auto* upNext = qobject_cast<UpNextFace*>(now->face())) {
            const QRect start(upNext->startButton()->mapTo(now, QPoint(0, 0)), upNext->startButton()->size());
            EXPECT_TRUE(now->rect().contains(start));
            // Four pixels are taken off each side, so the fill has to be found within the button
            // and not just at its edge.
            EXPECT_TRUE(nowShotHolds(image, start.adjusted(4, 4, -4, -4), MirnPalette::buttonFill.resolve(dark), 12));
        }
        if (!folder.isEmpty()) {
            image.save(QStringLiteral("%1/now-%2-%3x%4-%5.png")
                           .arg(folder, QString::fromLatin1(face.name))
                           .arg(size.width())
                           .arg(size.height())
                           .arg(toRaw(mode)));
        }
    }
}

// Plans three blocks, at 10:00, 11:00 and 14:00. The first is the one that the running cases start
// through ghostBlocks().front().
void nowTwoBlocks(NowHarness& h)
{
    const QString report = h.addTask(QStringLiteral("Write the quarterly report"));
    const QString notes = h.addTask(QStringLiteral("Review notes"));
    const QString call = h.addTask(QStringLiteral("Call the printer"));
    h.plan({NowHarness::block(report, h.at(10), 45 * 60), NowHarness::block(notes, h.at(11), 30 * 60),
            NowHarness::block(call, h.at(14), 15 * 60)});
}

const FaceCase kNowFaces[] = {
    {"upNext", DayStateCase::upNext, nowTwoBlocks},
    {"running", DayStateCase::active,
     [](NowHarness& h) {
         nowTwoBlocks(h);
         h.state->startTimer(h.state->ghostBlocks().front());
         h.pass(12 * 60);
     }},
    {"practice", DayStateCase::activePractice,
     [](NowHarness& h) {
         Habit practice;
         practice.id = QUuid::createUuid();
         practice.name = QStringLiteral("Piano scales");
         h.state->switchPractice(practice);
         h.pass(7 * 60 + 5);
     }},
    {"upcoming", DayStateCase::active,
     [](NowHarness& h) {
         // Finishing: the next block waits below as a quiet card while the completion settles.
         nowTwoBlocks(h);
         h.state->startTimer(h.state->ghostBlocks().front());
         h.pass(12 * 60);
         h.now()->finishFocus();
     }},
    {"offTheClock", DayStateCase::scholeEvening,
     [](NowHarness& h) {
         const QString late = h.addTask(QStringLiteral("Draft the grant summary"));
         // Eight hours from the harness's 10:00 start. The clock moves before the plan is set, so
         // the 18:30 block is still half an hour ahead.
         h.pass(8 * 3600);  // 18:00, past the working day
         h.plan({NowHarness::block(late, h.at(18, 30), 30 * 60)});
     }},
    {"dayDone", DayStateCase::dayComplete,
     [](NowHarness& h) {
         nowTwoBlocks(h);
         h.state->callItADay();
     }},
    {"openDay", DayStateCase::noSchedule, [](NowHarness&) {}},
    {"accessAsk", DayStateCase::remindersAccessAsk,
     [](NowHarness& h) {
         // The status changes in the store first; the manager is then told to refresh so that it
         // takes up the denial.
         h.store->setAuthorizationStatus(platform::EntityType::reminder, platform::AuthorizationStatus::denied);
         h.calendarManager->refreshAuthorization();
     }},
};

INSTANTIATE_TEST_SUITE_P(NowScreen, NowScreenshotTest,
                         ::testing::Combine(::testing::ValuesIn(kNowFaces), ::testing::Values(QSize(900, 600), QSize(1440, 900))),
                         [](const ::testing::TestParamInfo<std::tuple<FaceCase, QSize>>& info) {
                             // Gives names such as upNext_900. Only the width is used, so two
                             // sizes of equal width would produce the same name twice.
                             return std::string(std::get<0>(info.param).name) + "_" + std::to_string(std::get<1>(info.param).width());
                         });

}  // namespace
}  // namespace mirn
