/*
 * Builds a small form that names one practice's wood and writes the result to the store. The
 * proposal lives in the field's placeholder, not in its text, so an empty text means that the
 * proposal stands. A counter of requests selects which proposal is shown, and a change signal from
 * the store refreshes it. Accepting stores a name first and dismisses the panel last.
 */
#include "ui/study/WoodNamingSheet.h"

#include "forest/ForestInkToken.h"
#include "practices/HabitStore.h"
#include "ui/kit/InkLabel.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/kit/Tokens.h"
#include "ui/study/InkTextButton.h"
#include "ui/study/WoodNaming.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPalette>
#include <QVBoxLayout>

namespace mirn {

namespace {

// Pairs the token's light and dark colours in one tone. Opacity multiplies the alpha each colour
// already has: 0.7 on an alpha of 0.5 gives 0.35.
Tone namingTone(ForestInkToken token, double opacity = 1.0)
{
    QColor light = ForestInk::color(token, false);
    QColor dark = ForestInk::color(token, true);
    light.setAlphaF(light.alphaF() * opacity);
    dark.setAlphaF(dark.alphaF() * opacity);
    return Tone::of(light, dark);
}

}  // namespace

WoodNamingSheet::WoodNamingSheet(HabitStore& store, const QUuid& habitID, QWidget* parent)
    : QWidget(parent), store_(store), habitID_(habitID)
{
    setObjectName(QStringLiteral("woodNamingSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(14);

    QFont titleFont = MirnFont::serif(10);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    column->addWidget(new InkLabel(QStringLiteral("NAME THIS WOOD"), namingTone(ForestInkToken::washOchre), titleFont, this));
    column->addWidget(new InkLabel(QStringLiteral("You have walked it long enough to know it"), namingTone(ForestInkToken::ink, 0.7),
                                   MirnFont::serif(13, QFont::Normal, true), this));

    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("woodNameField"));
    field_->setFrame(false);
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    // Called once by hand, since textChanged does not fire for a field that starts out empty.
    applyFieldFont();
    connect(field_, &QLineEdit::textChanged, this, &WoodNamingSheet::applyFieldFont);
    column->addWidget(field_);

    auto* row = new QHBoxLayout;
    auto* another = new InkTextButton(QStringLiteral("Suggest another"), namingTone(ForestInkToken::inkFaint),
                                      MirnFont::serif(12, QFont::Normal, true), this);
    another->setObjectName(QStringLiteral("woodNameSuggestAnother"));
    another->setCursor(Qt::PointingHandCursor);
    connect(another, &QPushButton::clicked, this, &WoodNamingSheet::suggestAnother);
    row->addWidget(another, 0, Qt::AlignVCenter);
    row->addStretch(1);
    auto* nameIt = new InkTextButton(QStringLiteral("Name it"), namingTone(ForestInkToken::washOchre), MirnFont::serif(13), this);
    nameIt->setObjectName(QStringLiteral("woodNameNameIt"));
    nameIt->setCursor(Qt::PointingHandCursor);
    connect(nameIt, &QPushButton::clicked, this, &WoodNamingSheet::nameIt);
    row->addWidget(nameIt, 0, Qt::AlignVCenter);
    column->addLayout(row);

    // Names given elsewhere change what is still free to propose.
    connect(&store_, &HabitStore::objectWillChange, this, &WoodNamingSheet::showProposal);
    // The first proposal has to be set here, as the connection above acts only on later changes.
    showProposal();
}

QString WoodNamingSheet::name() const
{
    return field_->text();
}

// The same counter value goes to the placeholder and to the stored name, so both come from the
// same request: 0 at first, 2 after two requests for another.
QString WoodNamingSheet::proposal() const
{
    return WoodNaming::proposal(store_, habitID_, reroll_);
}

// Touches the placeholder alone, so a name being typed survives a store change.
void WoodNamingSheet::showProposal()
{
    field_->setPlaceholderText(proposal());
}

// Runs on each text change and on palette changes, because the slant depends on whether the field
// is empty and the inks on the light or dark scheme.
void WoodNamingSheet::applyFieldFont()
{
    // The proposal shows in italic; a typed name stands upright.
    field_->setFont(MirnFont::serif(18, QFont::Normal, field_->text().isEmpty()));
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Text, ForestInk::color(ForestInkToken::ink, isDark(this)));
    palette.setColor(QPalette::PlaceholderText, ForestInk::color(ForestInkToken::inkFaint, isDark(this)));
    field_->setPalette(palette);
}

// The null check covers a palette change that arrives before the constructor has made the field.
void WoodNamingSheet::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The field's inks follow the appearance; setting the field's palette does not come back here.
    if (event->type() == QEvent::PaletteChange && field_)
        applyFieldFont();
}

// Clearing the field discards typed text, since a placeholder shows only while the field is empty;
// if there was text, textChanged also brings the italic back.
void WoodNamingSheet::suggestAnother()
{
    ++reroll_;
    field_->clear();
    showProposal();
}

// The name is settled and stored before the panel is dismissed, and nothing uses the sheet after
// that.
void WoodNamingSheet::nameIt()
{
    // Typed text counts exactly as typed (spaces too); only an empty field takes the proposal.
    const QString typed = field_->text();
    store_.setWoodName(typed.isEmpty() ? proposal() : typed, habitID_);
    panelDismiss(this)();
}

}  // namespace mirn
