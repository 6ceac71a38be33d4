/*
 * Draws the headline, the row of logged sessions and the offer with its chips, each filled from
 * outside through a setter. Clicks leave as signals and alter nothing in the widget itself; the
 * owner is expected to call the setter again with new values. The offer remembers its last input
 * and rebuilds a list of chips only when that list or its open flag has changed. Rebuilding is
 * what starts the chips' entrance, so an unchanged input leaves them still.
 */
#include "ui/now/OffTheClockParts.h"

#include "state/MirnArch.h"
#include "ui/study/PracticeChipFlow.h"
#include "ui/study/PracticeChips.h"

#include "model/Habit.h"
#include "model/ScheduledBlock.h"
#include "ui/kit/InkLabel.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Tokens.h"
#include "ui/now/NowButtons.h"
#include "ui/now/NowFace.h"
#include "ui/now/NowGlyph.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <array>

namespace mirn {

namespace {

// The logged row's fixed glyph: five bars as fractions of 32.
class OffTheClockBars final : public QWidget {
public:
    // Five bars of 6 and four gaps of 8 make 62. paintEvent() steps by the same 14, so the last
    // bar runs from 56 to 62.
    explicit OffTheClockBars(QWidget* parent) : QWidget(parent) { setFixedSize(5 * 6 + 4 * 8, 32); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        static constexpr std::array<double, 5> fractions{17.0 / 23.0, 8.0 / 23.0, 1.0, 5.0 / 23.0, 5.0 / 23.0};
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (std::size_t i = 0; i < fractions.size(); ++i) {
            // Bars stand on the bottom edge: the first is 17 / 23 of 32, about 23.7 high, so its
            // top is at about 8.3.
            const double h = fractions[i] * 32.0;
            painter.setBrush(withOpacity(MirnPalette::inkMuted.in(this), i < 3 ? 0.32 : 0.18));
            painter.drawRoundedRect(QRectF(i * 14.0, 32.0 - h, 6.0, h), 1.5, 1.5);
        }
    }
};

// The chips come in one after the other, 60 ms apart: a springy fade and grow, or under reduce
// motion a short fade alone.
void offerChipEntrance(CalmChip* chip, int index)
{
    // With animations off the chip keeps the presence it was built with.
    if (!MirnMotion::animationsEnabled())
        return;
    const bool reduce = MirnMotion::reduceMotion();
    // The start value is set by hand because the delayed animation has not moved yet: the third
    // chip waits 0.12 s and would otherwise stand there fully drawn before fading in.
    chip->setPresence(0.0, reduce ? 1.0 : 0.92);
    // Owned by the chip, so a chip that offerClear() deletes in mid-entrance takes its animation
    // with it.
    auto* presence = new MotionValue(0.0, chip);
    QObject::connect(presence, &MotionValue::valueChanged, chip,
                     [chip, reduce](double value) { chip->setPresence(value, reduce ? 1.0 : 0.92); });
    const Animation animation = reduce ? Animation::timed(TimedCurve::Ease::easeOut, 0.18) : Animation::spring(0.26, 0.6);
    presence->animateTo(1.0, animation.delayed(index * 0.06));
}

// Empties the layout, which the holder must already have. takeAt() hands over the item, but the
// item does not own its widget, so both are deleted, the widget first because it is reached
// through the item.
void offerClear(QWidget* holder)
{
    QLayout* layout = holder->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

}  // namespace

OffTheClockHeadline::OffTheClockHeadline(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("offTheClockHeadline"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    icon_ = new NowGlyph(QString(), 24, MirnPalette::inkMuted, this);
    icon_->setObjectName(QStringLiteral("headlineIcon"));
    title_ = new InkLabel(QString(), MirnPalette::ink, MirnFont::serif(38, QFont::Light, true), this);
    title_->setObjectName(QStringLiteral("headlineTitle"));
    row->addStretch(1);
    row->addWidget(icon_);
    row->addWidget(title_);
    row->addStretch(1);
    column->addLayout(row);
    subtitle_ = new InkLabel(QString(), MirnPalette::inkSecondary, MirnFont::sans(17), this);
    subtitle_->setObjectName(QStringLiteral("headlineSubtitle"));
    column->addWidget(nowCentredRow(subtitle_, 560, this));
    quietLine_ = new NowTextButton(QString(), MirnPalette::inkMuted, MirnFont::sans(13), this);
    quietLine_->setObjectName(QStringLiteral("headlineQuietLine"));
    quietLine_->setMaximumTextWidth(560);
    column->addWidget(quietLine_, 0, Qt::AlignHCenter);
    connect(quietLine_, &QAbstractButton::clicked, this, &OffTheClockHeadline::quietLineClicked);
}

void OffTheClockHeadline::set(const QString& icon, const QString& title, const QString& subtitle, double iconOpacity,
                              const std::optional<QString>& quietLine)
{
    icon_->setName(icon);
    icon_->setGlyphOpacity(iconOpacity);
    title_->setText(title);
    subtitle_->setText(subtitle);
    quietLine_->setVisible(quietLine.has_value());
    // Cleared as well as hidden, so no earlier block title stays in it.
    quietLine_->setText(quietLine.value_or(QString()));
}

OffTheClockLoggedRow::OffTheClockLoggedRow(int topPadding, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("offTheClockLoggedRow"));
    auto* column = new QVBoxLayout(this);
    // The gap above the bars is a margin of this row, so it disappears together with the row.
    column->setContentsMargins(0, topPadding, 0, 0);
    column->setSpacing(12);
    column->addWidget(new OffTheClockBars(this), 0, Qt::AlignHCenter);
    summary_ = new InkLabel(QString(), MirnPalette::inkMuted, MirnFont::sans(13), this);
    summary_->setObjectName(QStringLiteral("loggedSummary"));
    column->addWidget(summary_, 0, Qt::AlignHCenter);
    // An explicit hide holds when the parent is shown, so the bars stay away until setLogged()
    // gets a session.
    hide();
}

void OffTheClockLoggedRow::setLogged(const TodayLoggedSessions& logged)
{
    summary_->setText(logged.summary());
    setVisible(!logged.sessions.empty());
}

OffTheClockOffer::OffTheClockOffer(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("offTheClockOffer"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    backlogEntry_ = new NowCapsuleButton(QStringLiteral("Choose from backlog"), NowCapsuleButton::Style::outlined, this);
    backlogEntry_->setObjectName(QStringLiteral("chooseFromBacklog"));
    backlogEntry_->setGlyph(QStringLiteral("tray"));
    column->addWidget(backlogEntry_, 0, Qt::AlignHCenter);
    backlogChoices_ = new QWidget(this);
    backlogChoices_->setObjectName(QStringLiteral("backlogChoices"));
    // The flow becomes the layout of its holder; set() and offerClear() reach it through layout().
    auto* backlogRow = new PracticeChipFlow(8, 8, Qt::AlignLeft, backlogChoices_);
    backlogRow->setContentsMargins(0, 4, 0, 8);
    column->addWidget(backlogChoices_, 0, Qt::AlignHCenter);
    practiceEntry_ = new NowCapsuleButton(QStringLiteral("Return to a practice"), NowCapsuleButton::Style::plain, this);
    practiceEntry_->setObjectName(QStringLiteral("returnToPractice"));
    practiceEntry_->setGlyph(QStringLiteral("leaf"));
    column->addWidget(practiceEntry_, 0, Qt::AlignHCenter);
    practiceChoices_ = new QWidget(this);
    practiceChoices_->setObjectName(QStringLiteral("practiceChoices"));
    auto* practiceRow = new PracticeChipFlow(8, 8, Qt::AlignLeft, practiceChoices_);
    practiceRow->setContentsMargins(0, 4, 0, 8);
    column->addWidget(practiceChoices_, 0, Qt::AlignHCenter);
    connect(backlogEntry_, &QAbstractButton::clicked, this, &OffTheClockOffer::backlogToggled);
    connect(practiceEntry_, &QAbstractButton::clicked, this, &OffTheClockOffer::practicesToggled);
}

void OffTheClockOffer::set(const Input& input)
{
    backlogEntry_->setVisible(input.showsBacklog);
    // Choices need their entry: a list left open is hidden along with it, while the caller's flag
    // stays as it is.
    const bool backlogOpen = input.showsBacklog && input.showBacklog;
    backlogChoices_->setVisible(backlogOpen);
    practiceEntry_->setVisible(!input.practices.empty());
    const bool practicesOpen = !input.practices.empty() && input.showPractices;
    practiceChoices_->setVisible(practicesOpen);

    // The first call counts as changed even if the input equals a default Input. Blocks compare by
    // pointer, habits by their own ==. The open flag takes part so that opening a list builds it
    // anew and plays the entrance.
    const bool sameBacklog = hasShown_ && shown_.backlog == input.backlog && shown_.showBacklog == input.showBacklog;
    const bool samePractices = hasShown_ && shown_.practices == input.practices && shown_.showPractices == input.showPractices;
    shown_ = input;
    hasShown_ = true;
    if (!sameBacklog) {
        offerClear(backlogChoices_);
        // An empty backlog can still be opened, so it gets a line of text; without practices the
        // entry itself is hidden and needs none.
        if (input.backlog.empty()) {
            backlogChoices_->layout()->addWidget(new InkLabel(QStringLiteral("No optional blocks are on today\u2019s plan."),
                                                              MirnPalette::inkMuted, MirnFont::sans(13), backlogChoices_));
        }
        // Of five blocks the first three get chips, which start at 0, 60 and 120 ms.
        for (std::size_t i = 0; i < input.backlog.size() && i < 3; ++i) {
            // The lambda below holds its own shared_ptr, which keeps the block alive for the
            // chip's click after the input is gone.
            const std::shared_ptr<ScheduledBlock> block = input.backlog[i];
            auto* chip = new BacklogChip(block->taskTitle.value_or(QStringLiteral("Task")), input.isPreview,
                                         [this, block] { Q_EMIT backlogBlockChosen(block); }, backlogChoices_);
            chip->setObjectName(QStringLiteral("backlogChip"));
            backlogChoices_->layout()->addWidget(chip);
            offerChipEntrance(chip, static_cast<int>(i));
        }
    }
    if (!samePractices) {
        offerClear(practiceChoices_);
        // arch and panels are dereferenced for each chip, so both must be set once there is a
        // practice to show.
        for (std::size_t i = 0; i < input.practices.size() && i < 3; ++i) {
            // A practice chip opens the practice's session sheet beside itself.
            auto* chip = new PracticeChip(*input.arch, *input.panels, input.arch->clock(), input.practices[i], input.isPreview,
                                          practiceChoices_);
            practiceChoices_->layout()->addWidget(chip);
            offerChipEntrance(chip, static_cast<int>(i));
        }
    }
}

}  // namespace mirn
