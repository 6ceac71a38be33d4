#pragma once

#include "platform/Calendar.h"

#include <QWidget>
#include <functional>
#include <vector>

class QLabel;

namespace mirn {

class RollingText;
class TimeChoiceButton;

// A time of day edited with a large read-out, minus and plus a quarter of an hour (wrapping round
// midnight), and a row of preset times. The time lives with the caller: every change goes to
// `changed`, and the caller hands the new time back through `setTime`.
class TimeControl final : public QWidget {
    Q_OBJECT
public:
    struct Preset {
        QString label;
        int hour;
        int minute;
    };
    static const std::vector<Preset>& wakePresets();
    static const std::vector<Preset>& bedPresets();

    TimeControl(platform::DateComponents time, const QString& caption, std::vector<Preset> presets,
                std::function<void(const platform::DateComponents&)> changed, QWidget* parent = nullptr);

    void setTime(const platform::DateComponents& time);
    // Hour × 60 + minute, 7 and 30 standing in for a missing hour or minute.
    static int minutesOfDay(const platform::DateComponents& time);
    // The minute of the day `delta` minutes on, round midnight either way.
    static int nudged(int minutes, int delta) { return ((minutes + delta) % 1440 + 1440) % 1440; }

    void nudge(int delta);
    void applyPreset(int hour, int minute);
    // The direction the digits rolled at the last change.
    bool countsDown() const { return countsDown_; }
    QString readout() const;
    RollingText* readoutView() const { return readout_; }
    TimeChoiceButton* minusButton() const { return minus_; }
    TimeChoiceButton* plusButton() const { return plus_; }
    TimeChoiceButton* presetButton(const QString& label) const;
    // The label of the highlighted preset; empty when none is.
    QString selectedPreset() const;

private:
    void write(int hour, int minute);
    void showTime();

    platform::DateComponents time_;
    std::vector<Preset> presets_;
    std::function<void(const platform::DateComponents&)> changed_;
    bool countsDown_ = false;
    RollingText* readout_ = nullptr;
    TimeChoiceButton* minus_ = nullptr;
    TimeChoiceButton* plus_ = nullptr;
    std::vector<TimeChoiceButton*> presetButtons_;
};

}  // namespace mirn
