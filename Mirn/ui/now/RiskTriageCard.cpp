/*
 * Puts a deadline warning into one sentence and lays out a row of buttons for the remedies on
 * offer. set() refreshes the sentence each time but rebuilds the row when the remedy differs from
 * the one last shown. Each button carries its own copy of a proposal and emits it through
 * applyRemedy when pressed. The row ends in a stretch that stays in place while the widgets before
 * it come and go.
 */
#include "ui/now/RiskTriageCard.h"

#include "ui/kit/InkLabel.h"
#include "ui/kit/Tokens.h"

#include <QAbstractButton>
#include <QPainter>

#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

namespace mirn {

namespace {

// Gold words in a gold capsule outline, clear inside.
class RiskRemedyButton final : public QAbstractButton {
public:
    RiskRemedyButton(const QString& words, QWidget* parent) : QAbstractButton(parent)
    {
        setText(words);
        setFont(MirnFont::sans(13, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("riskRemedy"));
        setAccessibleName(words);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // Leaves 14 on each side of the words and 8 above and below them.
        return QSize(metrics.horizontalAdvance(text()) + 28, metrics.height() + 16);
    }
    // The minimum equals the hint, so a narrow layout does not squeeze the words out of the
    // capsule.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor gold = MirnPalette::gold.in(this);
        // Half a unit inward keeps the 1-wide outline, which straddles its path, inside the
        // widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(gold, 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, box.height() / 2.0, box.height() / 2.0);
        painter.setFont(font());
        painter.setPen(MirnPalette::goldInk.in(this));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

}  // namespace

RiskTriageCard::RiskTriageCard(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("riskTriageCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 8, 40, 0);
    column->setSpacing(10);
    headline_ = new InkLabel(QString(), MirnPalette::inkSecondary, MirnFont::serif(15, QFont::Light, true), this);
    headline_->setObjectName(QStringLiteral("riskHeadline"));
    headline_->setWordWrap(true);
    column->addWidget(headline_);
    remedies_ = new QHBoxLayout;
    remedies_->setSpacing(12);
    remedies_->addStretch(1);
    column->addLayout(remedies_);
}

QString RiskTriageCard::headline(const LetterFacts::DeadlineRisk& risk, const platform::Calendar& calendar)
{
    // The weekday depends on the zone: an instant at 23:00 UTC on Friday is already Saturday two
    // hours further east, so the calendar's zone decides.
    const QDateTime due = risk.dueDay.toQDateTime().toTimeZone(calendar.timeZone());
    return QLocale().toString(due, QStringLiteral("dddd")) + QStringLiteral(" looks tight for the ") + risk.title + QStringLiteral(".");
}

void RiskTriageCard::set(const LetterFacts::DeadlineRisk& risk, const std::optional<RiskRemedy>& remedy, const platform::Calendar& calendar)
{
    headline_->setText(headline(risk, calendar));
    // The headline is set before this check, since the risk can change while the remedy stays
    // equal.
    if (built_ && shown_ == remedy)
        return;
    built_ = true;
    shown_ = remedy;
    // Stops at one item, the closing stretch. takeAt() gives up the layout item but not its
    // widget, which belongs to the card, so both are deleted.
    while (remedies_->count() > 1) {
        QLayoutItem* item = remedies_->takeAt(0);
        delete item->widget();
        delete item;
    }
    if (!remedy)
        return;
    int at = 0;
    // Inserting at a running index keeps new widgets in order ahead of the stretch. The click
    // handler captures the proposal by value, as the caller's remedy need not outlive set().
    auto addButton = [this, &at](const QString& words, const RemedyProposal& proposal) {
        auto* button = new RiskRemedyButton(words, this);
        connect(button, &QAbstractButton::clicked, this, [this, proposal] { Q_EMIT applyRemedy(proposal); });
        remedies_->insertWidget(at++, button);
    };
    if (remedy->kind == RiskRemedy::Case::noBrainer) {
        if (!remedy->proposals.empty())
            addButton(QStringLiteral("Fix it"), remedy->proposals.front());
        return;
    }
    // Two proposals give button, "or", button at indices 0 to 2, with the stretch pushed to 3.
    for (std::size_t i = 0; i < remedy->proposals.size(); ++i) {
        if (i > 0)
            remedies_->insertWidget(at++, new InkLabel(tr("or"), MirnPalette::inkSecondary, MirnFont::serif(12, QFont::Normal, true), this));
        addButton(remedy->proposals[i].label, remedy->proposals[i]);
    }
}

}  // namespace mirn
