/*
 * Shows the card for a day whose must-do tasks are done and exports the same list as an image. The
 * constructor builds the fixed frame once, while sync() fills in what depends on the day: the row
 * of checks, one row per finished must-do block, and whether the image buttons show. Until sync()
 * has run there are no checks and no rows. Saving and copying both go through winCardImage(),
 * which builds a new card from the current blocks each time, so the image does not depend on the
 * rows on screen. The choice to go on or stop is passed to NowView.
 */
#include "ui/now/CoreWinsFace.h"

#include "model/ScheduledBlock.h"
#include "platform/TestHost.h"
#include "scheduling/UnifiedTask.h"
#include "state/MirnArch.h"
#include "ui/kit/InkLabel.h"
#include "ui/kit/Tokens.h"
#include "ui/now/NowButtons.h"
#include "ui/now/NowGlyph.h"
#include "ui/now/NowView.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QStandardPaths>

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace mirn {

namespace {

// The card's background. It is a plain widget that the constructor gives a column layout, so it
// only paints and leaves its size to its contents.
class CoreWinsCardSurface final : public QWidget {
public:
    explicit CoreWinsCardSurface(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(MirnPalette::wash.in(this), 1));
        painter.setBrush(MirnPalette::card.in(this));
        // A 1 px pen is centred on its path, so the half-pixel inset keeps the whole edge inside
        // the widget and sharp.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

// The coloured bar before a win.
class CoreWinsBar final : public QWidget {
public:
    // The colour arrives already resolved, so unlike a tone it does not follow a later change of
    // scheme; the next sync() builds new bars.
    CoreWinsBar(QColor colour, QWidget* parent) : QWidget(parent), colour_(colour) { setFixedSize(3, 16); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour_);
        painter.drawRoundedRect(QRectF(rect()), 2, 2);
    }

private:
    QColor colour_;
};

// A one-pixel line in faint gold, resolved at each paint so that it follows the scheme.
class CoreWinsRule final : public QWidget {
public:
    explicit CoreWinsRule(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), withOpacity(MirnPalette::gold.in(this), 0.15));
    }
};

// The quiet capsule of the image actions: a wash inside a faint gold edge.
class CoreWinsImageButton final : public QAbstractButton {
public:
    CoreWinsImageButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
    {
        setText(text);
        setAccessibleName(text);
        setFont(MirnFont::sans(13, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // Leaves 16 px at each side and 8 px above and below: a label 80 wide and 16 high gives
        // 112 by 32.
        return {metrics.horizontalAdvance(text()) + 32, metrics.height() + 16};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(MirnPalette::wash.in(this));
        painter.setPen(QPen(MirnPalette::gold.in(this, 0.3), 1.0));
        // A radius of half the height makes the ends full half circles at whatever height the
        // layout gives.
        painter.drawRoundedRect(box, box.height() / 2.0, box.height() / 2.0);
        painter.setPen(MirnPalette::inkSecondary.in(this));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

}  // namespace

CoreWinsFace::CoreWinsFace(NowView& now, QWidget* parent) : NowFace(now, parent)
{
    setObjectName(QStringLiteral("coreWinsFace"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(36, 0, 36, 0);
    outer->setSpacing(0);
    outer->addSpacing(40);
    card_ = new CoreWinsCardSurface(this);
    card_->setMaximumWidth(560);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    checkRow_ = new QWidget(card_);
    auto* checks = new QHBoxLayout(checkRow_);
    checks->setContentsMargins(0, 0, 0, 0);
    checks->setSpacing(6);
    // This stretch keeps the checks to the left and must stay the last item: sync() inserts in
    // front of it and removes items until only it is left.
    checks->addStretch(1);
    column->addWidget(checkRow_);
    column->addSpacing(14);
    auto* headline = new InkLabel(QStringLiteral("You did what you came to do today."), MirnPalette::ink,
                                  MirnFont::serif(28, QFont::Light, true), card_);
    headline->setWordWrap(true);
    column->addWidget(headline);
    column->addSpacing(14);
    // Created without a parent; addLayout() below hands it to the card's column. sync() empties
    // and refills it.
    wins_ = new QVBoxLayout;
    wins_->setSpacing(6);
    column->addLayout(wins_);
    column->addSpacing(20);
    column->addWidget(new CoreWinsRule(card_));
    column->addSpacing(16);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    keepGoing_ = new NowCapsuleButton(QStringLiteral("Keep going"), NowCapsuleButton::Style::tinted, card_);
    keepGoing_->setObjectName(QStringLiteral("coreWinsKeepGoing"));
    callItADay_ = new NowCapsuleButton(QStringLiteral("Call it a day"), NowCapsuleButton::Style::filled, card_);
    callItADay_->setObjectName(QStringLiteral("callItADay"));
    // No share sheet here: the day's image is saved to a file or copied to the clipboard.
    saveImage_ = new CoreWinsImageButton(QStringLiteral("Save image\u2026"), card_);
    saveImage_->setObjectName(QStringLiteral("winCardSave"));
    copyImage_ = new CoreWinsImageButton(QStringLiteral("Copy image"), card_);
    copyImage_->setObjectName(QStringLiteral("winCardCopy"));
    actions->addWidget(keepGoing_);
    actions->addWidget(callItADay_);
    actions->addWidget(saveImage_);
    actions->addWidget(copyImage_);
    connect(saveImage_, &QAbstractButton::clicked, this, [this] { offerSave(); });
    connect(copyImage_, &QAbstractButton::clicked, this, [this] {
        // Rendered at the click, not kept from the last sync(). A null image leaves the clipboard
        // as it was.
        const QImage image = winCardImage();
        if (!image.isNull())
            QGuiApplication::clipboard()->setImage(image);
    });
    actions->addStretch(1);
    column->addLayout(actions);
    connect(keepGoing_, &QAbstractButton::clicked, this, [this] { now_.keepGoingAfterCoreWins(); });
    connect(callItADay_, &QAbstractButton::clicked, this, [this] { now_.callItADay(); });
    outer->addWidget(card_, 0, Qt::AlignHCenter);
    outer->addStretch(1);
}

WinCardView CoreWinsFace::winCard() const
{
    MirnArch& arch = now_.arch();
    WinCardView card{now_.day().now(), {}, {}};
    for (const NowView::BlockRef& block : now_.blocks()) {
        // The same test as in sync(); change both together, or the image and the list on screen
        // will differ.
        if (!block->isCompleted || !arch.mustDoTaskIDs().contains(block->taskID()))
            continue;
        card.completedTitles.push_back(now_.day().blockTitle(*block, QStringLiteral("Task")));
        const UnifiedTask* task = findTask(arch.unifiedTasks(), block->taskID());
        // A block whose task cannot be found still gets a colour, the light side of the gold
        // whatever the window's scheme. Titles and colours are appended in pairs, so the two lists
        // stay equally long and share their indexes.
        card.listColors.push_back(task ? arch.listColor(*task->reminder()) : MirnPalette::gold.resolve(false));
    }
    return card;
}

QImage CoreWinsFace::winCardImage() const
{
    return winCard().render(now_.day().calendar(), 2.0);
}

void CoreWinsFace::offerSave()
{
    auto* dialog = new QFileDialog(this, QStringLiteral("Today, done."));
    dialog->setObjectName(QStringLiteral("winCardSaveDialog"));
    // The dialog's parent is this face, which outlives it, so without this each save would leave a
    // closed dialog behind.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Under the test host Qt's own dialog is used, so that it exists as ordinary widgets instead
    // of a system window.
    dialog->setOption(QFileDialog::DontUseNativeDialog, platform::isTestHost());
    dialog->setNameFilter(QStringLiteral("PNG image (*.png)"));
    // Added when the typed name has no extension: "today" is saved as "today.png".
    dialog->setDefaultSuffix(QStringLiteral("png"));
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    dialog->selectFile(QStringLiteral("Today, done.png"));
    // The image is drawn when the place is chosen, so it carries the moment it was saved.
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        if (!saveWinCardImage(winCardImage(), path))
            qWarning("Could not save the day's image to %s", qPrintable(path));
    });
    // Returns at once, so the saving has to happen in the fileSelected handler; cancelling the
    // dialog writes nothing.
    dialog->open();
}

void CoreWinsFace::sync()
{
    MirnArch& arch = now_.arch();
    // At least one check is shown even with no must-do tasks. It counts tasks, while the list
    // below counts blocks: one task with two finished blocks gives one check and two rows.
    const int wanted = std::max<int>(1, static_cast<int>(arch.mustDoTaskIDs().size()));
    auto* checks = static_cast<QHBoxLayout*>(checkRow_->layout());
    // checks_ starts at 0 and wanted is at least 1, so the first call builds the row; later calls
    // rebuild it only when the number changes.
    if (wanted != checks_) {
        while (checks->count() > 1) {
            QLayoutItem* item = checks->takeAt(0);
            // Deleting a layout item does not delete its widget, so the widget goes first.
            delete item->widget();
            delete item;
        }
        for (int i = 0; i < wanted; ++i)
            checks->insertWidget(0, new NowGlyph(QStringLiteral("checkmark.circle.fill"), 18, MirnPalette::gold, checkRow_));
        checks_ = wanted;
    }
    // Each row is a nested layout, but its widgets are children of the card. Deleting the layout
    // alone would leave them on the card, so they are deleted one by one before it.
    while (QLayoutItem* item = wins_->takeAt(0)) {
        if (QLayout* row = item->layout()) {
            while (QLayoutItem* inner = row->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        // Null for a row, since its item is the layout itself, and deleting null does nothing. The
        // next line then deletes the row's layout.
        delete item->widget();
        delete item;
    }
    listed_ = 0;
    for (const NowView::BlockRef& block : now_.blocks()) {
        if (!block->isCompleted || !arch.mustDoTaskIDs().contains(block->taskID()))
            continue;
        // The fallback when the task is not found. Unlike the image, it follows this widget's
        // scheme.
        QColor colour = MirnPalette::gold.in(this);
        if (const UnifiedTask* task = findTask(arch.unifiedTasks(), block->taskID()))
            colour = arch.listColor(*task->reminder());
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new CoreWinsBar(colour, card_));
        auto* title = new InkLabel(now_.day().blockTitle(*block, QStringLiteral("Task")), MirnPalette::inkSecondary,
                                   MirnFont::sans(13), card_);
        title->setObjectName(QStringLiteral("coreWin"));
        // The stretch gives the title all spare width, which pushes the check to the right edge.
        row->addWidget(title, 1);
        row->addWidget(new NowGlyph(QStringLiteral("checkmark"), 11, MirnPalette::gold, card_));
        wins_->addLayout(row);
        ++listed_;
    }
    // The image's two actions are offered only when the card renders to an image at all.
    const bool hasImage = !winCardImage().isNull();
    // The buttons are hidden again if a later sync() gets a null image, so this runs on every
    // call.
    saveImage_->setVisible(hasImage);
    copyImage_->setVisible(hasImage);
}

}  // namespace mirn
