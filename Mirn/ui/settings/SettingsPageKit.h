#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace mirn {

class MotionValue;

class SettingsText;

// The panes of the Settings root page; at most one is open.
enum class SettingsPane { dailyRhythm, availability, calendarSelection, notifications, lists, privacy, about };

// Rows one under another with a divider between each two visible rows, none above the first and none
// under the last; the divider starts `dividerInset` in. Rows shown or hidden later take their
// dividers with them. Draws nothing at all without a visible row.
class FlatRows : public QWidget {
    Q_OBJECT
public:
    explicit FlatRows(int dividerInset, QWidget* parent = nullptr);
    void addRow(QWidget* row);
    // Removes and deletes every row.
    void clear();
    int visibleRowCount() const;
    int dividerInset() const { return dividerInset_; }
    // The y of each divider, top to bottom.
    std::vector<int> dividerLines() const;

Q_SIGNALS:
    void visibleRowsChanged(int count);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    int dividerInset_;
    QVBoxLayout* column_;
    std::vector<QWidget*> rows_;
    std::vector<QWidget*> dividers_;
};

// A serif title over flat rows; the whole section, title included, vanishes while no row is visible.
class SettingsSection final : public QWidget {
    Q_OBJECT
public:
    SettingsSection(const QString& title, int dividerInset, QWidget* parent = nullptr);
    FlatRows* rows() const { return rows_; }
    void addRow(QWidget* row) { rows_->addRow(row); }

private:
    FlatRows* rows_;
};

// The frame of a pane's page: blocks 22 apart, 14 below.
class SettingsDetailScaffold final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsDetailScaffold(QWidget* parent = nullptr);
    void addBlock(QWidget* block);
    void insertBlock(int index, QWidget* block);

private:
    QVBoxLayout* column_;
};

// A pane's row: icon, title and subtitle with a chevron; a click anywhere in it opens or closes the
// pane. While open, the pane's page (made afresh each time it opens) stands under it, level with the
// title.
class SettingsExpandableRow final : public QWidget {
    Q_OBJECT
public:
    SettingsExpandableRow(SettingsPane pane, const QString& title, const std::optional<QString>& subtitle, const QString& icon,
                          const std::optional<QString>& trailingStatus, std::function<QWidget*(QWidget* parent)> makePage,
                          QWidget* parent = nullptr);

    SettingsPane pane() const { return pane_; }
    bool isExpanded() const { return page_ != nullptr; }
    QWidget* page() const { return page_; }
    QAbstractButton* header() const { return header_; }
    // Shows or removes the page; called by the root page, which holds the one open pane. The row's
    // height springs open and shut while the page fades in or out.
    void setExpanded(bool expanded);
    // The height the page's place has now below the header (0 closed), while it springs or at rest.
    double pageHeight() const;
    bool isSpringing() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // The header was clicked.
    void toggleRequested(SettingsPane pane);

private:
    SettingsPane pane_;
    std::function<QWidget*(QWidget* parent)> makePage_;
    QAbstractButton* header_ = nullptr;
    QWidget* chevron_ = nullptr;
    QWidget* page_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    // The page sits in a clip whose height springs; a closing page keeps its clip until it has shut.
    QWidget* clip_ = nullptr;
    QWidget* closing_ = nullptr;
    MotionValue* height_ = nullptr;
    MotionValue* closingHeight_ = nullptr;
    int naturalHeight() const;
    void fitPage();
};

}  // namespace mirn
