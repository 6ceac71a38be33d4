/*
 * Lets the user set a time of day by 15-minute steps or by preset buttons, and shows it in a large
 * read-out. Both ways end in write(), which stores the time, refreshes the display and then tells
 * the owner through changed_; setTime() stores and refreshes without calling back. countsDown_ has
 * to be set before write(), because showTime() uses it for the direction in which the digits roll.
 * The highlighted preset is not remembered but worked out from time_ at each refresh.
 */
#include "ui/onboarding/TimeControl.h"

#include "ui/kit/Motion.h"
#include "ui/kit/RollingText.h"

#include "model/ClockText.h"
#include "model/UserPreferences.h"
#include "ui/kit/InkLabel.h"
#include "ui/onboarding/OnboardingComponents.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace mirn {

namespace {

// The read-out's box: the card paper with a hairline.
class ReadoutBox final : public QWidget {
public:
    // The fixed width keeps the minus and plus buttons in place however wide the time is.
    explicit ReadoutBox(QWidget* parent) : QWidget(parent) { setFixedWidth(210); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        OnboardingParts::paintRowFill(p, this, QRectF(rect()), 8, MirnPalette::onboardingCard.in(this, 0.88),
                                      MirnPalette::wash.in(this));
    }
};

}  // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid.
const std::vector<TimeControl::Preset>& TimeControl::wakePresets()
{
    static const std::vector<Preset> presets{{QStringLiteral("6:30"), 6, 30},
                                             {QStringLiteral("7:00"), 7, 0},
                                             {QStringLiteral("7:30"), 7, 30},
                                             {QStringLiteral("8:00"), 8, 0},
                                             {QStringLiteral("8:30"), 8, 30}};
    return presets;
}

// The labels carry no morning or evening mark; the hour beside each one settles it on a 24-hour
// clock. "10:00" is hour 22, and "12:00" is midnight, hour 0.
const std::vector<TimeControl::Preset>& TimeControl::bedPresets()
{
    static const std::vector<Preset> presets{{QStringLiteral("10:00"), 22, 0},
                                             {QStringLiteral("10:30"), 22, 30},
                                             {QStringLiteral("11:00"), 23, 0},
                                             {QStringLiteral("12:00"), 0, 0},
                                             {QStringLiteral("1:00"), 1, 0}};
    return presets;
}

TimeControl::TimeControl(platform::DateComponents time, const QString& caption, std::vector<Preset> presets,
                         std::function<void(const platform::DateComponents&)> changed, QWidget* parent)
    : QWidget(parent), time_(std::move(time)), presets_(std::move(presets)), changed_(std::move(changed))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    top->addStretch(1);
    minus_ = new TimeChoiceButton(TimeChoiceButton::Kind::nudge, QStringLiteral("-"), this);
    minus_->setObjectName(QStringLiteral("minus"));
    minus_->setAccessibleName(QStringLiteral("15 minutes earlier"));
    top->addWidget(minus_, 0, Qt::AlignVCenter);
    auto* box = new ReadoutBox(this);
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(0, 22, 0, 22);
    boxColumn->setSpacing(4);
    const QFont digits = MirnFont::sans(42, QFont::DemiBold);
    readout_ = new RollingText(QString(), MirnPalette::ink, digits, box);
    readout_->setObjectName(QStringLiteral("timeReadout"));
    // Digits of one width, so a time keeps its width as it steps.
    readout_->setTabularDigits(true);
    readout_->setAlignment(Qt::AlignCenter);
    boxColumn->addWidget(readout_);
    auto* captionLabel = new InkLabel(caption, MirnPalette::inkMuted, MirnFont::sans(12), box);
    captionLabel->setAlignment(Qt::AlignCenter);
    boxColumn->addWidget(captionLabel);
    top->addWidget(box);
    plus_ = new TimeChoiceButton(TimeChoiceButton::Kind::nudge, QStringLiteral("+"), this);
    plus_->setObjectName(QStringLiteral("plus"));
    plus_->setAccessibleName(QStringLiteral("15 minutes later"));
    top->addWidget(plus_, 0, Qt::AlignVCenter);
    top->addStretch(1);
    column->addLayout(top);

    auto* presetRow = new QHBoxLayout;
    presetRow->setSpacing(8);
    presetRow->addStretch(1);
    for (const Preset& preset : presets_) {
        auto* button = new TimeChoiceButton(TimeChoiceButton::Kind::preset, preset.label, this);
        button->setObjectName(QStringLiteral("preset-") + preset.label);
        // The preset is captured by value, so the handler does not depend on the loop's reference
        // or on presets_.
        connect(button, &QAbstractButton::clicked, this, [this, preset] { applyPreset(preset.hour, preset.minute); });
        presetRow->addWidget(button);
        // Buttons are added in the order of presets_, and showTime() pairs the two lists by index,
        // so they must keep the same length and order.
        presetButtons_.push_back(button);
    }
    presetRow->addStretch(1);
    column->addLayout(presetRow);

    connect(minus_, &QAbstractButton::clicked, this, [this] { nudge(-15); });
    connect(plus_, &QAbstractButton::clicked, this, [this] { nudge(15); });
    // Has to come after the read-out and the preset buttons exist, since it writes to both. It
    // does not call changed_, so building the control reports nothing.
    showTime();
}

// Hour and minute fall back separately. A time with neither counts as 7:30, which is 450 minutes;
// 22:30 is 1350.
int TimeControl::minutesOfDay(const platform::DateComponents& time)
{
    return time.hour.value_or(7) * 60 + time.minute.value_or(30);
}

// Leaves changed_ alone, so an owner can push a time in without getting it back as a user's
// change.
void TimeControl::setTime(const platform::DateComponents& time)
{
    time_ = time;
    showTime();
}

void TimeControl::nudge(int delta)
{
    const int target = nudged(minutesOfDay(time_), delta);
    // The direction follows the sign of the step, not a comparison of the two times.
    countsDown_ = delta < 0;
    // Splits minutes of the day back into a clock time: 465 becomes hour 7 and minute 45.
    write(target / 60, target % 60);
}

void TimeControl::applyPreset(int hour, int minute)
{
    // Compared before write() replaces time_. Going from 8:00 to the 6:30 preset compares 390 with
    // 480, so the digits roll down.
    countsDown_ = hour * 60 + minute < minutesOfDay(time_);
    write(hour, minute);
}

// The new time is stored and shown before the callback runs, so an owner that reads the control
// from inside it sees the new value.
void TimeControl::write(int hour, int minute)
{
    time_ = timeOfDay(hour, minute);
    showTime();
    if (changed_)
        changed_(time_);
}

QString TimeControl::readout() const
{
    return readout_->text();
}

// Looks a button up by its exact label and gives null when no preset has it.
TimeChoiceButton* TimeControl::presetButton(const QString& label) const
{
    for (TimeChoiceButton* button : presetButtons_) {
        if (button->text() == label)
            return button;
    }
    return nullptr;
}

// Gives an empty string when the time matches no preset, as 7:45 does with the wake presets.
QString TimeControl::selectedPreset() const
{
    for (TimeChoiceButton* button : presetButtons_) {
        if (button->isSelected())
            return button->text();
    }
    return {};
}

void TimeControl::showTime()
{
    // The digits roll with the design's spring, up or down as the time went; off screen they are set.
    if (readout_->isVisible())
        readout_->rollTo(clockText(time_), MirnMotion::spring(), countsDown_);
    else
        readout_->setText(clockText(time_));
    for (std::size_t i = 0; i < presets_.size(); ++i) {
        const Preset& preset = presets_[i];
        // Every button is set on each call, which also clears the previous highlight. With no hour
        // in time_ none is selected, and the check on hour comes first so that an empty optional
        // is not dereferenced.
        presetButtons_[i]->setSelected(time_.hour && *time_.hour == preset.hour && time_.minute.value_or(0) == preset.minute);
    }
}

}  // namespace mirn
