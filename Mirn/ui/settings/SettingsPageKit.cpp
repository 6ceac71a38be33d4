/*
 * Lays out settings rows with dividers between them, groups them into titled sections and page
 * blocks, and opens or shuts a pane's page under its header. Whenever a row is added, shown,
 * hidden or cleared, FlatRows works out its dividers again and reports its visible row count, from
 * which a section decides whether to show. An expandable row only asks for a toggle; its owner
 * answers with setExpanded, which builds a page in a clip or hands the old clip over to be shut.
 * Opening and closing pages have separate clips and heights, so one can shut while a new one
 * opens.
 */
#include "ui/settings/SettingsPageKit.h"

#include "ui/kit/Motion.h"
#include "ui/settings/SettingsRows.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

class SettingsDivider final : public QWidget {
public:
    SettingsDivider(int inset, QWidget* parent) : QWidget(parent), inset_(inset) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The line runs from the inset to the right edge: an inset of 39 in a width of 400 paints
        // 361 pixels starting at x 39.
        painter.fillRect(QRect(inset_, 0, width() - inset_, 1), SettingsInk::divider.in(this));
    }

private:
    int inset_;
};

// The expandable row's header: the whole rectangle is the hit area; nothing is drawn of its own.
class PaneHeader final : public QAbstractButton {
public:
    explicit PaneHeader(QWidget* parent) : QAbstractButton(parent) { setCursor(Qt::PointingHandCursor); }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

protected:
    // QAbstractButton leaves paintEvent pure virtual, so an empty body is needed for the class to
    // be created at all.
    void paintEvent(QPaintEvent*) override {}
};

// "chevron.right" while closed, "chevron.down" while open.
class PaneChevron final : public QWidget {
public:
    explicit PaneChevron(QWidget* parent) : QWidget(parent) { setFixedSize(14, 14); }
    void setOpen(bool open)
    {
        open_ = open;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(SettingsInk::accent.in(this), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The two shapes are the same three points with x and y swapped, so both sit equally
        // within the 14 by 14 box.
        if (open_)
            painter.drawPolyline(QPolygonF({QPointF(2.5, 5), QPointF(7, 9.5), QPointF(11.5, 5)}));
        else
            painter.drawPolyline(QPolygonF({QPointF(5, 2.5), QPointF(9.5, 7), QPointF(5, 11.5)}));
    }

private:
    bool open_ = false;
};

}  // namespace

// ---- Flat rows

FlatRows::FlatRows(int dividerInset, QWidget* parent) : QWidget(parent), dividerInset_(dividerInset)
{
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
}

// Each row is stored with its own divider at the same index, a pairing that refresh relies on. The
// event filter must be installed for later show() and hide() calls on the row to reach refresh.
void FlatRows::addRow(QWidget* row)
{
    row->setParent(this);
    auto* divider = new SettingsDivider(dividerInset_, this);
    column_->addWidget(row);
    column_->addWidget(divider);
    rows_.push_back(row);
    dividers_.push_back(divider);
    row->installEventFilter(this);
    refresh();
}

void FlatRows::clear()
{
    // A row's own control may be what asked for the change, so rows go once control returns.
    for (QWidget* widget : rows_) {
        // The filter comes off before hide(), which would otherwise send HideToParent through it
        // and run refresh for each row while the list is half cleared.
        widget->removeEventFilter(this);
        column_->removeWidget(widget);
        widget->hide();
        widget->deleteLater();
    }
    for (QWidget* divider : dividers_) {
        column_->removeWidget(divider);
        divider->hide();
        divider->deleteLater();
    }
    // Both lists are emptied before refresh, so it counts no rows, hides this widget and reports
    // 0.
    rows_.clear();
    dividers_.clear();
    refresh();
}

int FlatRows::visibleRowCount() const
{
    return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](QWidget* row) { return !row->isHidden(); }));
}

// Reads the positions the layout last gave, so they are current only once it has run. Three
// visible rows 48 high give 48 and 97: the first divider's own pixel pushes the second row down to
// 49.
std::vector<int> FlatRows::dividerLines() const
{
    std::vector<int> lines;
    for (QWidget* divider : dividers_) {
        if (!divider->isHidden())
            lines.push_back(divider->geometry().top());
    }
    return lines;
}

// refresh changes only the dividers and this widget, not the rows, so it does not set off this
// filter again. The event is passed on, and the row still handles it itself.
bool FlatRows::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        refresh();
    return QWidget::eventFilter(watched, event);
}

void FlatRows::paintEvent(QPaintEvent*) {}

void FlatRows::refresh()
{
    // A divider stands under a visible row only when a visible row follows it.
    int lastVisible = -1;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (!rows_[i]->isHidden())
            lastVisible = static_cast<int>(i);
    }
    // With rows shown, hidden, shown, shown, lastVisible is 3: dividers 0 and 2 appear, 1 stays
    // hidden with its row and 3 has nothing after it. isHidden() is asked rather than isVisible(),
    // because the latter is false for every row while the window itself is not showing.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        dividers_[i]->setVisible(!rows_[i]->isHidden() && static_cast<int>(i) < lastVisible);
    const int count = visibleRowCount();
    setVisible(count > 0);
    Q_EMIT visibleRowsChanged(count);
}

// ---- Section

SettingsSection::SettingsSection(const QString& title, int dividerInset, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("section-") + title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QFont font = MirnFont::serif(17, QFont::Light);
    auto* titleLabel = new SettingsText(title, SettingsInk::sectionTitle, font, std::nullopt, this);
    titleLabel->setContentsMargins(2, 0, 0, 0);
    column->addWidget(titleLabel);
    rows_ = new FlatRows(dividerInset, this);
    column->addWidget(rows_);
    // Hiding the rows alone would leave the title standing. A row shown later still reports
    // through the same signal, even while the section is hidden, and so brings the title back.
    connect(rows_, &FlatRows::visibleRowsChanged, this, [this](int count) { setVisible(count > 0); });
}

// ---- Detail scaffold

SettingsDetailScaffold::SettingsDetailScaffold(QWidget* parent) : QWidget(parent)
{
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 14);
    column_->setSpacing(22);
}

void SettingsDetailScaffold::addBlock(QWidget* block)
{
    block->setParent(this);
    column_->addWidget(block);
}

// Index 0 puts the block on top; a negative index appends it, as QBoxLayout does.
void SettingsDetailScaffold::insertBlock(int index, QWidget* block)
{
    block->setParent(this);
    column_->insertWidget(index, block);
}

// ---- Expandable row

SettingsExpandableRow::SettingsExpandableRow(SettingsPane pane, const QString& title, const std::optional<QString>& subtitle,
                                             const QString& icon, const std::optional<QString>& trailingStatus,
                                             std::function<QWidget*(QWidget* parent)> makePage, QWidget* parent)
    : QWidget(parent), pane_(pane), makePage_(std::move(makePage))
{
    setObjectName(QStringLiteral("pane-") + title);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);

    header_ = new PaneHeader(this);
    header_->setObjectName(QStringLiteral("paneHeader"));
    header_->setAccessibleName(title);
    header_->setAccessibleDescription(QStringLiteral("Collapsed"));
    header_->setToolTip(QString());
    QHBoxLayout* layout = SettingsRows::chrome(header_);
    layout->addWidget(SettingsRows::label(icon, title, subtitle, 2, header_), 1);
    layout->addSpacing(12);
    // An empty status counts as none, so no blank label takes up space before the chevron.
    if (trailingStatus && !trailingStatus->isEmpty()) {
        auto* status = new SettingsText(*trailingStatus, MirnPalette::goldInk, MirnFont::sans(13, QFont::Medium), 1, header_);
        status->setWordWrap(false);
        layout->addWidget(status, 0, Qt::AlignVCenter);
    }
    auto* chevron = new PaneChevron(header_);
    chevron_ = chevron;
    layout->addWidget(chevron, 0, Qt::AlignVCenter);
    column_->addWidget(header_);
    // The click changes nothing here; the chevron and the page move only when setExpanded is
    // called.
    connect(header_, &QAbstractButton::clicked, this, [this] { Q_EMIT toggleRequested(pane_); });
}

namespace {

// Every expandable row opens and shuts with the same spring.
Animation expansionSpring()
{
    return Animation::spring(0.28, 0.82);
}

}  // namespace

// Does nothing when already in the asked state, which is read from page_. The two height values
// and their connections are made on the first real change and kept for later ones; their slots
// check clip_ and closing_, as either may be null when a value arrives.
void SettingsExpandableRow::setExpanded(bool expanded)
{
    if (expanded == isExpanded())
        return;
    static_cast<PaneChevron*>(chevron_)->setOpen(expanded);
    header_->setAccessibleDescription(expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
    const bool reduced = MirnMotion::reduceMotion();
    if (!height_) {
        height_ = new MotionValue(0, this);
        connect(height_, &MotionValue::valueChanged, this, [this](double height) {
            if (clip_)
                clip_->setFixedHeight(std::max(0, static_cast<int>(std::lround(height))));
        });
        closingHeight_ = new MotionValue(0, this);
        connect(closingHeight_, &MotionValue::valueChanged, this, [this](double height) {
            if (closing_)
                closing_->setFixedHeight(std::max(0, static_cast<int>(std::lround(height))));
        });
        connect(closingHeight_, &MotionValue::finished, this, [this] {
            // Shut: the page goes with its view state; the next opening builds it afresh.
            delete closing_;
            closing_ = nullptr;
        });
    }
    if (!expanded) {
        // The page fades while its place springs shut.
        delete closing_;
        // The live clip becomes the closing one, and any page still shutting from before is
        // dropped, so at most one is leaving. Clearing page_ makes isExpanded() false at once,
        // before the animation ends.
        closing_ = clip_;
        clip_ = nullptr;
        page_->removeEventFilter(this);
        page_ = nullptr;
        // Closing starts from the height reached so far: a page shut at 120 on its way to 300
        // shrinks from 120. clip_ is already null here, so zeroing height_ cannot collapse the
        // leaving clip.
        closingHeight_->setValue(height_->value());
        height_->setValue(0);
        if (reduced) {
            delete closing_;
            closing_ = nullptr;
            return;
        }
        if (QWidget* leaving = closing_->findChild<QWidget*>(QStringLiteral("paneContent"), Qt::FindDirectChildrenOnly))
            fadeOut(leaving, 200);
        closingHeight_->animateTo(0, expansionSpring());
        return;
    }
    delete closing_;
    closing_ = nullptr;
    clip_ = new QWidget(this);
    clip_->setObjectName(QStringLiteral("paneClip"));
    clip_->setFixedHeight(0);
    auto* holder = new QWidget(clip_);
    holder->setObjectName(QStringLiteral("paneContent"));
    auto* indent = new QVBoxLayout(holder);
    indent->setContentsMargins(42, 0, 0, 0);
    indent->setSpacing(0);
    if (makePage_) {
        if (QWidget* content = makePage_(holder))
            indent->addWidget(content);
    }
    page_ = holder;
    holder->installEventFilter(this);
    column_->addWidget(clip_);
    fitPage();
    // The page's place springs open (the rows below move with it) while the page fades in.
    height_->setValue(0);
    if (reduced) {
        height_->setValue(naturalHeight());
        holder->show();
        return;
    }
    height_->animateTo(naturalHeight(), expansionSpring());
    holder->hide();
    fadeIn(holder, 280);
}

// Uses height-for-width when the page offers it, so wrapped text is measured at the row's present
// width, and the size hint otherwise. Without a page the height is 0.
int SettingsExpandableRow::naturalHeight() const
{
    if (!page_)
        return 0;
    const int width = std::max(1, this->width());
    const int forWidth = page_->hasHeightForWidth() ? page_->heightForWidth(width) : -1;
    return forWidth > 0 ? forWidth : page_->sizeHint().height();
}

void SettingsExpandableRow::fitPage()
{
    if (!page_ || !clip_)
        return;
    const int natural = naturalHeight();
    page_->setGeometry(0, 0, std::max(1, width()), natural);
    // At rest the place follows the page's own height as it changes.
    if (!height_->isAnimating() && std::abs(height_->value() - natural) > 0.5)
        height_->setValue(natural);
    else if (height_->isAnimating() && std::abs(height_->target() - natural) > 0.5)
        height_->animateTo(natural, expansionSpring());
}

double SettingsExpandableRow::pageHeight() const
{
    return height_ ? height_->value() : 0.0;
}

bool SettingsExpandableRow::isSpringing() const
{
    return (height_ && height_->isAnimating()) || (closingHeight_ && closingHeight_->isAnimating());
}

void SettingsExpandableRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitPage();
    if (closing_) {
        if (QWidget* leaving = closing_->findChild<QWidget*>(QStringLiteral("paneContent"), Qt::FindDirectChildrenOnly))
            leaving->resize(width(), leaving->height());
    }
}

bool SettingsExpandableRow::eventFilter(QObject* watched, QEvent* event)
{
    // Fitting waits for the event loop, so the page's layout handles the request before it is
    // measured. If the page has closed by then, fitPage returns early.
    if (watched == page_ && event->type() == QEvent::LayoutRequest)
        QTimer::singleShot(0, this, &SettingsExpandableRow::fitPage);
    return QWidget::eventFilter(watched, event);
}

}  // namespace mirn
