/*
 * Builds the content of the letterbox drawer from the store's letters. The container owns the
 * current view and replaces it whole on each store change, reading the time and calendar anew. The
 * view stacks title, scrolling list and footer, or a single line when there are no letters. Inside
 * the list, the entries put the tour's letter first and make one row per letter, whose time label
 * is fixed when the row is built.
 */
#include "ui/shell/LetterboxDrawer.h"

#include "letters/LetterboxStore.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/kit/Tokens.h"
#include "ui/shell/ShellText.h"

#include <QDateTime>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace mirn {

namespace {

constexpr int kDrawerInset = 18;

// The date is moved into the calendar's time zone before it is formatted, so that the weekday or
// day shown agrees with the calendar's own day boundaries. Names come from the default locale.
QString formatted(platform::Date date, const platform::Calendar& calendar, const QString& pattern)
{
    return QLocale().toString(date.toQDateTime().toTimeZone(calendar.timeZone()), pattern);
}

// A widget holding `child` with insets (left, top, right, bottom).
QWidget* padded(QWidget* child, int left, int top, int right, int bottom, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(0);
    layout->addWidget(child);
    return holder;
}

// The list of letters: as tall as its rows at its width, up to its limit; beyond that it scrolls.
class LetterList final : public QScrollArea {
public:
    explicit LetterList(QWidget* parent) : QScrollArea(parent)
    {
        // Without the height-for-width flag the surrounding layout would not ask for a height that
        // follows the wrapped text.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Rows 120 high give a list of 120, rows 500 high give 360 and scroll. With no widget, or
        // when the widget answers -1 for having no such height, the result is 0.
        const int rows = widget() ? widget()->heightForWidth(width) : 0;
        return std::min(LetterboxDrawerView::kListMaxHeight, std::max(0, rows));
    }
    QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), heightForWidth(std::max(width(), 1))}; }
    // The minimum height equals the preferred one, so the layout does not squeeze the list below
    // its rows or its limit; the width may shrink freely.
    QSize minimumSizeHint() const override { return {0, heightForWidth(std::max(width(), 1))}; }
};

}  // namespace

// ---- Rows

LetterEntryRow::LetterEntryRow(const Letter& letter, platform::Date now, const platform::Calendar& calendar, QWidget* parent)
    : QWidget(parent), letter_(letter)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kDrawerInset, 13, kDrawerInset, 15);
    layout->setSpacing(5);
    // The label is worked out once against `now` and does not move on by itself at midnight; new
    // rows bring a new label.
    auto* time = new ShellText(timeLabel(letter.date, now, calendar), MirnPalette::inkMuted, MirnFont::serif(12), this);
    time->setInkOpacity(0.85);
    time->setObjectName(QStringLiteral("letterTime"));
    auto* line = new ShellText(letter.line, MirnPalette::ink, MirnFont::serif(13), this);
    line->setLineSpacing(3.5);
    line->setObjectName(QStringLiteral("letterLine"));
    layout->addWidget(time);
    layout->addWidget(line);
    time_ = time;
}

QString LetterEntryRow::timeLabelText() const
{
    // The cast holds because the constructor puts only a `ShellText` into `time_`.
    return static_cast<ShellText*>(time_)->text();
}

QString LetterEntryRow::timeLabel(platform::Date date, platform::Date now, const platform::Calendar& calendar)
{
    if (calendar.isSameDay(date, now)) {
        const int hour = calendar.hour(date);
        if (hour < 12)
            return QStringLiteral("This morning");
        if (hour < 17)
            return QStringLiteral("This afternoon");
        return QStringLiteral("This evening");
    }
    // Counting from the start of both days gives calendar days, not spans of 24 hours: a letter
    // from 23:50 read at 00:10 is one day old and says "Yesterday".
    const int days = calendar.daysBetween(calendar.startOfDay(date), calendar.startOfDay(now));
    if (days == 1)
        return QStringLiteral("Yesterday");
    // Stops at six, since a letter seven days old would carry the name of today's weekday. Future
    // dates give a negative count and fall through to the month and day.
    if (days >= 2 && days <= 6)
        return formatted(date, calendar, QStringLiteral("dddd"));
    return formatted(date, calendar, QStringLiteral("MMM d"));
}

LetterboxHairline::LetterboxHairline(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LetterboxHairline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // In a drawer 340 wide the rule starts at 18 and runs 340 - 36 = 304.
    painter.fillRect(QRectF(kDrawerInset, 0, width() - 2 * kDrawerInset, 0.5), MirnPalette::inkMuted.in(this, 0.16));
}

// ---- Entries

std::vector<Letter> LetterboxDrawerEntries::orderedForTour(const std::vector<Letter>& letters,
                                                           const std::optional<QString>& tourTaskID)
{
    // With no tour task, no matching letter, or the match already in front, the order stays as it
    // is. Otherwise letters A, B, T with T matching become T, A, B.
    if (!tourTaskID)
        return letters;
    const QString key = QStringLiteral("no-room:") + *tourTaskID;
    const auto found = std::find_if(letters.begin(), letters.end(),
                                    [&key](const Letter& letter) { return letter.producerKey == key; });
    if (found == letters.end() || found == letters.begin())
        return letters;
    std::vector<Letter> ordered;
    ordered.reserve(letters.size());
    ordered.push_back(*found);
    for (auto it = letters.begin(); it != letters.end(); ++it) {
        // Compares positions rather than keys, so a second letter with the same key keeps its
        // place instead of being dropped.
        if (it != found)
            ordered.push_back(*it);
    }
    return ordered;
}

LetterboxDrawerEntries::LetterboxDrawerEntries(const std::vector<Letter>& letters, std::optional<QString> tourTaskID,
                                               platform::Date now, const platform::Calendar& calendar, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Has to be built just as in `orderedForTour`; otherwise the row moved to the front would not
    // publish the tour's anchor.
    const std::optional<QString> tourKey =
        tourTaskID ? std::optional<QString>(QStringLiteral("no-room:") + *tourTaskID) : std::nullopt;
    // The ordered copy lives until the loop ends and each row keeps its own copy of its letter, so
    // the rows do not refer back to the caller's list.
    for (const Letter& letter : orderedForTour(letters, tourTaskID)) {
        auto* row = new LetterEntryRow(letter, now, calendar, this);
        if (tourKey && letter.producerKey == tourKey)
            reportPanelAnchor(row, MirnPanelAnchor{QString::fromLatin1(kTourAnchor)});
        rows_.push_back(row);
        layout->addWidget(row);
        layout->addWidget(new LetterboxHairline(this));
    }
}

// ---- Drawer

LetterboxDrawerView::LetterboxDrawerView(const std::vector<Letter>& letters, std::optional<QString> tourTaskID,
                                         platform::Date now, const platform::Calendar& calendar, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* title = new ShellText(QStringLiteral("Letterbox"), MirnPalette::ink, MirnFont::serif(15), this);
    title->setObjectName(QStringLiteral("letterboxTitle"));
    layout->addWidget(padded(title, kDrawerInset, 14, kDrawerInset, 10, this));
    layout->addWidget(new LetterboxHairline(this));

    if (letters.empty()) {
        auto* empty = new ShellText(QStringLiteral("Nothing yet. Notes about your schedule will land here."),
                                    MirnPalette::inkMuted, MirnFont::serif(13, QFont::Normal, true), this);
        empty_ = empty;
        layout->addWidget(padded(empty, kDrawerInset, 0, kDrawerInset, 16, this));
        // Leaves `list_`, `entries_` and `footer_` null, so callers must check those accessors
        // when there are no letters.
        return;
    }

    list_ = new LetterList(this);
    list_->setObjectName(QStringLiteral("letterboxList"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setWidgetResizable(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget(list_);
    body->setAutoFillBackground(false);
    auto* bodyLayout = new QVBoxLayout(body);
    // The bottom margin belongs to the scrolled body, so the last row can be scrolled 44 clear of
    // the list's lower edge.
    bodyLayout->setContentsMargins(0, 0, 0, 44);
    bodyLayout->setSpacing(0);
    entries_ = new LetterboxDrawerEntries(letters, std::move(tourTaskID), now, calendar, body);
    bodyLayout->addWidget(entries_);
    list_->setWidget(body);
    // The list lies on the panel's own paper (setWidget turns filling on).
    body->setAutoFillBackground(false);
    layout->addWidget(list_);

    auto* footer = new ShellText(QStringLiteral("Letters keep for thirty days."), MirnPalette::inkMuted,
                                 MirnFont::serif(11, QFont::Normal, true), this);
    footer_ = footer;
    // Added to the outer layout and not to the body, which keeps the footer in place while the
    // letters scroll.
    layout->addWidget(padded(footer, kDrawerInset, 10, 0, 14, this));
}

// ---- Container

LetterboxDrawerContainer::LetterboxDrawerContainer(LetterboxStore& store, std::function<platform::Date()> now,
                                                   std::function<platform::Calendar()> calendar,
                                                   std::optional<QString> tourTaskID, QWidget* parent)
    : QWidget(parent), store_(store), now_(std::move(now)), calendar_(std::move(calendar)), tourTaskID_(std::move(tourTaskID))
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    connect(&store_, &LetterboxStore::lettersChanged, this, &LetterboxDrawerContainer::rebuild);
    rebuild();
}

// Serves both the first build and each store change. Since the list is made anew, its scroll
// position starts again at the top. The tour task is copied, not moved, because the next rebuild
// needs it too.
void LetterboxDrawerContainer::rebuild()
{
    if (view_) {
        // `deleteLater` keeps the old view alive until control is back in the event loop, so it
        // leaves the layout first and takes no space beside the new one.
        layout_->removeWidget(view_);
        view_->deleteLater();
    }
    view_ = new LetterboxDrawerView(store_.letters(), tourTaskID_, now_(), calendar_(), this);
    layout_->addWidget(view_);
}

}  // namespace mirn
