// The anchor sentences of the sentence-embedding classifier: seven load tiers, four categories and the
// urgency and stakes poles. Each tier mixes student, household, office and engineering work of its
// weight; the lighter tiers end with a few short, vague phrases so that vague titles land near them.
#include "reading/SemanticEmbeddingEngine.h"

namespace mirn {

// Gives the load scale as example sentences, each tier pairing one number with the sentences that
// stand for it, from 0.05 for the lightest to 1.0 for the heaviest. The steps are uneven: 0.3 to
// 0.5 is a gap of 0.2, 0.85 to 1.0 one of 0.15. A tier's position is therefore no substitute for
// its number, and code that needs a load value should read the number itself.
const std::vector<AnchorGroup>& SemanticEmbeddingEngine::loadAnchorGroups()
{
    // Built on the first call and kept until the program ends; C++ makes that first construction
    // happen once even when several threads arrive together. Related work appears at several
    // weights, so compare neighbouring tiers before adding a sentence. Debugging runs from
    // "investigate a minor bug or issue" at 0.5, through a failing integration test at 0.7 and a
    // complex algorithm at 0.85, to a race condition at 1.0. Tests climb likewise from a quiz at
    // 0.5 to a midterm at 0.7, a qualifying exam at 0.85 and a final exam at 1.0.
    static const std::vector<AnchorGroup> groups = {
        {0.05,
         {QStringLiteral("take out the trash"), QStringLiteral("pick up dry cleaning"), QStringLiteral("walk the dog"),
          QStringLiteral("charge my phone"), QStringLiteral("water the plants"), QStringLiteral("feed the cat"),
          QStringLiteral("make the bed"), QStringLiteral("put dishes in the dishwasher"),
          QStringLiteral("check the mailbox"), QStringLiteral("turn in a permission slip"),
          QStringLiteral("pack my school bag"), QStringLiteral("print my boarding pass"),
          QStringLiteral("refill the printer paper"), QStringLiteral("restart my laptop"),
          QStringLiteral("update my phone apps"), QStringLiteral("add a meeting to the calendar"),
          QStringLiteral("forward an email to a coworker"), QStringLiteral("mark an email as read"),
          QStringLiteral("like a post on the team channel"), QStringLiteral("return a library book"),
          QStringLiteral("put gas in the car"), QStringLiteral("pay the parking meter"),
          QStringLiteral("sign a delivery slip"), QStringLiteral("set an alarm for tomorrow"),
          QStringLiteral("bring an umbrella"), QStringLiteral("merge an approved pull request"),
          QStringLiteral("star a repository"), QStringLiteral("rename a file"), QStringLiteral("empty the recycle bin"),
          QStringLiteral("text a friend back"), QStringLiteral("quick errand"),
          QStringLiteral("grab something from the store"), QStringLiteral("drop something off")}},
        {0.15,
         {QStringLiteral("buy groceries from the store"), QStringLiteral("do laundry and fold clothes"),
          QStringLiteral("cook dinner tonight"), QStringLiteral("review my notes from today"),
          QStringLiteral("vacuum the living room"), QStringLiteral("clean the bathroom"), QStringLiteral("wash the car"),
          QStringLiteral("pay the electricity bill online"), QStringLiteral("book a haircut"),
          QStringLiteral("call the pharmacy to refill a prescription"), QStringLiteral("pick up the kids from school"),
          QStringLiteral("copy notes from a classmate"), QStringLiteral("hand in homework at the front office"),
          QStringLiteral("buy school supplies"), QStringLiteral("log my study hours"),
          QStringLiteral("reply to a short email from a friend"), QStringLiteral("submit a timesheet"),
          QStringLiteral("file a receipt for reimbursement"), QStringLiteral("book a meeting room"),
          QStringLiteral("order office supplies"), QStringLiteral("update my status in the team tracker"),
          QStringLiteral("close old browser tabs and tidy the desktop"), QStringLiteral("install a software update"),
          QStringLiteral("back up my phone photos"), QStringLiteral("clear my downloads folder"),
          QStringLiteral("restart the build on the ci server"), QStringLiteral("tag a release in version control"),
          QStringLiteral("label a batch of support tickets"), QStringLiteral("post the agenda in the team chat"),
          QStringLiteral("wrap a birthday present"), QStringLiteral("quick task"), QStringLiteral("easy errand"),
          QStringLiteral("simple thing to get done")}},
        {0.3,
         {QStringLiteral("reply to emails and schedule meetings"), QStringLiteral("organize files and folders"),
          QStringLiteral("fill out a standard form"), QStringLiteral("gather sources for an upcoming essay"),
          QStringLiteral("plan the weekly meals and shopping list"), QStringLiteral("clean out the garage"),
          QStringLiteral("update my budget spreadsheet"), QStringLiteral("make flashcards for vocabulary"),
          QStringLiteral("read an assigned chapter of a novel"),
          QStringLiteral("prepare slides from an existing template"),
          QStringLiteral("update the project status report"), QStringLiteral("triage the bug tracker"),
          QStringLiteral("update documentation for a small change"), QStringLiteral("review a short pull request"),
          QStringLiteral("book travel for a conference"), QStringLiteral("sort through the inbox"),
          QStringLiteral("check something"), QStringLiteral("review something quickly"),
          QStringLiteral("look something over"), QStringLiteral("go over notes")}},
        {0.5,
         {QStringLiteral("write a blog post about a familiar topic"), QStringLiteral("prepare a presentation for class"),
          QStringLiteral("complete a worksheet or problem set"), QStringLiteral("investigate a minor bug or issue"),
          QStringLiteral("write a lab report from collected data"), QStringLiteral("study for a quiz"),
          QStringLiteral("outline an essay"), QStringLiteral("read a textbook chapter and take notes"),
          QStringLiteral("translate a short text for language class"), QStringLiteral("revise a draft after feedback"),
          QStringLiteral("practice a piece on the piano"), QStringLiteral("do the monthly household budget"),
          QStringLiteral("plan a family trip itinerary"), QStringLiteral("assemble a piece of furniture"),
          QStringLiteral("cook a new recipe for guests"), QStringLiteral("do the taxes with tax software"),
          QStringLiteral("write the weekly team update"), QStringLiteral("prepare an agenda for a workshop"),
          QStringLiteral("analyze survey results in a spreadsheet"),
          QStringLiteral("write a proposal for a small project"),
          QStringLiteral("interview a candidate with a standard question list"),
          QStringLiteral("reconcile the monthly expense report"), QStringLiteral("draft a newsletter for customers"),
          QStringLiteral("create a chart for a report"), QStringLiteral("write unit tests for an existing module"),
          QStringLiteral("refactor a small function"), QStringLiteral("review a medium-sized pull request"),
          QStringLiteral("set up a development environment"), QStringLiteral("write a script to automate a task"),
          QStringLiteral("configure a new server from a guide"), QStringLiteral("update a database query"),
          QStringLiteral("fix a layout issue on a web page"), QStringLiteral("add a small feature to an app"),
          QStringLiteral("write documentation for an api endpoint"), QStringLiteral("prepare a sales pitch"),
          QStringLiteral("edit a short video"), QStringLiteral("design a simple flyer"),
          QStringLiteral("research options for a new laptop"), QStringLiteral("plan a lesson for tutoring"),
          QStringLiteral("work on homework"), QStringLiteral("study for a bit"),
          QStringLiteral("do some practice problems"), QStringLiteral("get some work done"),
          QStringLiteral("work on the assignment")}},
        {0.7,
         {QStringLiteral("write an essay for English class"), QStringLiteral("design a new user interface"),
          QStringLiteral("prepare for a job interview"), QStringLiteral("write a detailed technical specification"),
          QStringLiteral("study for a midterm exam"), QStringLiteral("write a research proposal"),
          QStringLiteral("solve a challenging calculus problem set"), QStringLiteral("write a chapter of a thesis"),
          QStringLiteral("prepare a conference talk"), QStringLiteral("write a business plan"),
          QStringLiteral("negotiate a contract with a vendor"),
          QStringLiteral("analyze a quarterly financial report"),
          QStringLiteral("build a financial model in a spreadsheet"), QStringLiteral("design a database schema"),
          QStringLiteral("implement a new feature across several services"),
          QStringLiteral("debug a failing integration test"), QStringLiteral("review the architecture of a system"),
          QStringLiteral("write a grant application"), QStringLiteral("plan a product roadmap"),
          QStringLiteral("learn a new programming framework"),
          QStringLiteral("write a cover letter for a competitive job"), QStringLiteral("big assignment"),
          QStringLiteral("hard homework"), QStringLiteral("important task to finish")}},
        {0.85,
         {QStringLiteral("debug a complex algorithm in production code"),
          QStringLiteral("read and annotate a dense research paper"), QStringLiteral("draft a college application essay"),
          QStringLiteral("work out the threat model for a new service"),
          QStringLiteral("prove a theorem for a mathematics course"),
          QStringLiteral("study organic chemistry reaction mechanisms"),
          QStringLiteral("write the methods section of a scientific paper"),
          QStringLiteral("prepare for a qualifying exam"), QStringLiteral("solve a competitive programming problem"),
          QStringLiteral("analyze a legal case in depth"), QStringLiteral("write a literature review"),
          QStringLiteral("design an experiment with statistical controls"),
          QStringLiteral("analyze a large dataset with statistical models"),
          QStringLiteral("optimize a slow database query plan"), QStringLiteral("design a distributed caching layer"),
          QStringLiteral("migrate a production database without downtime"),
          QStringLiteral("write a compiler optimization pass"), QStringLiteral("implement a cryptographic protocol"),
          QStringLiteral("audit code for security vulnerabilities"),
          QStringLiteral("design the architecture of a new platform"),
          QStringLiteral("train and tune a machine learning model"), QStringLiteral("reverse engineer a file format"),
          QStringLiteral("plan a company restructuring"), QStringLiteral("build a valuation model for an acquisition"),
          QStringLiteral("write a difficult performance review for a struggling employee"),
          QStringLiteral("compose an original piece of music"), QStringLiteral("write the plot of a novel"),
          QStringLiteral("translate a technical document into another language"),
          QStringLiteral("memorize a speech for a debate"), QStringLiteral("prepare a case for a court hearing"),
          QStringLiteral("diagnose an intermittent hardware fault"),
          QStringLiteral("investigate a memory leak in a large service"),
          QStringLiteral("design a fault tolerant message queue"), QStringLiteral("write a complex sql migration"),
          QStringLiteral("debug a concurrency or deadlock issue in production code"),
          QStringLiteral("implement a real-time data processing pipeline"),
          QStringLiteral("debug a kernel or low-level systems issue")}},
        {1.0,
         {QStringLiteral("take a final exam in advanced physics"),
          QStringLiteral("write original code for a novel algorithm"),
          QStringLiteral("debug a race condition in a distributed system"),
          QStringLiteral("write a dissertation or extended essay from scratch"),
          QStringLiteral("defend a doctoral thesis before a committee"), QStringLiteral("take the bar exam"),
          QStringLiteral("sit a medical licensing exam"),
          QStringLiteral("solve an open research problem in mathematics"),
          QStringLiteral("design a new programming language"), QStringLiteral("write a kernel scheduler from scratch"),
          QStringLiteral("lead an incident response for a major outage"),
          QStringLiteral("design a consensus algorithm for a distributed database"),
          QStringLiteral("write a novel proof for a conference submission"),
          QStringLiteral("take an oral exam in a foreign language"),
          QStringLiteral("perform a live coding interview at a top company"),
          QStringLiteral("build a compiler from scratch"), QStringLiteral("compete in a chess tournament game"),
          QStringLiteral("write a complete grant proposal overnight before the deadline"),
          QStringLiteral("present original research at an international conference"),
          QStringLiteral("take a timed standardized test like the SAT or ACT"),
          QStringLiteral("complete a national science olympiad event under time pressure")}},
    };
    // Hands out the shared list by reference, without copying it. Tiers differ in size: the first
    // has 33 sentences and the third has 20, so a plain sum over sentences would favour the fuller
    // tiers, whereas a mean or a best match per tier would not do so in the same direct way. Vague
    // closing phrases run up to the 0.7 tier, which ends with "big assignment" and "hard
    // homework"; the two heaviest tiers hold only specific work, so a vague title has no equally
    // vague example there.
    return groups;
}

// Describes the kind of work, not its weight: "Organize files and update records" stands here for
// quickAdmin, while a similar sentence about files and folders stands for a load of 0.3 in
// loadAnchorGroups(). The two sets answer different questions about the same title, so moving a
// sentence in one calls for no matching move in the other.
const std::map<TaskCategory, QStringList>& SemanticEmbeddingEngine::categoryAnchors()
{
    // Four sentences stand for each category, which keeps the categories even in number; adding to
    // just one would tilt any total taken over sentences. Keys must be unique, because a std::map
    // keeps a single entry per key and a second entry for the same category would not extend the
    // first. A new category needs its own entry, as nothing here supplies a fallback.
    static const std::map<TaskCategory, QStringList> anchors = {
        {TaskCategory::deepFocus,
         {QStringLiteral("Analyze data and model complex systems"),
          QStringLiteral("Debug intricate technical problems step by step"),
          QStringLiteral("Conduct in-depth research and write detailed findings"),
          QStringLiteral("Study difficult material that requires full concentration")}},
        {TaskCategory::creativeFlow,
         {QStringLiteral("Design a visual identity for a brand"), QStringLiteral("Write an original story or screenplay"),
          QStringLiteral("Compose original music or create art"),
          QStringLiteral("Brainstorm creative ideas and explore new concepts")}},
        {TaskCategory::quickAdmin,
         {QStringLiteral("Send emails and respond to messages"), QStringLiteral("Fill out forms and schedule meetings"),
          QStringLiteral("Handle logistics and make phone calls"), QStringLiteral("Organize files and update records")}},
        {TaskCategory::recharge,
         {QStringLiteral("Go for a walk or run outdoors"), QStringLiteral("Exercise at the gym or work out"),
          QStringLiteral("Rest, meditate, or take a break"), QStringLiteral("Sleep or take a nap to recover energy")}},
    };
    // Iteration follows the order of the enumerator values, not the order of the entries above.
    // The map is const, so operator[] is not available: look up with find() or at(), and note that
    // at() throws for a category without an entry.
    return anchors;
}

// The urgent end of the urgency scale, to be read against urgencyLowAnchors(). It speaks of time
// pressure, where stakesHighAnchors() speaks of what depends on the result. Keeping that split in
// new sentences matters, since one that mentions both, such as a final grade due today, would blur
// the two scales.
const QStringList& SemanticEmbeddingEngine::urgencyHighAnchors()
{
    static const QStringList anchors = {
        QStringLiteral("This is due today and I haven't started"),
        QStringLiteral("Must finish before the deadline tomorrow"),
        QStringLiteral("Urgent \u2014 needed immediately for the meeting"),
        QStringLiteral("Already past the deadline, need to submit ASAP"),
        QStringLiteral("I need to finish this today or I will miss the deadline"),
        QStringLiteral("The deadline passed and I still haven't submitted anything"),
        QStringLiteral("This is overdue, I need to submit it right now"),
        QStringLiteral("Everything is blocked until I complete this immediately"),
    };
    return anchors;
}

// The relaxed end of the same scale. Its sentences state the absence of pressure openly, as in "No
// rush on this", rather than just leaving a deadline out, so a title that says nothing about time
// has no direct example at either end.
const QStringList& SemanticEmbeddingEngine::urgencyLowAnchors()
{
    // "Nice to have but not important" is about importance as much as time, and stakesLowAnchors()
    // has nearly the same sentence. Text worded like that can resemble both low ends, so the two
    // scales should not be taken as independent evidence.
    static const QStringList anchors = {
        QStringLiteral("No rush on this, whenever I have time"), QStringLiteral("Long-term project with no deadline"),
        QStringLiteral("Nice to have but not important"), QStringLiteral("Someday maybe, no urgency at all"),
    };
    return anchors;
}

// The high end of the stakes scale: a grade, a client, a manager or a team depends on the result.
// None of the sentences names a date or a time, which leaves deadlines to the urgency lists.
const QStringList& SemanticEmbeddingEngine::stakesHighAnchors()
{
    static const QStringList anchors = {
        QStringLiteral("This determines my final grade in the course"),
        QStringLiteral("Client is waiting for their product launch"),
        QStringLiteral("My manager needs this for the board presentation"),
        QStringLiteral("The entire team is blocked until I finish this"),
    };
    return anchors;
}

// The low end of the stakes scale, with as many sentences as the high end, so neither end gains
// from its count alone. Change the two lists together to keep that balance.
const QStringList& SemanticEmbeddingEngine::stakesLowAnchors()
{
    // Most of these deny something, as in "No one is waiting on this", which shares the subject of
    // waiting with the client sentence at the high end. The negation carries the whole difference,
    // so it must survive any rewording.
    static const QStringList anchors = {
        QStringLiteral("Just a personal note, no real consequences"), QStringLiteral("No one is waiting on this"),
        QStringLiteral("Nice to have but not important to anyone"),
        QStringLiteral("I can skip this and nothing bad happens"),
    };
    // As with the other lists, this is one shared constant object. A vector computed earlier from
    // a sentence does not follow an edit to it and has to be computed again from the new wording.
    return anchors;
}

}  // namespace mirn
