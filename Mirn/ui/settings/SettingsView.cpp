/*
 * Builds the Settings screen: a masthead over a scrolling page of sections whose rows open in
 * place, and the three-way appearance control. The constructor lays out the rows once and gives
 * each pane row a factory that leads to makePage, so the pages themselves are not built with the
 * screen. A row's toggle request goes to togglePane, which holds the open pane and tells the rows
 * to close or open. The appearance control works apart from this and writes its choice straight to
 * the defaults store.
 */
#include "ui/settings/SettingsView.h"

#include "model/FoundationModelStatus.h"
#include "ui/kit/KitChrome.h"
#include "ui/kit/Masthead.h"
#include "ui/settings/SettingsPages.h"
#include "ui/settings/SettingsRows.h"
#include "ui/tasks/ReminderListsPage.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mirn {

namespace {

// One appearance option: a small dot and its word; the dot is gold when chosen.
class AppearanceOption final : public QAbstractButton {
public:
    AppearanceOption(AppearanceMode mode, const QString& text, const QString& tooltip, QWidget* parent)
        : QAbstractButton(parent), mode_(mode)
    {
        setText(text);
        setToolTip(tooltip);
        setCheckable(true);
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("appearance-") + toRaw(mode));
        setFont(MirnFont::sans(12));
    }
    AppearanceMode mode() const { return mode_; }
    // Dot 6, gap 5, the word, and 2 spare: a word 40 wide gives 53. The painting below starts the
    // text at 11 for the same dot and gap, so change them together.
    QSize sizeHint() const override { return {6 + 5 + QFontMetrics(font()).horizontalAdvance(text()) + 2, 28}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // At the hinted height of 28 the dot spans 11 to 17. The left offset of 0.5 leaves room
        // for the outer half of the 1-wide outline, which would otherwise be cut at the widget's
        // edge.
        const QRectF dot(0.5, height() / 2.0 - 3, 6, 6);
        painter.setBrush(isChecked() ? MirnPalette::gold.in(this) : QColor(Qt::transparent));
        painter.setPen(isChecked() ? QPen(Qt::transparent) : QPen(MirnPalette::rule.in(this), 1));
        painter.drawEllipse(dot);
        painter.setPen((isChecked() ? MirnPalette::ink : MirnPalette::inkMuted).in(this));
        painter.setFont(font());
        painter.drawText(QRectF(11, 0, width() - 11, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    AppearanceMode mode_;
};

// The scrolling page, on the screen's paper in either scheme.
class SettingsPaper final : public QWidget {
protected:
    // The scroll area's viewport is set not to fill itself, so the page paints its own background.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), MirnPalette::paper.in(this)); }
};

}  // namespace

// ---- Appearance control

AppearanceModeControl::AppearanceModeControl(AppearanceMode mode, platform::DefaultsStore& defaults, QWidget* parent)
    : QWidget(parent), mode_(mode), defaults_(defaults)
{
    setObjectName(QStringLiteral("appearanceControl"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // The order must match the values of AppearanceMode, since option() uses the mode as an index
    // into the buttons made from this list.
    const std::tuple<AppearanceMode, const char*, const char*> options[] = {
        {AppearanceMode::system, "System", "Match your desktop's appearance"},
        {AppearanceMode::light, "Light", "Always light"},
        {AppearanceMode::dark, "Dark", "Always dark"},
    };
    for (const auto& [option, text, tooltip] : options) {
        auto* button = new AppearanceOption(option, QString::fromLatin1(text), QString::fromLatin1(tooltip), this);
        // Setting the check in code does not emit clicked, so building the control stores nothing.
        button->setChecked(option == mode_);
        // The mode is copied into the lambda because the loop variable is gone by the time of a
        // click.
        connect(button, &QAbstractButton::clicked, this, [this, option = option] { choose(option); });
        row->addWidget(button);
        options_.push_back(button);
    }
}

QAbstractButton* AppearanceModeControl::option(AppearanceMode mode) const
{
    // There is no bounds check: the mode must be one of those listed in the constructor.
    return options_[static_cast<std::size_t>(mode)];
}

void AppearanceModeControl::choose(AppearanceMode mode)
{
    mode_ = mode;
    // The buttons are checkable but not exclusive, so a click on the chosen one unchecks it first.
    // Setting each button again restores it: with Light chosen, clicking Light turns its dot off
    // and this loop turns it back on. The cast holds because the constructor puts only
    // AppearanceOption objects in the list.
    for (QAbstractButton* button : options_)
        button->setChecked(static_cast<AppearanceOption*>(button)->mode() == mode);
    applyAppearanceMode(mode, defaults_);
}

// ---- Root page

std::pair<QString, QString> SettingsView::intelligenceStatus(const FoundationModelStatus& status)
{
    // The reason is read only when the model is not active.
    if (status.isActive())
        return {QStringLiteral("Active"), QStringLiteral("Refining your tasks on-device, nothing leaves your computer.")};
    // With no default label, a compiler that warns about switches can point out a newly added
    // reason. An unknown reason leaves the switch for the general sentence at the end.
    switch (status.reason) {
    case FoundationModelUnavailableReason::deviceNotEligible:
        return {QStringLiteral("Unsupported"),
                QStringLiteral("This computer doesn't support on-device intelligence. Mirn's scheduling works fully without it.")};
    case FoundationModelUnavailableReason::appleIntelligenceNotEnabled:
        return {QStringLiteral("Off"), QStringLiteral("Turn on the on-device model to let Mirn refine tasks on-device. "
                                                      "Scheduling works fully without it.")};
    case FoundationModelUnavailableReason::modelNotReady:
        return {QStringLiteral("Preparing"), QStringLiteral("The on-device model is still downloading. This resolves on its own.")};
    case FoundationModelUnavailableReason::unknown:
        break;
    }
    return {QStringLiteral("Off"),
            QStringLiteral("On-device intelligence is unavailable right now. Scheduling works fully without it.")};
}

// The parameter is moved from here, so the body must read services_ instead.
SettingsView::SettingsView(SettingsServices services, QWidget* parent) : QWidget(parent), services_(std::move(services))
{
    setObjectName(QStringLiteral("settingsView"));
    // The paper covers the whole page: what lies beneath is not filled first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Settings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PageMasthead(QStringLiteral("Settings"), QStringLiteral("Tune how Mirn plans your days."), this));

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("settingsScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The page follows the viewport's width, so its content has to fit the width, as the
    // horizontal bar is off.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    KitChrome::styleScrollBars(scroll_);
    auto* page = new SettingsPaper;
    auto* sections = new QVBoxLayout(page);
    sections->setContentsMargins(34, 40, 34, 72);
    sections->setSpacing(30);

    // Makes a row for one pane and records it in rows_, which togglePane and the member function
    // of the same name search. A row left out of that list would never be told to open or close.
    const auto paneRow = [this](SettingsPane pane, const char* title, const char* subtitle, const char* icon, QWidget* parent) {
        auto* row = new SettingsExpandableRow(pane, QString::fromUtf8(title), QString::fromUtf8(subtitle), QString::fromLatin1(icon),
                                              std::nullopt, [this, pane](QWidget* holder) { return makePage(pane, holder); },
                                              parent);
        // The row only asks; togglePane decides, which keeps the rule of one open pane in a single
        // place.
        connect(row, &SettingsExpandableRow::toggleRequested, this, &SettingsView::togglePane);
        rows_.push_back(row);
        return row;
    };

    auto* scheduling = new SettingsSection(QStringLiteral("Scheduling"), 39, page);
    scheduling->addRow(paneRow(SettingsPane::dailyRhythm, "Daily Rhythm", "Wake time, bedtime, and when you focus best.", "sunrise",
                               scheduling));
    scheduling->addRow(paneRow(SettingsPane::availability, "Your Week", "The days and hours Mirn may plan into.",
                               "square.grid.3x3", scheduling));
    sections->addWidget(scheduling);

    auto* intelligence = new SettingsSection(QStringLiteral("Intelligence"), 39, page);
    // Read once while the screen is built; a later change of the model's status shows when the
    // screen is next made.
    const auto [value, sentence] = intelligenceStatus(FoundationModelStatus::current());
    intelligence->addRow(SettingsRows::status(QStringLiteral("On-device intelligence"), value, sentence, QStringLiteral("sparkles"),
                                              intelligence));
    sections->addWidget(intelligence);

    auto* general = new SettingsSection(QStringLiteral("General"), 39, page);
    // The starting mode comes from the same store that the control later writes to.
    appearance_ = new AppearanceModeControl(storedAppearanceMode(services_.defaults), services_.defaults);
    general->addRow(SettingsRows::control(QStringLiteral("Appearance"), QStringLiteral("Match your desktop, or pick Light or Dark."),
                                          QStringLiteral("circle.lefthalf.filled"), 2, appearance_, general));
    general->addRow(paneRow(SettingsPane::calendarSelection, "Calendar Selection",
                            "Choose calendars Mirn should treat as blocked time.", "calendar", general));
    general->addRow(paneRow(SettingsPane::notifications, "Notifications", "Planning, task start, and timer reminders.", "bell",
                            general));
    general->addRow(paneRow(SettingsPane::lists, "Lists",
                            "Pick which task lists the Tasks page shows, and which ones Mirn schedules.", "list.bullet",
                            general));
    general->addRow(paneRow(SettingsPane::privacy, "Permissions", "Calendar and notifications.", "lock", general));
    // Checked only during construction, so setting the callback through services() afterwards adds
    // no row.
    if (services_.restartTour) {
        auto* showMe = new QPushButton(QStringLiteral("Show me"));
        showMe->setObjectName(QStringLiteral("showTourAgain"));
        KitChrome::styleButton(showMe);
        connect(showMe, &QPushButton::clicked, this, [restart = services_.restartTour] { restart(); });
        general->addRow(SettingsRows::control(QStringLiteral("Show the tour again"),
                                              QStringLiteral("Five stops through the app, the way it ran the first time."),
                                              QStringLiteral("sparkles"), 2, showMe, general));
    }
    general->addRow(paneRow(SettingsPane::about, "About Mirn", "Version and privacy note.", "info.circle", general));
    sections->addWidget(general);
    // Takes up spare height, so the sections stay at the top when the window is taller than they
    // are.
    sections->addStretch(1);

    // Hands the page, made without a parent, to the scroll area, which then owns it. The layout
    // must be in place before this call, or Qt would not show the page.
    scroll_->setWidget(page);

    column->addWidget(scroll_, 1);
}

// Returns null when no row was made for the pane.
SettingsExpandableRow* SettingsView::paneRow(SettingsPane pane) const
{
    for (SettingsExpandableRow* row : rows_) {
        if (row->pane() == pane)
            return row;
    }
    return nullptr;
}

void SettingsView::togglePane(SettingsPane pane)
{
    // An empty optional equals no pane, so the first request opens. With About open, asking for
    // About clears the value, while asking for Permissions replaces it.
    expandedPane_ = expandedPane_ == pane ? std::nullopt : std::optional<SettingsPane>(pane);
    // Close first, so that only one page lives at a time.
    for (SettingsExpandableRow* row : rows_) {
        // With no pane left open, the first test is true for each row, so they are all told to
        // close.
        if (!expandedPane_ || row->pane() != *expandedPane_)
            row->setExpanded(false);
    }
    // The lookup result is used without a null check, so a pane needs its row from the
    // constructor. The seven panes that makePage handles each have one.
    if (expandedPane_)
        paneRow(*expandedPane_)->setExpanded(true);
}

// Builds a new page on each call, under the parent the row passes in. A new pane needs a case here
// as well as a row in the constructor; without the case the result is null.
QWidget* SettingsView::makePage(SettingsPane pane, QWidget* parent)
{
    switch (pane) {
    case SettingsPane::dailyRhythm:
        return new DailyRhythmSettingsView(services_, parent);
    case SettingsPane::availability:
        return new AvailabilityWeekSettingsView(services_, parent);
    case SettingsPane::calendarSelection:
        return new CalendarSelectionSettingsView(services_, parent);
    case SettingsPane::notifications:
        return new NotificationSettingsView(services_, parent);
    case SettingsPane::lists:
        return new ReminderListsPage(services_.arch, services_.preferences, ReminderListsPage::Chrome::settingsPanel, false, {},
                                     parent);
    case SettingsPane::privacy:
        return new PrivacySettingsView(services_, parent);
    case SettingsPane::about:
        return new AboutMirnSettingsView(services_, parent);
    }
    return nullptr;
}

void SettingsView::paintEvent(QPaintEvent*)
{
    // The opaque paint attribute set in the constructor means Qt does not clear the area first, so
    // this must cover the whole rectangle or stale pixels would remain.
    QPainter(this).fillRect(rect(), MirnPalette::paper.in(this));
}

}  // namespace mirn
