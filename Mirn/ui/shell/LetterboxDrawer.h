#pragma once

#include "model/Letter.h"
#include "platform/Calendar.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace mirn {

class LetterboxStore;

// One letter in the drawer: a time label over the letter's line, shown as it stands.
class LetterEntryRow final : public QWidget {
    Q_OBJECT
public:
    LetterEntryRow(const Letter& letter, platform::Date now, const platform::Calendar& calendar, QWidget* parent = nullptr);

    const Letter& letter() const { return letter_; }
    QString timeLabelText() const;

    // "This morning", "This afternoon" or "This evening" on the same day (hours below 12, 12 to 16,
    // 17 on); "Yesterday" one day before; the weekday's name two to six days before; else the
    // abbreviated month and day (also for a date in the future).
    static QString timeLabel(platform::Date date, platform::Date now, const platform::Calendar& calendar);

private:
    Letter letter_;
    QWidget* time_ = nullptr;
};

// A thin rule between letters: 0.5 high, the muted ink at 16 %, inset 18 on both sides.
class LetterboxHairline final : public QWidget {
public:
    explicit LetterboxHairline(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {100, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The rows in display order, each followed by a hairline. The letter the guided tour speaks of (the
// no-room letter of the tour's task) goes first and publishes its frame as "tourLetter".
class LetterboxDrawerEntries final : public QWidget {
    Q_OBJECT
public:
    LetterboxDrawerEntries(const std::vector<Letter>& letters, std::optional<QString> tourTaskID, platform::Date now,
                           const platform::Calendar& calendar, QWidget* parent = nullptr);

    const std::vector<LetterEntryRow*>& rows() const { return rows_; }

    // The letters in the store's order, except that the tour task's no-room letter moves to the front.
    static std::vector<Letter> orderedForTour(const std::vector<Letter>& letters, const std::optional<QString>& tourTaskID);
    static constexpr const char* kTourAnchor = "tourLetter";

private:
    std::vector<LetterEntryRow*> rows_;
};

// The drawer's content for a list of letters: the title "Letterbox", a hairline, then the rows in a
// list at most 360 high that scrolls between the title and the footer "Letters keep for thirty
// days."; or, with no letters, a line saying that notes will land here.
class LetterboxDrawerView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kListMaxHeight = 360;

    LetterboxDrawerView(const std::vector<Letter>& letters, std::optional<QString> tourTaskID, platform::Date now,
                        const platform::Calendar& calendar, QWidget* parent = nullptr);

    LetterboxDrawerEntries* entries() const { return entries_; }
    QScrollArea* list() const { return list_; }
    QWidget* emptyText() const { return empty_; }
    QWidget* footer() const { return footer_; }

private:
    LetterboxDrawerEntries* entries_ = nullptr;
    QScrollArea* list_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* footer_ = nullptr;
};

// The drawer as the letterbox button puts it into its panel: follows the store, so a letter that
// arrives or goes while the drawer is open shows at once. It only reads.
class LetterboxDrawerContainer final : public QWidget {
    Q_OBJECT
public:
    // `now` and `calendar` give the moment and calendar of the time labels, asked at each rebuild.
    LetterboxDrawerContainer(LetterboxStore& store, std::function<platform::Date()> now,
                             std::function<platform::Calendar()> calendar, std::optional<QString> tourTaskID = std::nullopt,
                             QWidget* parent = nullptr);

    LetterboxDrawerView* view() const { return view_; }

private:
    void rebuild();

    LetterboxStore& store_;
    std::function<platform::Date()> now_;
    std::function<platform::Calendar()> calendar_;
    std::optional<QString> tourTaskID_;
    QVBoxLayout* layout_ = nullptr;
    LetterboxDrawerView* view_ = nullptr;
};

}  // namespace mirn
