/*
 * Shows a rest that is running: the minutes left, its end time, the chain of sittings around it
 * and a button to go on early. sync() rebuilds whatever depends on the day's blocks and ends in
 * syncCount(), which sets the numeral and books one clock wake for the moment it next changes. The
 * wake calls syncCount() alone, so the words and dots wait for the next sync(). Both methods look
 * up the active break anew and leave the face as it is when there is none.
 */
#include "ui/now/RestBreakFace.h"

#include "model/ScheduledBlock.h"
#include "state/MirnArch.h"
#include "ui/kit/InkLabel.h"
#include "ui/kit/Masthead.h"
#include "ui/kit/Tokens.h"
#include "ui/now/NowButtons.h"
#include "ui/now/NowText.h"
#include "ui/now/NowView.h"
#include "ui/now/SittingChainDots.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <QVBoxLayout>
#include <cmath>

namespace mirn {

namespace {

// The drawn rest mark over the countdown.
class RestGlyphView final : public QWidget {
public:
    explicit RestGlyphView(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("restGlyph"));
        setFixedSize(RestGlyph::size.toSize());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        RestGlyph::paint(painter, QPointF(0, 0), isDark(this));
    }
};

}  // namespace

RestBreakFace::RestBreakFace(NowView& now, QWidget* parent) : NowFace(now, parent)
{
    setObjectName(QStringLiteral("restBreakFace"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 0, 40, 0);
    column->setSpacing(6);
    column->addStretch(1);
    auto* glyph = new RestGlyphView(this);
    column->addWidget(glyph, 0, Qt::AlignHCenter);
    // The layout's own spacing of 6 already lies between glyph and numeral, so 16 more makes 22.
    column->addSpacing(22 - 6);
    count_ = new InkLabel(QString(), MirnPalette::ink, MirnFont::didone(120), this);
    count_->setObjectName(QStringLiteral("restCountdown"));
    column->addWidget(count_, 0, Qt::AlignHCenter);
    column->addSpacing(4);
    auto* yours = new InkLabel(QStringLiteral("This time is yours."), MirnPalette::ink, MirnFont::serif(26, QFont::Light, true), this);
    column->addWidget(yours, 0, Qt::AlignHCenter);
    until_ = new InkLabel(QString(), MirnPalette::inkMuted, MirnFont::serif(14, QFont::Normal, true), this);
    column->addWidget(until_, 0, Qt::AlignHCenter);
    dotsSlot_ = new QWidget(this);
    dotsSlot_->setObjectName(QStringLiteral("restChainSlot"));
    auto* dotsRow = new QHBoxLayout(dotsSlot_);
    // The gap above the dots is this margin of 14 plus the layout's 6. It belongs to the slot, so
    // hiding the slot takes the gap away too.
    dotsRow->setContentsMargins(0, 20 - 6, 0, 0);
    column->addWidget(dotsSlot_, 0, Qt::AlignHCenter);
    column->addSpacing(22 - 6);
    carryOn_ = new NowTextButton(QString(), MirnPalette::inkMuted, MirnFont::sans(12), this);
    carryOn_->setObjectName(QStringLiteral("carryOn"));
    carryOn_->setMaximumTextWidth(420);
    column->addWidget(carryOn_, 0, Qt::AlignHCenter);
    // Break and blocks are read at the press, not kept from the last sync(). The search must
    // follow the same rule as the one in sync(), or the button would name one task and start
    // another.
    connect(carryOn_, &QAbstractButton::clicked, this, [this] {
        const NowView::BlockRef rest = now_.activeBreak();
        if (!rest)
            return;
        for (const NowView::BlockRef& block : now_.blocks()) {
            if (!block->isCompleted && block->scheduledTime() >= rest->scheduledTime()) {
                now_.startBlock(block);
                return;
            }
        }
    });
    column->addStretch(1);
}

RestBreakFace::~RestBreakFace()
{
    if (nextTurn_)
        now_.arch().clock().cancel(*nextTurn_);
}

int RestBreakFace::minutesLeft(platform::Date endsAt, platform::Date at)
{
    const double left = endsAt - at;
    if (left <= 0.0)
        return 0;
    // Rounding up keeps the minute in progress on show: 61 s left reads 2, 60 s reads 1, and the
    // last second still reads 1.
    return static_cast<int>(std::ceil(left / 60.0));
}

QString RestBreakFace::carryOnLine(const std::optional<QString>& resumeTitle)
{
    const QString plain = QStringLiteral("\u2026or carry on");
    if (!resumeTitle)
        return plain;
    const QString trimmed = resumeTitle->trimmed();
    // A title of nothing but spaces counts as no title, so the line never ends in a bare "with".
    if (trimmed.isEmpty())
        return plain;
    const QString line = QStringLiteral("\u2026or carry on with ") + trimmed;
    // Counted in user-perceived characters, so a title of emoji is measured as a person sees it.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    int characters = 0;
    while (finder.toNextBoundary() != -1)
        ++characters;
    // The words before the title take 18 characters, so a title of 34 gives 52 and is shown, while
    // one of 35 gives 53 and falls back to the plain line.
    return characters < 53 ? line : plain;
}

void RestBreakFace::syncCount()
{
    const NowView::BlockRef rest = now_.activeBreak();
    // Cancelled ahead of the early returns, so a rest that has ended or vanished leaves no wake
    // behind.
    if (nextTurn_)
        now_.arch().clock().cancel(*nextTurn_);
    nextTurn_.reset();
    if (!rest)
        return;
    platform::Clock& clock = now_.arch().clock();
    const platform::Date endsAt = rest->endTime();
    const platform::Date now = clock.now();
    count_->setText(QString::number(minutesLeft(endsAt, now)));
    const double left = endsAt - now;
    if (left <= 0.0)
        return;
    // The count changes when the time left crosses a whole minute.
    const double until = left - std::floor((left - 1e-9) / 60.0) * 60.0;
    // With 150 s left the wait is 150 - 2 * 60 = 30 s, when 3 turns to 2. At exactly 120 s the
    // tiny 1e-9 makes the floor 1, not 2, so the wait is a full 60 s instead of zero.
    nextTurn_ = clock.scheduleAfter(std::max(until, 0.001), this, [this] {
        nextTurn_.reset();
        syncCount();
    });
}

void RestBreakFace::sync()
{
    const NowView::BlockRef rest = now_.activeBreak();
    if (!rest)
        return;
    until_->setText(QStringLiteral("Until ") + NowText::shortTime(rest->endTime(), now_.day().calendar()));
    NowView::BlockRef resume;
    // The first open block in list order that starts no earlier than the rest is the one to
    // resume.
    for (const NowView::BlockRef& block : now_.blocks()) {
        if (!block->isCompleted && block->scheduledTime() >= rest->scheduledTime()) {
            resume = block;
            break;
        }
    }
    const std::optional<NowDay::ChainPlace> chain = now_.day().chainHolding(rest->id());
    const std::vector<BreakChain::Element> elements = chain ? chain->elements : std::vector<BreakChain::Element>{};
    const std::optional<int> marked = chain ? chain->markedIndex : std::nullopt;
    // The dots are replaced when the chain or its mark has changed; otherwise the same widget
    // stays through repeated syncs. The mark is compared through shownMark_, the value last built
    // with.
    if (!dots_ || dots_->elements() != elements || shownMark_ != marked) {
        delete dots_;
        dots_ = nullptr;
        shownMark_ = marked;
        if (!elements.empty()) {
            dots_ = new SittingChainDots(elements, marked, 4, 6, 10, dotsSlot_);
            dotsSlot_->layout()->addWidget(dots_);
        }
    }
    dotsSlot_->setVisible(dots_ != nullptr);
    carryOn_->setVisible(resume != nullptr);
    if (resume)
        carryOn_->setText(carryOnLine(now_.day().blockTitle(*resume, QStringLiteral("your task"))));
    syncCount();
}

}  // namespace mirn
