#pragma once

#include "model/CalendarSelection.h"
#include "ui/kit/Tokens.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;

namespace mirn {

// The inks of the settings texts and the settings accent.
struct SettingsInk {
    static constexpr Tone title = Tone::pair(0x1A1610, 0xF0EADD);
    static constexpr Tone secondary = Tone::pair(0x786E5F, 0x9A8F7D);
    static constexpr Tone sectionTitle = Tone::pair(0x3C3122, 0xE8E0D2);
    static constexpr Tone divider = Tone::pair(0xE7DFCD, 0x2A241C);
    static constexpr Tone accent = MirnPalette::accent;
};

// A small line drawing named like the symbols the rows ask for ("sunrise", "bell", "lock", ...), in
// the settings accent, centred in a 26-wide column.
class SettingsIcon final : public QWidget {
public:
    SettingsIcon(const QString& name, QWidget* parent = nullptr);
    const QString& name() const { return name_; }
    QSize sizeHint() const override { return {26, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
};

// Text in an ink that wraps, cut to at most `lines` lines (no limit when absent).
class SettingsText final : public QLabel {
    Q_OBJECT
public:
    SettingsText(const QString& text, Tone ink, const QFont& font, std::optional<int> lines = std::nullopt,
                 QWidget* parent = nullptr);
    void setInk(Tone ink);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyInk();
    Tone ink_;
    std::optional<int> lines_;
    bool applying_ = false;
};

// The settings switch: a pill with a knob, gold when on.
class SettingsSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {38, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

namespace SettingsRows {

// The icon column (when an icon is named), the title, and the subtitle under its line rule; absent
// or empty subtitles take no line.
QWidget* label(const std::optional<QString>& icon, const QString& title, const std::optional<QString>& subtitle,
               std::optional<int> subtitleLines, QWidget* parent);
// A row frame: content inset 13 above and below, at least `minHeight` tall.
QHBoxLayout* chrome(QWidget* row, int minHeight = 64);

// A whole-row button running `action`, with a chevron.
QAbstractButton* navigation(const QString& title, const QString& subtitle, const std::optional<QString>& icon,
                            std::function<void()> action, QWidget* parent);
// Title and subtitle with a switch; `changed` runs when the person flips it.
QWidget* toggle(const QString& title, const std::optional<QString>& subtitle, const std::optional<QString>& icon,
                std::optional<int> subtitleLines, bool isOn, std::function<void(bool)> changed, QWidget* parent,
                SettingsSwitch** switchOut = nullptr);
// Title and subtitle with any control at the trailing edge.
QWidget* control(const QString& title, const std::optional<QString>& subtitle, const std::optional<QString>& icon,
                 std::optional<int> subtitleLines, QWidget* control, QWidget* parent);
// Title with a gold value, and a subtitle of two lines at most; not interactive.
QWidget* status(const QString& title, const QString& value, const QString& subtitle, const std::optional<QString>& icon,
                QWidget* parent);
QWidget* value(const QString& title, const QString& value, QWidget* parent);
// A gold text button at the leading edge; only the text is clickable.
QWidget* inlineAction(const QString& title, std::function<void()> action, QWidget* parent);
// A calendar's colour dot, title, kind and switch.
QWidget* calendarSelection(const CalendarSelection& selection, std::function<void(bool)> changed, QWidget* parent);
QString kindLabel(CalendarKind kind);

}  // namespace SettingsRows

// A card on the notice fill: title, message, and a gold text button.
class PermissionNotice final : public QWidget {
    Q_OBJECT
public:
    PermissionNotice(const QString& title, const QString& message, const QString& buttonTitle, std::function<void()> action,
                     QWidget* parent = nullptr);
    QAbstractButton* button() const { return button_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QAbstractButton* button_ = nullptr;
};

}  // namespace mirn
