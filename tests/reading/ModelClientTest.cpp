/*
 * Runs the model-backed classifier against a scripted model and checks both directions: the
 * prompt, instructions and schema it sends, and the typed value it makes of the JSON that comes
 * back. A test sets the model's state and answer first, makes a request, then reads the recorded
 * requests and the collected answer. Answers pass through a callback holding an optional, where
 * empty means that the caller keeps its own result. Failures are checked twice, as an empty answer
 * and through the captured log. The scripted model answers before the call returns unless it is
 * told to use a worker thread.
 */
#include "platform/Logger.h"
#include "platform/SystemLanguageModel.h"
#include "reading/BackgroundTaskClassifier.h"

#include "ReadingTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QThread>
#include <gtest/gtest.h>

#include <thread>

namespace mirn {
namespace {

using platform::LanguageModelAvailability;
using platform::LanguageModelRequest;
using platform::LanguageModelResponse;
using platform::LanguageModelUnavailableReason;

// A model whose availability and answers a test scripts; it records every request.
class ScriptedModel final : public platform::SystemLanguageModel {
public:
    // Read afresh on each call, so a test can change the state after the model has been handed to
    // a classifier.
    LanguageModelAvailability availability() const override { return state; }
    void respond(const LanguageModelRequest& request, Completion completion) const override
    {
        // The request is recorded on the calling thread before any answer goes out, so the vector
        // needs no lock even when a worker thread delivers the answer.
        requests.push_back(request);
        if (fromWorkerThread) {
            // The thread is detached and may outlive this call, so it takes its own copies of the
            // callback and the answer and touches no member of the model.
            std::thread([completion, response = answer] { completion(response); }).detach();
            return;
        }
        completion(answer);
    }

    LanguageModelAvailability state = LanguageModelAvailability::ready();
    LanguageModelResponse answer;
    bool fromWorkerThread = false;
    // Mutable because respond() is const in the interface but has to record here.
    mutable std::vector<LanguageModelRequest> requests;
};

// Collects one answer of a request.
template <class T>
struct Received {
    // Kept apart from the value because an empty answer is a valid outcome: called with no value
    // means the request was declined, not called means that no answer has come.
    bool called = false;
    std::optional<T> value;

    BackgroundTaskClassifier::Answer<T> callback()
    {
        // The callback holds a pointer to this object, so the object must stay in place until the
        // answer has arrived. Using it for a second request overwrites the first value, which
        // several tests rely on.
        return [this](std::optional<T> answer) {
            called = true;
            value = std::move(answer);
        };
    }
};

const platform::Date kModelNow = test::berlin(2025, 9, 24, 10, 0);  // Wednesday 24 September

class ModelClient : public ::testing::Test {
protected:
    // Each call builds a new classifier around the same shared model, so answers set and requests
    // recorded on the fixture apply to all of them. Without an argument the letter writer is
    // empty, and such a classifier gives no daily letter.
    FoundationModelClassifier client(DailyLetterBodyWriter letterBody = {})
    {
        FoundationModelClassifier::Dependencies dependencies;
        dependencies.model = model;
        dependencies.letterBody = std::move(letterBody);
        dependencies.calendar = [] { return test::berlinCalendar(); };
        return FoundationModelClassifier(std::move(dependencies), FoundationModelClassifier::classificationInstructions());
    }

    // Sets the content with an empty error. It stays in force for every later request until it is
    // replaced, not just for the next one.
    void answerWith(const QJsonObject& content) { model->answer = LanguageModelResponse{content, {}}; }

    std::shared_ptr<ScriptedModel> model = std::make_shared<ScriptedModel>();
};

TEST_F(ModelClient, InertClassifierAnswersNothingAtOnce)
{
    // The callbacks must have run by the time the calls return, since nothing here waits. Checking
    // the called flags first tells an empty answer from one that never came.
    InertTaskClassifier inert;
    Received<ModelClassification> classification;
    Received<PracticeDomain> domain;
    Received<QString> letter;
    Received<FallbackParseDraft> draft;
    inert.refineClassification(QStringLiteral("x"), std::nullopt, classification.callback());
    inert.refinePracticeDomain(QStringLiteral("x"), domain.callback());
    inert.dailyLetter(DailyLetterTemplates::Inputs{}, letter.callback());
    inert.fallbackParse(QStringLiteral("x"), kModelNow, {}, draft.callback());
    EXPECT_TRUE(classification.called && domain.called && letter.called && draft.called);
    EXPECT_FALSE(classification.value || domain.value || letter.value || draft.value);
    EXPECT_FALSE(inert.isAvailable());
}

TEST_F(ModelClient, StatusFollowsThePlatformsAvailability)
{
    using Reason = FoundationModelUnavailableReason;
    const std::pair<LanguageModelAvailability, FoundationModelStatus> cases[] = {
        {LanguageModelAvailability::ready(), FoundationModelStatus::active()},
        {LanguageModelAvailability::unavailable(LanguageModelUnavailableReason::deviceNotEligible),
         FoundationModelStatus::unavailable(Reason::deviceNotEligible)},
        {LanguageModelAvailability::unavailable(LanguageModelUnavailableReason::appleIntelligenceNotEnabled),
         FoundationModelStatus::unavailable(Reason::appleIntelligenceNotEnabled)},
        {LanguageModelAvailability::unavailable(LanguageModelUnavailableReason::modelNotReady),
         FoundationModelStatus::unavailable(Reason::modelNotReady)},
        {LanguageModelAvailability::unavailable(LanguageModelUnavailableReason::other),
         FoundationModelStatus::unavailable(Reason::unknown)},
    };
    // Built once, before the loop changes the state. Each status() call must therefore ask the
    // model again; a status kept from construction would fail from the second row on.
    const SystemModelAvailability availability(model);
    for (const auto& [platformState, status] : cases) {
        model->state = platformState;
        EXPECT_EQ(availability.status(), status);
        EXPECT_EQ(client().isAvailable(), status.isActive());
    }
    // This platform has no model.
    EXPECT_EQ(SystemModelAvailability().status(), FoundationModelStatus::unavailable(Reason::deviceNotEligible));
}

TEST_F(ModelClient, ClosedGateAsksNothingAndLogsTheFallbackOnce)
{
    model->state = LanguageModelAvailability::unavailable(LanguageModelUnavailableReason::modelNotReady);
    // The notice is given once and its memory is not tied to one classifier, so an earlier test in
    // the same process could have used it up. Without the reset the log check below would depend
    // on test order.
    FoundationModelClassifier::resetFallbackGateNoticeForTesting();
    platform::LogCapture log;
    // A letter writer is supplied so that the empty letter below comes from the closed gate and
    // not from a missing writer.
    auto subject = client([](DailyLetterTemplates::TemplateID, const DailyLetterTemplates::Inputs&) { return QStringLiteral("x"); });
    Received<ModelClassification> classification;
    Received<PracticeDomain> domain;
    Received<QString> letter;
    subject.refineClassification(QStringLiteral("x"), std::nullopt, classification.callback());
    subject.refinePracticeDomain(QStringLiteral("x"), domain.callback());
    subject.dailyLetter(DailyLetterTemplates::Inputs{}, letter.callback());
    // Three requests against one expected log line: each is answered with nothing, but only the
    // first may write the notice.
    for (int i = 0; i < 3; ++i) {
        Received<FallbackParseDraft> draft;
        subject.fallbackParse(QStringLiteral("x"), kModelNow, {}, draft.callback());
        EXPECT_TRUE(draft.called);
        EXPECT_FALSE(draft.value);
    }
    EXPECT_TRUE(classification.called && domain.called && letter.called);
    EXPECT_FALSE(classification.value || domain.value || letter.value);
    EXPECT_TRUE(model->requests.empty());
    // Comparing the whole list also shows that the classification, domain and letter requests
    // logged nothing in this category.
    EXPECT_EQ(log.messages(QStringLiteral("Tasks")),
              std::vector<QString>{QStringLiteral("On-device fallback parsing is off: the system model is unavailable.")});
}

TEST_F(ModelClient, ClassificationRequestAndItsAnswer)
{
    answerWith({{QStringLiteral("cognitiveLoad"), 0.6}, {QStringLiteral("novelty"), true},
                {QStringLiteral("category"), QStringLiteral("creative_flow")},
                {QStringLiteral("timeSemantic"), QStringLiteral("done_by")}});
    auto subject = client();
    Received<ModelClassification> received;
    subject.refineClassification(QStringLiteral("Sketch concept art"), std::nullopt, received.callback());
    // Asserted rather than expected, because the next check dereferences the optional.
    ASSERT_TRUE(received.value);
    EXPECT_EQ(*received.value,
              (ModelClassification{0.6, true, GenerableCategory::creativeFlow, GenerableTimeSemantic::doneBy}));

    ASSERT_EQ(model->requests.size(), 1u);
    const LanguageModelRequest& request = model->requests[0];
    EXPECT_EQ(request.prompt, QStringLiteral("Classify this task:\nSketch concept art"));
    EXPECT_EQ(request.instructions, FoundationModelClassifier::classificationInstructions());
    // The check above compares the text with its own source and would pass after any edit. The
    // length, in UTF-16 units, makes a change to the wording show up here.
    EXPECT_EQ(request.instructions.size(), 2041);
    EXPECT_EQ(request.schema.name, QStringLiteral("TaskClassificationGeneration"));
    // Field 2 is the category, so this fixes its place in the schema as well as the spelling and
    // order of its choices. The spellings are the raw values an answer must use, as creative_flow
    // does above.
    EXPECT_EQ(request.schema.fields[2].choices,
              (QStringList{QStringLiteral("deep_focus"), QStringLiteral("creative_flow"), QStringLiteral("quick_admin")}));
    EXPECT_TRUE(request.includeSchemaInPrompt);
    EXPECT_EQ(request.options.sampling, platform::GenerationOptions::Sampling::greedy);
    EXPECT_FALSE(request.options.temperature);

    // An empty note is a note.
    subject.refineClassification(QStringLiteral("t"), QString(), received.callback());
    // QString() is a null string, yet the optional around it is set. The optional alone decides
    // whether the Notes part is written; testing the string for emptiness would drop it.
    EXPECT_EQ(model->requests.back().prompt, QStringLiteral("Classify this task:\nt\n\nNotes: "));
}

TEST_F(ModelClient, AnswersOutsideTheirTypeAreFailures)
{
    struct BadAnswer {
        QJsonObject content;
        const char* logged;
    };
    // Each row breaks one rule: an unknown choice, a number out of range, a wrong type, a missing
    // key. The last row lacks three keys but only novelty is named, so reading goes in field order
    // and stops at the first failure. The line break in the first row's value is logged as a
    // space.
    const BadAnswer answers[] = {
        {{{QStringLiteral("cognitiveLoad"), 0.6}, {QStringLiteral("novelty"), true},
          {QStringLiteral("category"), QStringLiteral("deep focus\n")}, {QStringLiteral("timeSemantic"), QStringLiteral("done_by")}},
         "FoundationModels classification failed, using embedding floor: Unexpected rawValue \"deep focus \" for "
         "GenerableCategory"},
        {{{QStringLiteral("cognitiveLoad"), 1.5}, {QStringLiteral("novelty"), true},
          {QStringLiteral("category"), QStringLiteral("deep_focus")}, {QStringLiteral("timeSemantic"), QStringLiteral("done_by")}},
         "FoundationModels classification failed, using embedding floor: Value out of range for \"cognitiveLoad\""},
        {{{QStringLiteral("cognitiveLoad"), 0.5}, {QStringLiteral("novelty"), QStringLiteral("yes")},
          {QStringLiteral("category"), QStringLiteral("deep_focus")}, {QStringLiteral("timeSemantic"), QStringLiteral("done_by")}},
         "FoundationModels classification failed, using embedding floor: Expected a truth value for \"novelty\""},
        {{{QStringLiteral("cognitiveLoad"), 0.5}}, "FoundationModels classification failed, using embedding floor: Missing "
                                                   "value for key \"novelty\""},
    };
    auto subject = client();
    for (const BadAnswer& bad : answers) {
        SCOPED_TRACE(bad.logged);
        answerWith(bad.content);
        // A new capture for each row, so that a message from an earlier row cannot satisfy the
        // check.
        platform::LogCapture log;
        Received<ModelClassification> received;
        subject.refineClassification(QStringLiteral("t"), std::nullopt, received.callback());
        EXPECT_TRUE(received.called);
        EXPECT_FALSE(received.value);
        EXPECT_TRUE(log.contains(QString::fromUtf8(bad.logged)));
    }

    // A model error is logged on one line, cut short.
    model->answer = LanguageModelResponse{std::nullopt, QStringLiteral("bad\nthing") + QString(400, u'x')};
    platform::LogCapture log;
    Received<ModelClassification> received;
    subject.refineClassification(QStringLiteral("t"), std::nullopt, received.callback());
    EXPECT_FALSE(received.value);
    const auto lines = log.messages(QStringLiteral("Tasks"));
    // Guards the lines[0] reads below and shows that the line break did not split the message into
    // two entries.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("bad thing")));
    EXPECT_FALSE(lines[0].contains(u'\n'));
    // The model's error alone is 409 characters, 9 for the first part and 400 for the filler, so a
    // line under 300 proves the cut.
    EXPECT_LT(lines[0].size(), 300);
}

TEST_F(ModelClient, PracticeDomainRequest)
{
    answerWith({{QStringLiteral("domain"), QStringLiteral("world")}});
    auto subject = client();
    Received<PracticeDomain> received;
    // The spaces and the line break around the name must be gone from the prompt, while the single
    // spaces between its words stay.
    subject.refinePracticeDomain(QStringLiteral("  Sunday sketch walks \n"), received.callback());
    EXPECT_EQ(received.value, PracticeDomain::world);
    EXPECT_EQ(model->requests.back().prompt,
              QStringLiteral("Which area does this practice mainly cultivate?\nSunday sketch walks"));
    EXPECT_TRUE(model->requests.back().instructions.startsWith(QStringLiteral("You read the name of a personal practice")));
    EXPECT_TRUE(model->requests.back().instructions.endsWith(
        QStringLiteral("world: Culture, exploration, public life, people, and contact with the world outside the self.")));

    // A blank name is not asked about.
    Received<PracticeDomain> blank;
    // The callback must still run, or a caller would wait for good. The request count stays at 1,
    // so the model was not asked.
    subject.refinePracticeDomain(QStringLiteral(" \n "), blank.callback());
    EXPECT_TRUE(blank.called);
    EXPECT_FALSE(blank.value);
    EXPECT_EQ(model->requests.size(), 1u);

    answerWith({{QStringLiteral("domain"), QStringLiteral("spirit")}});
    platform::LogCapture log;
    subject.refinePracticeDomain(QStringLiteral("x"), received.callback());
    // The collector still held world from the first request, so an empty value shows that the
    // refusal was delivered and replaced it.
    EXPECT_FALSE(received.value);
    EXPECT_TRUE(log.contains(QStringLiteral("Practice domain refine declined, the keyword floor stands.")));
}

TEST_F(ModelClient, FallbackPromptListsFifteenEnglishDays)
{
    const QString prompt = FoundationModelClassifier::fallbackPrompt(QStringLiteral("call mom fri"), kModelNow, {},
                                                                     test::berlinCalendar());
    const QStringList lines = prompt.split(QLatin1Char('\n'));
    // One heading, fifteen days with offsets 0 to 14, one line of lists and one for the typed text
    // make 18. Offset n is therefore found at lines[n + 1], as with offset 7 at lines[8].
    ASSERT_EQ(lines.size(), 18);
    EXPECT_EQ(lines[0], QStringLiteral("Calendar:"));
    EXPECT_EQ(lines[1], QStringLiteral("Wed 24 Sep = 0 (today)"));
    EXPECT_EQ(lines[2], QStringLiteral("Thu 25 Sep = 1 (tomorrow)"));
    EXPECT_EQ(lines[3], QStringLiteral("Fri 26 Sep = 2"));
    EXPECT_EQ(lines[8], QStringLiteral("Wed 1 Oct = 7"));  // runs on into the next month
    EXPECT_EQ(lines[15], QStringLiteral("Wed 8 Oct = 14"));
    EXPECT_EQ(lines[16], QStringLiteral("Lists: none"));
    EXPECT_EQ(lines[17], QStringLiteral("Line: call mom fri"));

    const QString withLists = FoundationModelClassifier::fallbackPrompt(
        QStringLiteral("x"), kModelNow, {QStringLiteral("Work"), QStringLiteral("Groceries")}, test::berlinCalendar());
    // List names are joined with a comma and a space in the order given, and the typed line comes
    // last.
    EXPECT_TRUE(withLists.contains(QStringLiteral("\nLists: Work, Groceries\nLine: x")));
}

TEST_F(ModelClient, FallbackAnswerIsValidatedIntoADraft)
{
    const QStringList lists = {QStringLiteral("Work"), QStringLiteral("Groceries")};
    auto subject = client();

    answerWith({{QStringLiteral("dayOffset"), 2}, {QStringLiteral("time"), QStringLiteral("15:00")},
                {QStringLiteral("timeSemantic"), QStringLiteral("none")}, {QStringLiteral("durationMinutes"), 20},
                {QStringLiteral("listName"), QStringLiteral("groceries!")},
                {QStringLiteral("consumedPhrase"), QStringLiteral(" friday 3pm ")}});
    Received<FallbackParseDraft> received;
    subject.fallbackParse(QStringLiteral("milk friday 3pm groceries"), kModelNow, lists, received.callback());
    ASSERT_TRUE(received.value);
    // Offset 2 counts from the day of kModelNow, so 24 September gives the 26th, at the start of
    // the day. The clock time is kept apart, as minutes: 15:00 is 15 * 60 = 900.
    EXPECT_EQ(received.value->dueDay, test::berlin(2025, 9, 26));
    EXPECT_EQ(received.value->minuteOfDay, 900);
    EXPECT_FALSE(received.value->timeSemantic);  // "none" is no wording
    EXPECT_EQ(received.value->durationMinutes, 20);
    // The answer "groceries!" is matched loosely, but the draft carries the name as it was
    // offered, so a caller can look it up among its own lists.
    EXPECT_EQ(received.value->listName, QStringLiteral("Groceries"));
    EXPECT_EQ(received.value->consumedPhrase, QStringLiteral("friday 3pm"));
    EXPECT_TRUE(model->requests.back().instructions.startsWith(QStringLiteral("You read ONE line a person typed")));

    // An answer that reads nothing, or names a list that was not offered, is no draft.
    answerWith({{QStringLiteral("dayOffset"), -1}, {QStringLiteral("time"), QStringLiteral("none")},
                {QStringLiteral("timeSemantic"), QStringLiteral("none")}, {QStringLiteral("durationMinutes"), 0},
                {QStringLiteral("listName"), QStringLiteral("Secret")},
                {QStringLiteral("consumedPhrase"), QStringLiteral("none")}});
    // The marks for nothing are -1 for the day, 0 for the duration and "none" for the texts. Once
    // Secret is turned down no field is left, so the collector's earlier draft must be replaced by
    // an empty answer.
    subject.fallbackParse(QStringLiteral("water the plants"), kModelNow, lists, received.callback());
    EXPECT_TRUE(received.called);
    EXPECT_FALSE(received.value);

    // A day outside the offered calendar fails the answer's type.
    answerWith({{QStringLiteral("dayOffset"), 15}, {QStringLiteral("time"), QStringLiteral("none")},
                {QStringLiteral("timeSemantic"), QStringLiteral("by")}, {QStringLiteral("durationMinutes"), 0},
                {QStringLiteral("listName"), QStringLiteral("none")}, {QStringLiteral("consumedPhrase"), QStringLiteral("x")}});
    platform::LogCapture log;
    // Offsets end at 14, so 15 is the first one out of range. The whole answer is dropped,
    // including the wording "by", which would be valid alone.
    subject.fallbackParse(QStringLiteral("x"), kModelNow, lists, received.callback());
    EXPECT_FALSE(received.value);
    EXPECT_TRUE(log.contains(QStringLiteral(
        "FoundationModels fallback parse failed, deterministic result stands: Value out of range for \"dayOffset\"")));
}

TEST_F(ModelClient, DailyLetterChoosesATemplateAndTheLettersWriteIt)
{
    std::vector<DailyLetterTemplates::TemplateID> written;
    // Stands in for the letters' own text and records which template it was asked for. It returns
    // nothing for lateFirstBlock, to play a template that cannot be filled, and wraps the others
    // in spaces and quotation marks that the classifier has to strip. The vector is held by
    // reference and must outlive the classifier.
    auto subject = client([&written](DailyLetterTemplates::TemplateID id, const DailyLetterTemplates::Inputs&) -> std::optional<QString> {
        written.push_back(id);
        if (id == DailyLetterTemplates::TemplateID::lateFirstBlock)
            return std::nullopt;
        return QStringLiteral("  \"A day of meetings.\"  ");
    });
    DailyLetterTemplates::Inputs facts;
    // Three blocks are fewer than the five that the prompt gives for fullDay. As the day is heavy
    // with meetings, the model's choice of fullDay is written with fullDayMeetings instead.
    facts.blockCount = 3;
    facts.lightCount = 3;
    facts.meetingHeavy = true;

    answerWith({{QStringLiteral("templateId"), QStringLiteral("fullDay")}});
    Received<QString> received;
    subject.dailyLetter(facts, received.callback());
    EXPECT_EQ(received.value, QStringLiteral("A day of meetings."));
    EXPECT_EQ(written, std::vector<DailyLetterTemplates::TemplateID>{DailyLetterTemplates::TemplateID::fullDayMeetings});

    const QString prompt = model->requests.back().prompt;
    // The facts come in a fixed order, and flags that are false are written out too. No heaviest
    // duration is set yet, so its line is absent and the blank line follows the deadline flag
    // directly.
    EXPECT_TRUE(prompt.startsWith(QStringLiteral("Today's facts:\nblockCount: 3\nlightCount: 3\nmeetingHeavy: true\n"
                                                 "startsLate: false\nfinishesEarly: false\nhasDeadlineAtRisk: false\n\n")));
    EXPECT_TRUE(prompt.contains(QStringLiteral("\nfullDay: five or more blocks today\n")));
    EXPECT_TRUE(prompt.endsWith(QStringLiteral(
        "plainDefault: none of the other templates describe the day especially well\n\n"
        "Answer with the id of the single template that best matches today.")));

    // Five blocks stay a full day; a deadline and a heaviest block add their lines.
    facts.blockCount = 5;
    // Setting the day is enough to turn hasDeadlineAtRisk to true in the prompt; there is no
    // separate flag to set. meetingHeavy is still true, so the block count alone moves the choice
    // back to fullDay.
    facts.riskDay = QStringLiteral("Friday");
    facts.heaviestDurationMinutes = 90;
    subject.dailyLetter(facts, received.callback());
    EXPECT_EQ(written.back(), DailyLetterTemplates::TemplateID::fullDay);
    EXPECT_TRUE(model->requests.back().prompt.contains(
        QStringLiteral("hasDeadlineAtRisk: true\nheaviestDurationMinutes: 90\n\nTemplates")));

    // A template the facts cannot fill is no letter.
    answerWith({{QStringLiteral("templateId"), QStringLiteral("lateFirstBlock")}});
    // The model's choice is valid here, and it is the writer that returns nothing. The empty
    // result must reach the caller in place of the previous letter.
    subject.dailyLetter(facts, received.callback());
    EXPECT_FALSE(received.value);

    // Without the letters' template text there is nothing to offer.
    auto withoutLetters = client();
    answerWith({{QStringLiteral("templateId"), QStringLiteral("plainDefault")}});
    withoutLetters.dailyLetter(facts, received.callback());
    EXPECT_FALSE(received.value);
}

TEST_F(ModelClient, AnswersFromAnotherThreadArriveOnTheMainThread)
{
    model->fromWorkerThread = true;
    answerWith({{QStringLiteral("domain"), QStringLiteral("body")}});
    auto subject = client();
    Received<PracticeDomain> received;
    // Plain flags are enough only because the callback is expected on this thread, run from
    // processEvents below. Delivery straight from the worker thread would make them a data race.
    bool onMainThread = false;
    // Written out instead of using callback(), because the thread has to be noted while the answer
    // is being delivered.
    subject.refinePracticeDomain(QStringLiteral("rowing"), [&](std::optional<PracticeDomain> answer) {
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        received.called = true;
        received.value = answer;
    });
    // Wait for the queued answer (bounded, so a lost answer fails instead of hanging).
    QElapsedTimer waited;
    waited.start();
    // The answer is queued for this thread, so its event loop has to run here. Merely sleeping
    // would block the very thread that must deliver it.
    while (!received.called && waited.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Stops the test after a timeout, since the two checks below mean nothing without an answer.
    ASSERT_TRUE(received.called);
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(received.value, PracticeDomain::body);
}

}  // namespace
}  // namespace mirn
