// The on-device model client: availability, the gate, the one-shot request pattern, and the four
// requests with their instructions, prompts, answer types and mappings.
#include "reading/BackgroundTaskClassifier.h"

#include "platform/Logger.h"
#include "platform/SystemLanguageModel.h"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>
#include <QThread>

#include <atomic>

namespace mirn {

using platform::GeneratedContent;
using platform::GenerationField;
using platform::GenerationSchema;

namespace {

// Shared by all clients in the process, so the notice about an unavailable model is written once
// however many lines are parsed. Atomic because requests may come from several threads.
std::atomic<bool> fallbackGateNoticeWritten{false};

const platform::Logger& modelLogger()
{
    // Created on first use, which avoids depending on the order in which static objects are set
    // up.
    static const platform::Logger logger(QStringLiteral("Tasks"));
    return logger;
}

// Runs `work` on the main thread: at once when already there, else queued to it.
void onMainThread(std::function<void()> work)
{
    // The thread that owns the application object counts as the main thread. Without an
    // application there is no event loop to queue to, so the work runs where it is. Callers have
    // to cope with both cases: `work` may have finished when this returns, or may run later.
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

// The request pattern after the gate: one fresh session, greedy options, the answer checked against
// its schema and mapped on the main thread; any failure logs through `failed` and answers nothing.
template <class T>
void runModelRequest(const platform::SystemLanguageModel& model, const QString& instructions, const QString& prompt,
                     const GenerationSchema& schema,
                     std::function<std::optional<T>(const GeneratedContent&)> map,
                     std::function<void(const QString& error)> failed, BackgroundTaskClassifier::Answer<T> done)
{
    // All four requests pass through here, each with its own schema and mapping. The caller has
    // checked the gate already; nothing here asks for the model's availability again.
    platform::LanguageModelRequest request;
    request.instructions = instructions;
    request.prompt = prompt;
    request.schema = schema;
    request.includeSchemaInPrompt = true;
    request.options.sampling = platform::GenerationOptions::Sampling::greedy;

    // Held by shared pointer because `finish` gets copied: one copy may sit in the model while
    // another is used in the catch below. All copies must see the same flag, or each could answer
    // once.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    // Takes copies of the schema and the callbacks, since the answer may arrive after this
    // function has returned.
    auto finish = [schema, map = std::move(map), failed = std::move(failed), done = std::move(done),
                   answered](platform::LanguageModelResponse response) {
        // A model that calls back twice is answered once.
        if (answered->exchange(true))
            return;
        // The flag is settled on the thread that called back; decoding, mapping and `done` then
        // run on the main thread. The response is moved along, as `finish` itself is about to go
        // out of use.
        onMainThread([schema, map, failed, done, response = std::move(response)] {
            // No content means the model failed or threw. The error text is made printable before
            // it goes to the log.
            if (!response.content) {
                failed(platform::printableForLog(response.errorDescription));
                done(std::nullopt);
                return;
            }
            // Declared outside the try block so that only the decoding is covered by it. An
            // exception thrown by `map` or `done` is not mistaken for a bad answer, and `done` is
            // not called a second time because of it.
            std::optional<GeneratedContent> content;
            try {
                content = GeneratedContent::decode(schema, *response.content);
            } catch (const platform::GenerationDecodingError& error) {
                failed(error.description());
                done(std::nullopt);
                return;
            }
            // The mapping can still answer nothing, for example when a choice does not translate
            // into its enum. That reaches `done` as an empty answer without a call of `failed`.
            done(map(*content));
        });
    };
    try {
        // Passed as a copy and not moved, because the catch below may need `finish` itself.
        model.respond(request, finish);
    } catch (const std::exception& error) {
        // A throw takes the same way as a failed response: logged, and answered with nothing on
        // the main thread. If the model had already called back before throwing, the flag makes
        // this call a no-op.
        finish(platform::LanguageModelResponse{std::nullopt, QString::fromUtf8(error.what())});
    }
}

// The bounds become part of the schema, which goes into the request and is used again to decode
// the answer.
GenerationField decimalField(const char* name, double minimum, double maximum, const QString& description)
{
    GenerationField field;
    field.name = QString::fromLatin1(name);
    field.kind = GenerationField::Kind::decimal;
    field.minimum = minimum;
    field.maximum = maximum;
    field.description = description;
    return field;
}

GenerationField integerField(const char* name, double minimum, double maximum, const QString& description)
{
    // Shares the bounds handling of decimalField and changes only the kind, so the limits of an
    // integer are given as doubles too.
    GenerationField field = decimalField(name, minimum, maximum, description);
    field.kind = GenerationField::Kind::integer;
    return field;
}

GenerationField booleanField(const char* name, const QString& description)
{
    GenerationField field;
    field.name = QString::fromLatin1(name);
    field.kind = GenerationField::Kind::boolean;
    field.description = description;
    return field;
}

GenerationField textField(const char* name, qsizetype maximumLength, const QString& description)
{
    // The length limit is a part of the schema, as the bounds are for numbers.
    GenerationField field;
    field.name = QString::fromLatin1(name);
    field.kind = GenerationField::Kind::text;
    field.maximumLength = maximumLength;
    field.description = description;
    return field;
}

template <class E>
GenerationField choiceField(const char* name, const char* typeName, const QString& description)
{
    // The choices come from the enum's RawValues table, in table order. A value added to the table
    // is offered to the model without a change here, but the instructions that describe the
    // choices have to be extended by hand.
    GenerationField field;
    field.name = QString::fromLatin1(name);
    field.kind = GenerationField::Kind::choice;
    field.choiceTypeName = QString::fromLatin1(typeName);
    field.description = description;
    for (const auto& entry : RawValues<E>::table)
        field.choices.append(QString::fromUtf8(entry.second.data(), static_cast<qsizetype>(entry.second.size())));
    return field;
}

// The fallback reading's time wording: "none" is a wording of its own for the model, no wording here.
enum class DraftLineTimeSemantic { at, by, around, bare, unspecified };

}  // namespace

// Stands outside the unnamed namespace because a specialisation has to be declared in a namespace
// enclosing its template, and before choiceField first uses it for this enum.
template <>
struct RawValues<DraftLineTimeSemantic> {
    // `unspecified` is spelled "none" for the model, the same word the instructions use for a line
    // without a time.
    static constexpr std::pair<DraftLineTimeSemantic, std::string_view> table[] = {
        {DraftLineTimeSemantic::at, "at"},
        {DraftLineTimeSemantic::by, "by"},
        {DraftLineTimeSemantic::around, "around"},
        {DraftLineTimeSemantic::bare, "bare"},
        {DraftLineTimeSemantic::unspecified, "none"},
    };
};

// ---- Availability

SystemModelAvailability::SystemModelAvailability(std::shared_ptr<const platform::SystemLanguageModel> model)
    : model_(model ? std::move(model) : platform::SystemLanguageModel::platformDefault())
{
}

// Translates the platform's answer into the app's own status. It is asked afresh on each call, so
// a model that becomes ready later is noticed without a restart.
FoundationModelStatus SystemModelAvailability::status() const
{
    const platform::LanguageModelAvailability availability = model_->availability();
    if (availability.available)
        return FoundationModelStatus::active();
    // The cases have no default on purpose of the return below: `other`, and any value not listed,
    // ends as unknown.
    switch (availability.reason) {
    case platform::LanguageModelUnavailableReason::deviceNotEligible:
        return FoundationModelStatus::unavailable(FoundationModelUnavailableReason::deviceNotEligible);
    case platform::LanguageModelUnavailableReason::appleIntelligenceNotEnabled:
        return FoundationModelStatus::unavailable(FoundationModelUnavailableReason::appleIntelligenceNotEnabled);
    case platform::LanguageModelUnavailableReason::modelNotReady:
        return FoundationModelStatus::unavailable(FoundationModelUnavailableReason::modelNotReady);
    case platform::LanguageModelUnavailableReason::other:
        break;
    }
    return FoundationModelStatus::unavailable(FoundationModelUnavailableReason::unknown);
}

// ---- The client

FoundationModelClassifier::FoundationModelClassifier(Dependencies dependencies, QString instructions)
    : dependencies_(std::move(dependencies))
    , instructions_(std::move(instructions))
{
    // Fills in what the caller left out. The model comes first, because the default availability
    // is built over it and should speak about the same model the requests go to.
    if (!dependencies_.model)
        dependencies_.model = platform::SystemLanguageModel::platformDefault();
    if (!dependencies_.availability)
        dependencies_.availability = std::make_shared<const SystemModelAvailability>(dependencies_.model);
    // A function and not a calendar: it is called at each fallback parse, so a calendar changed in
    // the meantime is picked up. `letterBody` gets no default; without it the daily letter answers
    // nothing.
    if (!dependencies_.calendar)
        dependencies_.calendar = &platform::Calendar::current;
}

// Asked at the start of each of the four requests. While it is closed, `done` is called at once,
// on the caller's thread, with nothing, and the model is not touched.
bool FoundationModelClassifier::gateOpen() const
{
    return dependencies_.availability->status().isActive();
}

bool FoundationModelClassifier::isAvailable() const
{
    return gateOpen();
}

void FoundationModelClassifier::resetFallbackGateNoticeForTesting()
{
    // Lets the next closed gate write its notice again, so that one test does not silence another.
    fallbackGateNoticeWritten = false;
}

// Asks for the load, novelty, kind and time meaning of one task. This is the one request that uses
// the instructions given to the constructor; the other three take theirs from their own functions.
void FoundationModelClassifier::refineClassification(const QString& title, const std::optional<QString>& notes,
                                                     Answer<ModelClassification> done)
{
    if (!gateOpen()) {
        done(std::nullopt);
        return;
    }
    runModelRequest<ModelClassification>(
        *dependencies_.model, instructions_, classificationPrompt(title, notes), classificationSchema(),
        [](const GeneratedContent& content) -> std::optional<ModelClassification> {
            // The field names have to be the same as in classificationSchema, since the answer is
            // read by name.
            const auto category = fromRaw<GenerableCategory>(content.text(QStringLiteral("category")));
            const auto semantic = fromRaw<GenerableTimeSemantic>(content.text(QStringLiteral("timeSemantic")));
            // A half-understood answer is dropped whole, so the caller gets either a complete
            // classification or none.
            if (!category || !semantic)
                return std::nullopt;
            return ModelClassification{content.decimal(QStringLiteral("cognitiveLoad")),
                                       content.boolean(QStringLiteral("novelty")), *category, *semantic};
        },
        [](const QString& error) {
            // Logged at debug level and followed by an empty answer, which leaves the caller with
            // the classification it already has.
            modelLogger().debug("FoundationModels classification failed, using embedding floor: %{public}s", error);
        },
        std::move(done));
}

void FoundationModelClassifier::refinePracticeDomain(const QString& name, Answer<PracticeDomain> done)
{
    if (!gateOpen()) {
        done(std::nullopt);
        return;
    }
    // Trimmed before the test, so a name of blanks alone is answered with nothing and costs no
    // request. The prompt gets the trimmed name as well.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        done(std::nullopt);
        return;
    }
    runModelRequest<PracticeDomain>(
        *dependencies_.model, practiceInstructions(), practicePrompt(trimmed), practiceDomainSchema(),
        [](const GeneratedContent& content) -> std::optional<PracticeDomain> {
            // Neither this line nor the one for a failure writes the practice's name or the
            // model's answer to the log.
            modelLogger().debug("Practice domain refine: the model answered.");
            return fromRaw<PracticeDomain>(content.text(QStringLiteral("domain")));
        },
        [](const QString&) { modelLogger().debug("Practice domain refine declined, the keyword floor stands."); },
        std::move(done));
}

// Asks the model to read scheduling details out of a line. The prompt and the mapping of the
// answer share the same `now`, list names and calendar: the model answers a day as a number
// counted from today, and that number only means the right day when both sides count from the same
// one.
void FoundationModelClassifier::fallbackParse(const QString& line, platform::Date now, const QStringList& listNames,
                                              Answer<FallbackParseDraft> done)
{
    if (!gateOpen()) {
        // The exchange sets the flag and tells whether it was set before, so of two threads
        // arriving together only one writes the notice.
        if (!fallbackGateNoticeWritten.exchange(true))
            modelLogger().notice("On-device fallback parsing is off: the system model is unavailable.");
        done(std::nullopt);
        return;
    }
    // Fetched once and copied into the mapping. Fetching it again when the answer arrives could
    // give another calendar than the one the prompt was written with.
    const platform::Calendar calendar = dependencies_.calendar();
    runModelRequest<FallbackParseDraft>(
        *dependencies_.model, fallbackInstructions(), fallbackPrompt(line, now, listNames, calendar), fallbackLineSchema(),
        [listNames, now, calendar](const GeneratedContent& content) -> std::optional<FallbackParseDraft> {
            // Of the "nothing said" answers only this one is turned into an absent value here. The
            // others, -1 for the day, 0 for the length and "none" for the texts, are handed on as
            // the model wrote them.
            std::optional<QString> wording = content.text(QStringLiteral("timeSemantic"));
            if (fromRaw<DraftLineTimeSemantic>(*wording) == DraftLineTimeSemantic::unspecified)
                wording.reset();
            // Gets the list names again along with the answer, so the name the model gave can be
            // compared with those it was offered.
            return FallbackParseDraft::fromModelAnswer(
                content.integer(QStringLiteral("dayOffset")), content.text(QStringLiteral("time")), wording,
                content.integer(QStringLiteral("durationMinutes")), content.text(QStringLiteral("listName")),
                content.text(QStringLiteral("consumedPhrase")), listNames, now, calendar);
        },
        [](const QString& error) {
            modelLogger().debug("FoundationModels fallback parse failed, deterministic result stands: %{public}s", error);
        },
        std::move(done));
}

// The model picks a template and writes no text. Its choice is adjusted to the facts of the day,
// turned into a letter by `letterBody` and stripped by unquotedLetterText; a failure at any step
// on the way answers nothing.
void FoundationModelClassifier::dailyLetter(const DailyLetterTemplates::Inputs& inputs, Answer<QString> done)
{
    if (!gateOpen()) {
        done(std::nullopt);
        return;
    }
    // The facts and the body function are captured by value, because the answer may come after the
    // caller's `inputs` are gone. The adjustment then works on the same facts the prompt was made
    // from.
    runModelRequest<QString>(
        *dependencies_.model, letterInstructions(), letterPrompt(inputs), dailyLetterSchema(),
        [inputs, letterBody = dependencies_.letterBody](const GeneratedContent& content) -> std::optional<QString> {
            const auto chosen = fromRaw<DailyLetterTemplates::TemplateID>(content.text(QStringLiteral("templateId")));
            if (!chosen || !letterBody)
                return std::nullopt;
            // The model's choice is not used directly: adjustModelChoice has the last word on
            // which template fits these facts.
            const auto body = letterBody(DailyLetterTemplates::adjustModelChoice(*chosen, inputs), inputs);
            if (!body)
                return std::nullopt;
            return unquotedLetterText(*body);
        },
        [](const QString& error) {
            modelLogger().debug("FoundationModels daily letter failed, falling back: %{public}s", error);
        },
        std::move(done));
}

// ---- Prompts

QString FoundationModelClassifier::classificationPrompt(const QString& title, const std::optional<QString>& notes)
{
    // Notes that are present but empty still add their heading. For the title "Pay rent" and the
    // note "before noon" the prompt ends in "Pay rent", an empty line and "Notes: before noon".
    QString task = title;
    if (notes)
        task += QStringLiteral("\n\nNotes: ") + *notes;
    return QStringLiteral("Classify this task:\n") + task;
}

QString FoundationModelClassifier::practicePrompt(const QString& trimmedName)
{
    // Expects a name already trimmed and not empty, as refinePracticeDomain makes sure.
    return QStringLiteral("Which area does this practice mainly cultivate?\n") + trimmedName;
}

QString FoundationModelClassifier::fallbackPrompt(const QString& line, platform::Date now, const QStringList& listNames,
                                                  const platform::Calendar& calendar)
{
    // Day names in English whatever the person's locale.
    const QLocale posix = QLocale::c();
    // The days are counted from the start of today, so the time of day in `now` does not influence
    // which number belongs to which date.
    const platform::Date today = calendar.startOfDay(now);
    QStringList days;
    // Gives the model a small calendar to copy from, so it need not calculate dates. The fifteen
    // lines, 0 to 14, match the upper bound of `dayOffset` in fallbackLineSchema; change one and
    // the other has to follow.
    for (int n = 0; n <= 14; ++n) {
        const platform::Date day = calendar.addingDays(n, today);
        const platform::DateComponents parts = calendar.components(day);
        // On Wednesday 2 September the first lines read "Wed 2 Sep = 0 (today)" and "Thu 3 Sep = 1
        // (tomorrow)".
        QString text = posix.toString(QDate(*parts.year, *parts.month, *parts.day), QStringLiteral("ddd d MMM"))
            + QStringLiteral(" = ") + QString::number(n);
        if (n == 0)
            text += QStringLiteral(" (today)");
        else if (n == 1)
            text += QStringLiteral(" (tomorrow)");
        days.append(text);
    }
    // Writing "none" keeps the heading from standing there empty when the person has no lists.
    const QString lists = listNames.isEmpty() ? QStringLiteral("none") : listNames.join(QStringLiteral(", "));
    return QStringLiteral("Calendar:\n") + days.join(QLatin1Char('\n')) + QStringLiteral("\nLists: ") + lists
        + QStringLiteral("\nLine: ") + line;
}

QString FoundationModelClassifier::letterPrompt(const DailyLetterTemplates::Inputs& inputs)
{
    // Spells the flags out as words, since the facts are sent as plain text.
    const auto truth = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    QStringList factLines = {
        QStringLiteral("blockCount: ") + QString::number(inputs.blockCount),
        QStringLiteral("lightCount: ") + QString::number(inputs.lightCount),
        QStringLiteral("meetingHeavy: ") + truth(inputs.meetingHeavy),
        QStringLiteral("startsLate: ") + truth(inputs.startsLate),
        QStringLiteral("finishesEarly: ") + truth(inputs.finishesEarly),
        QStringLiteral("hasDeadlineAtRisk: ") + truth(inputs.hasDeadlineAtRisk()),
    };
    // Left out when unknown, as a 0 here would read like a fact about the day.
    if (inputs.heaviestDurationMinutes)
        factLines.append(QStringLiteral("heaviestDurationMinutes: ") + QString::number(*inputs.heaviestDurationMinutes));
    QStringList templateLines;
    // One line per template, in table order, so each id in the table needs an entry in the rules.
    // The order has a meaning for the model: its instructions tell it to take the first template
    // in the list when several fit.
    for (const auto& entry : RawValues<DailyLetterTemplates::TemplateID>::table)
        templateLines.append(toRaw(entry.first) + QStringLiteral(": ") + DailyLetterTemplates::rules().at(entry.first));
    return QStringLiteral("Today's facts:\n") + factLines.join(QLatin1Char('\n'))
        + QStringLiteral("\n\nTemplates (id: what it is for):\n") + templateLines.join(QLatin1Char('\n'))
        + QStringLiteral("\n\nAnswer with the id of the single template that best matches today.");
}

// ---- Instructions

QString FoundationModelClassifier::classificationInstructions()
{
    // The load scale stays within the 0 ... 1 of the schema, and the category and time words have
    // to be spelled like the choices the schema offers. The examples cover each category and each
    // time meaning, and the vague title among them shows the 0.4 asked for above.
    return QStringLiteral(
        "You classify short productivity tasks. Output only the structured fields.\n"
        "\n"
        "cognitiveLoad = mental INTENSITY while doing the task, NOT how long it takes.\n"
        "A long task can be low-load (e.g. hours of routine reading or data entry).\n"
        "Judge concentration demanded per minute, never the task's size or duration.\n"
        "Scale: 0.1 reply to an email \u00b7 0.3 fill a spreadsheet \u00b7 0.5 typical focused work \u00b7 0.6 draft a plan "
        "\u00b7 0.9 design a new system.\n"
        "Reserve 0.85\u20131.0 ONLY for sustained, intense, novel problem-solving. Most tasks fall 0.2\u20130.6.\n"
        "If the title is vague or gives little to judge (e.g. \"long task\", \"work\", \"stuff\"), default to about 0.4 "
        "\u2014 do not guess high.\n"
        "\n"
        "novelty: true for learning / first-time / unsolved work; false for familiar execution.\n"
        "category: deep_focus (analytical), creative_flow (making/generative), quick_admin (light execution/errands).\n"
        "\n"
        "timeSemantic: if this task had a reminder TIME, would it be a deadline or a routine moment?\n"
        "done_by = obligations finished BEFORE the time: homework, assignments, taxes, payroll, invoices, submissions, "
        "renewals.\n"
        "done_around = routines done AROUND the time: going to bed, waking, meals, walks, medication, exercise.\n"
        "unclear = neither reading is supported by the title.\n"
        "\n"
        "Examples:\n"
        "\"Reply to John confirming the meeting\" -> load 0.1, novelty false, quick_admin, unclear\n"
        "\"Compile the monthly expense sheet\" -> load 0.3, novelty false, quick_admin, done_by\n"
        "\"Read three assigned chapters\" -> load 0.3, novelty false, deep_focus, done_by\n"
        "\"Draft next quarter's project timeline\" -> load 0.6, novelty false, deep_focus, unclear\n"
        "\"long task\" -> load 0.4, novelty false, deep_focus, unclear\n"
        "\"Design a schema for concurrent distributed transactions\" -> load 0.9, novelty true, deep_focus, unclear\n"
        "\"Sketch concept art for the title screen\" -> load 0.7, novelty true, creative_flow, unclear\n"
        "\"Distribute salaries\" -> load 0.3, novelty false, quick_admin, done_by\n"
        "\"Be in bed\" -> load 0.1, novelty false, quick_admin, done_around\n"
        "\"Evening walk with the dog\" -> load 0.1, novelty false, quick_admin, done_around");
}

QString FoundationModelClassifier::practiceInstructions()
{
    // The six area words have to be the ones the schema offers as choices. They are explained here
    // and, more briefly, in the schema's description, so a change to an area concerns both places.
    QStringList lines = {
        QStringLiteral("You read the name of a personal practice, something a person returns to over months for its own "
                       "sake, and say which ONE of six areas it mainly cultivates."),
        QStringLiteral("Pick the area the practice grows most, not every area it touches."),
        QStringLiteral("The six areas:"),
        QStringLiteral("attention: Focus, perception, contemplation, close reading, deep looking, or sustained attention."),
        QStringLiteral("knowledge: Learning, studying, research, language, or understanding."),
        QStringLiteral("craft: Technique, making, building, iteration, or tool mastery."),
        QStringLiteral("expression: Voice, style, performance, writing, art, or communication."),
        QStringLiteral("body: Movement, strength, stamina, coordination, or physical presence."),
        QStringLiteral("world: Culture, exploration, public life, people, and contact with the world outside the self."),
    };
    // Joined by line breaks, so each area stands on a line of its own.
    return lines.join(QLatin1Char('\n'));
}

QString FoundationModelClassifier::fallbackInstructions()
{
    // The answers for "not said" are fixed here: -1 for the day, 0 for the length and "none" for
    // the rest. The schema's descriptions repeat them and its bounds leave room for them, so the
    // three must be changed together. The day numbers in the examples follow a made-up calendar in
    // which today is a Wednesday: "thursday" is 1 and "friday" is 2.
    return QStringLiteral(
        "You read ONE line a person typed to capture a task, and pull out the scheduling details.\n"
        "Output only the structured fields.\n"
        "\n"
        "Fill a field only if the line itself says it. MOST LINES SAY NOTHING ABOUT A DAY, and -1 is\n"
        "the right answer for those, not a guess. Reading nothing out of a line is a correct answer.\n"
        "Never guess a day, a time, a length or a list.\n"
        "\n"
        "dayOffset: find the day the line names in the calendar you are given and copy the number\n"
        "next to it. Do not work a date out yourself, and do not answer a day the line does not name.\n"
        "Write -1 when the line names no day.\n"
        "time: the clock time the line names, as HH:mm on a 24-hour clock. Write none when the line\n"
        "names no time. \"tonight\" and \"in the morning\" are not clock times.\n"
        "timeSemantic: how that time was worded. at for \"at 3pm\", by for \"by 3pm\" and \"before 3pm\",\n"
        "around for \"around 3pm\" and \"~3pm\", bare for a time written with no word in front of it,\n"
        "none when there is no time.\n"
        "durationMinutes: how many minutes the line SAYS the task takes: \"for 2h\" is 120, \"quick 20\n"
        "min call\" is 20. Write 0 when the line does not say a length. Never estimate how long\n"
        "something would take.\n"
        "listName: one of the offered list names, copied exactly, when the line names one. Write none\n"
        "when it names none, and never a name that was not offered.\n"
        "consumedPhrase: copy out, character for character, the words FROM THE LINE that you read the\n"
        "fields above out of. If you answered a day, those exact words must be in this phrase. If you\n"
        "read nothing out of the line, write none.\n"
        "\n"
        "Examples, with today = 0 being Wednesday 2 Sep, tomorrow = 1, Fri 4 Sep = 2, Tue 8 Sep = 6,\n"
        "and the lists Work, Groceries:\n"
        "\"water the plants\" -> dayOffset -1, time none, none, 0, none, consumedPhrase none\n"
        "\"reply to the landlord\" -> dayOffset -1, time none, none, 0, none, consumedPhrase none\n"
        "\"call the plumber thursday\" -> dayOffset 1, time none, none, 0, none,\n"
        "consumedPhrase \"thursday\"\n"
        "\"quick 20 min sync with Ana\" -> dayOffset -1, time none, none, 20, none,\n"
        "consumedPhrase \"20 min\"\n"
        "\"buy oat milk for groceries\" -> dayOffset -1, time none, none, 0, listName Groceries,\n"
        "consumedPhrase \"for groceries\"\n"
        "\"essay by friday\" -> dayOffset 2, time none, none, 0, none, consumedPhrase \"by friday\"");
}

QString FoundationModelClassifier::letterInstructions()
{
    // The rule for ties relies on the order in which letterPrompt lists the templates.
    // `plainDefault` has to remain one of the template ids, since the model is told to answer it
    // when nothing else fits.
    return QStringLiteral(
        "You choose ONE template id that best matches the shape of the user's day, from a small set of\n"
        "facts and a list of templates. You never write any of the letter's words yourself, only the id.\n"
        "\n"
        "Read the facts, then read the templates and what each one is for, and answer with the id of\n"
        "the single best match. If more than one could fit, pick the first one in the list that does.\n"
        "If none fit particularly well, answer plainDefault.");
}

// ---- Answer types

const GenerationSchema& FoundationModelClassifier::classificationSchema()
{
    // Built once and returned by reference; runModelRequest copies it into the request and the
    // callback. The field names are the ones refineClassification reads, so a renamed field has to
    // be renamed there too.
    static const GenerationSchema schema{
        QStringLiteral("TaskClassificationGeneration"),
        QStringLiteral("A structured classification of a single user task."),
        {
            decimalField("cognitiveLoad", 0.0, 1.0,
                         QStringLiteral("Mental INTENSITY per minute while working \u2014 not how long it takes. 0.0 = "
                                        "mindless/rote, 1.0 = intense unbroken concentration. A long task can be low.")),
            booleanField("novelty", QStringLiteral("true only if this is novel/deliberate work (learning, first-time "
                                                   "creation, unsolved problem); false for familiar execution.")),
            choiceField<GenerableCategory>("category", "GenerableCategory", QStringLiteral("The kind of work this is.")),
            choiceField<GenerableTimeSemantic>(
                "timeSemantic", "GenerableTimeSemantic",
                QStringLiteral("If this task had a reminder TIME set, what would that time mean? done_by = a deadline, "
                               "finish BEFORE it (homework, taxes, pay salaries, submit, renew). done_around = a routine "
                               "moment, do it AROUND it (go to bed, lunch, walk, take meds). unclear = no signal either "
                               "way.")),
        },
    };
    return schema;
}

const GenerationSchema& FoundationModelClassifier::practiceDomainSchema()
{
    // A single choice with no option for "none of these", so the model has to settle on one area.
    // Its answer is read back under the name "domain".
    static const GenerationSchema schema{
        QStringLiteral("PracticeDomainDraft"),
        QStringLiteral("Which one of six areas a recurring personal practice mainly cultivates."),
        {
            choiceField<PracticeDomain>(
                "domain", "DraftPracticeDomain",
                QStringLiteral("The single area the practice mainly grows. attention = focus, stillness, close looking. "
                               "knowledge = learning, study, languages. craft = technique, making, an instrument, a "
                               "tool. expression = voice, art, writing, performing. body = movement, strength, sport. "
                               "world = people, places, culture, public life.")),
        },
    };
    return schema;
}

const GenerationSchema& FoundationModelClassifier::fallbackLineSchema()
{
    // Text fields are bounded: a clock time is short, a list name or the words of a typed line are not long.
    static const GenerationSchema schema{
        QStringLiteral("FallbackLineGeneration"),
        QStringLiteral("The scheduling details written into one line a person typed to capture a task."),
        {
            integerField("dayOffset", -1, 14,
                         QStringLiteral("The number next to the day the line names, from the calendar in the prompt. -1 "
                                        "if the line names no day. Most lines name no day.")),
            textField("time", 32,
                      QStringLiteral("The clock time the line names, as HH:mm on a 24-hour clock. The string none if the "
                                     "line names no time.")),
            choiceField<DraftLineTimeSemantic>("timeSemantic", "DraftLineTimeSemantic",
                                               QStringLiteral("How that time was worded.")),
            integerField("durationMinutes", 0, 1440,
                         QStringLiteral("How many minutes the line SAYS the task takes. 0 if the line does not say a "
                                        "length. Never an estimate of your own.")),
            textField("listName", 512,
                      QStringLiteral("One of the offered list names, copied exactly, if the line names one. The string "
                                     "none otherwise. Never a name that was not offered.")),
            textField("consumedPhrase", 4096,
                      QStringLiteral("The exact words from the line that you read the fields above out of, copied "
                                     "character for character from the line. The string none if you read nothing out "
                                     "of it.")),
        },
    };
    // `dayOffset` starts at -1 and `durationMinutes` at 0 to leave room for a line that names no
    // day or length; 1440 minutes limit a task to one day. All six fields are read by name in
    // fallbackParse.
    return schema;
}

const GenerationSchema& FoundationModelClassifier::dailyLetterSchema()
{
    // Offers each template id in the table as a choice, so an answer outside the list does not fit
    // the schema. dailyLetter reads it back as "templateId".
    static const GenerationSchema schema{
        QStringLiteral("DailyLetterChoice"),
        QStringLiteral("Which one of the fixed daily-letter templates best matches today."),
        {
            choiceField<DailyLetterTemplates::TemplateID>("templateId", "DraftLetterTemplateID",
                                                          QStringLiteral("The id of the template that best matches today's facts.")),
        },
    };
    return schema;
}

}  // namespace mirn
