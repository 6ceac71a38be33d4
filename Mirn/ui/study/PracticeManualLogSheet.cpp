#include "ui/study/PracticeManualLogSheet.h"

#include "platform/Clock.h"
#include "practices/HabitStore.h"
#include "ui/kit/InkLabel.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/study/InkTextButton.h"
#include "ui/study/PracticeLedgerText.h"
#include "ui/study/StudyGlyphs.h"
#include "ui/kit/Masthead.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace mirn {

PracticeManualLogSheet::PracticeManualLogSheet(HabitStore& store, platform::Clock& clock, Habit habit, std::function<void()> onEdit,
                                               QWidget* parent)
    : QWidget(parent), store_(store), clock_(clock), habit_(std::move(habit)), onEdit_(std::move(onEdit))
{
    setObjectName(QStringLiteral("practiceManualLogSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 20, 24, 16);
    header->addWidget(new InkLabel(QStringLiteral("A session you already did"), MirnPalette::inkSecondary,
                                   MirnFont::serif(13, QFont::Normal, true)));
    header->addStretch(1);
    auto* closeButton = new MastheadGlyphButton(StudyGlyphs::icon(StudyGlyphs::Glyph::xmark, MirnPalette::inkMuted.in(this), 11),
                                                QStringLiteral("Close"));
    closeButton->setObjectName(QStringLiteral("manualLogClose"));
    closeButton->setFixedSize(26, 26);
    connect(closeButton, &QAbstractButton::clicked, this, &PracticeManualLogSheet::closePanel);
    header->addWidget(closeButton);
    column->addLayout(header);

    auto* sentence = new QHBoxLayout;
    sentence->setContentsMargins(24, 22, 24, 22);
    sentence->setSpacing(0);
    const QFont plain = MirnFont::sans(15);
    sentence->addWidget(new InkLabel(QStringLiteral("You returned to "), MirnPalette::inkSecondary, plain), 0, Qt::AlignBaseline);
    auto* name = new InkLabel(habit_.name, MirnPalette::ink, MirnFont::serif(15, QFont::Medium));
    name->setObjectName(QStringLiteral("manualLogPracticeName"));
    sentence->addWidget(name, 0, Qt::AlignBaseline);
    sentence->addWidget(new InkLabel(QStringLiteral(" for "), MirnPalette::inkSecondary, plain), 0, Qt::AlignBaseline);
    durationButton_ = new InkTextButton(ledgerDurationLabel(manualMinutes_ * 60.0), MirnPalette::ink, MirnFont::sans(15, QFont::Medium));
    durationButton_->setObjectName(QStringLiteral("manualLogDuration"));
    durationButton_->setUnderline(MirnPalette::gold);
    menu_ = new QMenu(this);
    for (const int minutes : durationOptions_) {
        QAction* action = menu_->addAction(ledgerDurationLabel(minutes * 60.0));
        connect(action, &QAction::triggered, this, [this, minutes] { setManualMinutes(minutes); });
    }
    connect(durationButton_, &QPushButton::clicked, this,
            [this] { menu_->popup(durationButton_->mapToGlobal(QPoint(0, durationButton_->height()))); });
    sentence->addWidget(durationButton_, 0, Qt::AlignBaseline);
    sentence->addWidget(new InkLabel(QStringLiteral("."), MirnPalette::inkSecondary, plain), 0, Qt::AlignBaseline);
    sentence->addStretch(1);
    column->addLayout(sentence);

    failure_ = new InkLabel(QString(), MirnPalette::ink, MirnFont::sans(12));
    failure_->setObjectName(QStringLiteral("manualLogFailure"));
    failure_->setWordWrap(true);
    failure_->setContentsMargins(24, 0, 24, 12);
    failure_->hide();
    column->addWidget(failure_);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(24, 0, 24, 20);
    auto* edit = new InkTextButton(QStringLiteral("Edit practice"), MirnPalette::inkMuted, MirnFont::sans(12));
    edit->setObjectName(QStringLiteral("manualLogEditPractice"));
    connect(edit, &QPushButton::clicked, this, &PracticeManualLogSheet::editPractice);
    actions->addWidget(edit);
    actions->addStretch(1);
    auto* log = new InkTextButton(QStringLiteral("Log this"), MirnPalette::gold, MirnFont::sans(13, QFont::Medium));
    log->setObjectName(QStringLiteral("manualLogThis"));
    connect(log, &QPushButton::clicked, this, &PracticeManualLogSheet::logThis);
    actions->addWidget(log);
    column->addLayout(actions);
}

void PracticeManualLogSheet::setManualMinutes(int minutes)
{
    manualMinutes_ = minutes;
    durationButton_->setText(ledgerDurationLabel(minutes * 60.0));
    durationButton_->updateGeometry();
}

platform::Date PracticeManualLogSheet::manualSessionEnd(const std::vector<HabitSession>& logged, platform::Date now, double duration)
{
    // Oldest first, as the store keeps a log. Moving the end to the oldest session that overlaps, again
    // until none does, took a pass over the whole log per move: over a long log of overlapping
    // sessions, seconds. Here each move is a search: the sessions starting before the end are a prefix,
    // and the oldest of them reaching past the new start is the first whose running latest end does.
    std::vector<const HabitSession*> sessions;
    sessions.reserve(logged.size());
    for (const HabitSession& session : logged)
        sessions.push_back(&session);
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const HabitSession* a, const HabitSession* b) { return a->startedAt < b->startedAt; });
    // In seconds, so that a session whose end is not a number never raises the running latest end.
    std::vector<double> latestEnd;
    latestEnd.reserve(sessions.size());
    double running = -std::numeric_limits<double>::infinity();
    for (const HabitSession* session : sessions) {
        const double sessionEnd = (session->startedAt + session->duration).timeIntervalSinceReferenceDate();
        if (sessionEnd > running)
            running = sessionEnd;
        latestEnd.push_back(running);
    }
    platform::Date end = now;
    for (;;) {
        const auto startingBefore = std::partition_point(sessions.begin(), sessions.end(),
                                                         [&end](const HabitSession* session) { return session->startedAt < end; });
        const double start = (end - duration).timeIntervalSinceReferenceDate();
        const auto reaching =
            std::partition_point(latestEnd.begin(), latestEnd.end(), [start](double sessionEnd) { return !(sessionEnd > start); });
        const auto index = reaching - latestEnd.begin();
        if (index >= startingBefore - sessions.begin())
            return end;
        end = sessions[static_cast<std::size_t>(index)]->startedAt;
    }
}

void PracticeManualLogSheet::logThis()
{
    HabitSession session;
    session.id = QUuid::createUuid();
    session.habitId = habit_.id;
    session.duration = manualMinutes_ * 60.0;
    // A session logged afterwards ended at the latest now, and not while another of this practice's
    // sessions ran: it is stamped as ending now, or where the earliest session it would overlap began,
    // so sessions logged one after another lie back to back, never in the future.
    const std::vector<HabitSession>* logged = &habit_.practiceLog;
    for (const std::vector<Habit>* practices : {&store_.habits(), &store_.archivedHabits()}) {
        const auto found = std::find_if(practices->begin(), practices->end(), [this](const Habit& habit) { return habit.id == habit_.id; });
        if (found != practices->end()) {
            logged = &found->practiceLog;
            break;
        }
    }
    session.startedAt = manualSessionEnd(*logged, clock_.now(), session.duration) - session.duration;
    if (!store_.logSession(session, true)) {
        // Nothing was stored: say so and keep the sheet as it is, so the person can try again.
        QString reason = store_.lastPersistenceError().value_or(QString());
        reason = reason.mid(reason.indexOf(QStringLiteral(": ")) + 2).trimmed();
        failure_->setText(reason.isEmpty()
                              ? QStringLiteral("Not logged: your practices couldn't be saved. Try again.")
                              : QStringLiteral("Not logged: your practices couldn't be saved (%1). Try again.").arg(reason));
        failure_->show();
        return;
    }
    failure_->hide();
    QPointer<PracticeManualLogSheet> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            panelDismiss(self)();
    });
}

void PracticeManualLogSheet::editPractice()
{
    auto onEdit = onEdit_;
    panelDismiss(this)();
    // The panel is gone before the practice list opens in its place.
    clock_.scheduleAfter(0.3, &store_, [onEdit] {
        if (onEdit)
            onEdit();
    });
}

void PracticeManualLogSheet::closePanel()
{
    panelDismiss(this)();
}

}  // namespace mirn
