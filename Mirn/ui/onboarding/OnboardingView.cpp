#include "ui/onboarding/OnboardingView.h"

#include "app/AppIcon.h"
#include "ui/kit/InkLabel.h"
#include "ui/kit/MirnPrimaryButton.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Tokens.h"
#include "ui/onboarding/HowMirnHelpsPicture.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace mirn {

namespace {

constexpr int kEdgeInset = 34;
constexpr int kProgressHeight = 2;

// The program's mark, drawn at a given height.
class MarkView final : public QWidget {
public:
    MarkView(int side, QWidget* parent) : QWidget(parent) { setFixedSize(side, side); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintAppIcon(painter, QRectF(rect()), isDark(this));
    }
};

// "Back": a plain text button in the secondary ink.
class PlainButton final : public QPushButton {
public:
    PlainButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
    {
        setFont(MirnFont::sans(15));
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(MirnPalette::inkSecondary.in(this, isDown() ? 0.6 : 1.0));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

QVBoxLayout* centredColumn(QWidget* page, int spacing)
{
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    column->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return column;
}

}  // namespace

OnboardingView::OnboardingView(MirnPreferencesManager& preferences, platform::DefaultsStore& defaults,
                               platform::NotificationCenter& notifications, QWidget* parent)
    : QWidget(parent), flow_(preferences, defaults, notifications)
{
    column_ = new QWidget(this);
    column_->setFixedWidth(kColumnWidth);
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(0, kEdgeInset + kProgressHeight, 0, kEdgeInset);
    column->setSpacing(0);
    column->addStretch(1);
    column->addStretch(1);

    navigation_ = new QWidget(column_);
    auto* bar = new QHBoxLayout(navigation_);
    bar->setContentsMargins(0, 0, 0, 0);
    backButton_ = new PlainButton(QStringLiteral("Back"), navigation_);
    continueButton_ = new MirnPrimaryButton(QStringLiteral("Continue"), navigation_);
    bar->addWidget(backButton_);
    bar->addStretch(1);
    bar->addWidget(continueButton_);
    // The bar keeps its height while hidden, so the steps do not jump as it comes and goes.
    QSizePolicy policy = navigation_->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    navigation_->setSizePolicy(policy);
    column->addWidget(navigation_);
    connect(backButton_, &QPushButton::clicked, &flow_, &OnboardingFlow::goBack);
    connect(continueButton_, &QPushButton::clicked, &flow_, &OnboardingFlow::goForward);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(column_, 0, Qt::AlignHCenter);

    connect(&flow_, &OnboardingFlow::stepChanged, this, &OnboardingView::showStep);
    showStep();
}

void OnboardingView::showStep()
{
    auto* column = static_cast<QVBoxLayout*>(column_->layout());
    if (page_) {
        column->removeWidget(page_);
        page_->hide();
        page_->deleteLater();
        page_ = nullptr;
    }
    stepButton_ = nullptr;
    switch (flow_.step()) {
    case OnboardingStep::welcome:
        page_ = buildWelcome();
        break;
    case OnboardingStep::ready:
        page_ = buildReady();
        break;
    default:
        page_ = buildHowMirnHelps();
        break;
    }
    // Between the two stretches, above the navigation bar.
    column->insertWidget(1, page_);
    navigation_->setVisible(flow_.showsNavigation());
    page_->hide();
    fadeIn(page_, MirnMotion::gentleMs);
    update();
}

QWidget* OnboardingView::buildWelcome()
{
    auto* page = new QWidget(column_);
    QVBoxLayout* column = centredColumn(page, 18);
    column->addWidget(new MarkView(92, page), 0, Qt::AlignHCenter);
    column->addSpacing(6);
    column->addWidget(&(new InkLabel(QStringLiteral("Welcome to Mirn."), MirnPalette::ink, MirnFont::serif(40), page))
                           ->wrapCentred(kColumnWidth),
                      0, Qt::AlignHCenter);
    column->addSpacing(12);
    stepButton_ = new MirnPrimaryButton(QStringLiteral("Get started"), page);
    column->addWidget(stepButton_, 0, Qt::AlignHCenter);
    connect(stepButton_, &QPushButton::clicked, this, [this] { flow_.go(OnboardingStep::howMirnHelps); });
    return page;
}

QWidget* OnboardingView::buildHowMirnHelps()
{
    struct Card {
        const char* title;
        const char* line;
        HowMirnHelpsPictureKind picture;
    };
    static constexpr Card cards[] = {
        {"You write down the work.", "Mirn guesses how long and how hard.", HowMirnHelpsPictureKind::list},
        {"It plans when you do it.", "Hard work in your best hours.", HowMirnHelpsPictureKind::plan},
        {"Then it stops.", "A limit on each day.", HowMirnHelpsPictureKind::edge},
    };

    auto* page = new QWidget(column_);
    QVBoxLayout* column = centredColumn(page, 30);
    column->addWidget(&(new InkLabel(QStringLiteral("Mirn is here to help."), MirnPalette::ink, MirnFont::serif(32), page))
                           ->wrapCentred(kColumnWidth),
                      0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    row->setSpacing(18);
    for (const Card& card : cards) {
        auto* cell = new QWidget(page);
        auto* stack = new QVBoxLayout(cell);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        stack->addWidget(new HowMirnHelpsPicture(card.picture, cell));
        stack->addSpacing(14);
        auto* title = new InkLabel(QString::fromUtf8(card.title), MirnPalette::ink, MirnFont::serif(16), cell);
        title->setWordWrap(true);
        stack->addWidget(title);
        stack->addSpacing(6);
        auto* line = new InkLabel(QString::fromUtf8(card.line), MirnPalette::inkSecondary, MirnFont::sans(14), cell);
        line->setWordWrap(true);
        stack->addWidget(line);
        stack->addStretch(1);
        row->addWidget(cell, 1);
    }
    column->addLayout(row);
    return page;
}

QWidget* OnboardingView::buildReady()
{
    auto* page = new QWidget(column_);
    QVBoxLayout* column = centredColumn(page, 18);
    column->addWidget(new MarkView(92, page), 0, Qt::AlignHCenter);
    column->addSpacing(6);
    column->addWidget(&(new InkLabel(QStringLiteral("You're in."), MirnPalette::ink, MirnFont::serif(40), page))
                           ->wrapCentred(kColumnWidth),
                      0, Qt::AlignHCenter);
    column->addWidget(&(new InkLabel(QStringLiteral("Start with one thing you need to do, and Mirn takes it from there."),
                                     MirnPalette::inkSecondary, MirnFont::serif(16), page))
                           ->wrapCentred(540),
                      0, Qt::AlignHCenter);
    column->addSpacing(12);
    stepButton_ = new MirnPrimaryButton(QStringLiteral("Add first task"), page);
    column->addWidget(stepButton_, 0, Qt::AlignHCenter);
    connect(stepButton_, &QPushButton::clicked, this, [this] { flow_.finish(AppTab::tasks); });
    return page;
}

void OnboardingView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor paper = MirnPalette::paper.in(this);
    painter.fillRect(rect(), paper);
    QLinearGradient wash(rect().topLeft(), rect().bottomRight());
    wash.setColorAt(0.0, paper);
    wash.setColorAt(1.0, MirnPalette::gold.in(this, 0.08));
    painter.fillRect(rect(), wash);

    // The progress line: a faint track and the share of the flow done in gold.
    const QRectF track(column_->geometry().left(), kEdgeInset, kColumnWidth, kProgressHeight);
    QPainterPath trackShape;
    trackShape.addRoundedRect(track, 1, 1);
    painter.fillPath(trackShape, MirnPalette::rule.in(this, 0.5));
    const double fraction = std::clamp(flow_.progressFraction(), 0.0, 1.0);
    if (fraction > 0) {
        QPainterPath fill;
        fill.addRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * fraction, track.height())), 1, 1);
        painter.fillPath(fill, MirnPalette::gold.in(this));
    }
}

}  // namespace mirn
