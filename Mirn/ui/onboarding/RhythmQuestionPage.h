#pragma once

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

class QVBoxLayout;

namespace mirn {

class MotionValue;

// One quiz question: "n of 5", the question, and its answers, one chosen (marked by a gold dot). A
// click or the arrow keys choose; only Return (or the flow's Continue) moves on. The page takes the
// keyboard focus when shown.
class RhythmQuestionPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kQuestionCount = 5;

    RhythmQuestionPage(int number, const QString& title, QStringList answers, int chosen,
                       std::function<void(int)> choose, std::function<void()> continueOn, QWidget* parent = nullptr);

    int chosen() const { return chosen_; }
    void choose(int index);
    // Up or down one answer, stopping at the first and the last.
    void moveSelection(int delta);
    QAbstractButton* answerButton(int index) const;
    QString counterText() const;
    // Where the chosen answer's gold dot stands now (its top, in the page; -1 with no answer), and
    // where it rests on an answer.
    double dotY() const;
    double restingDotY(int index) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeDot();

    int number_;
    QStringList answers_;
    int chosen_;
    std::function<void(int)> choose_;
    std::function<void()> continueOn_;
    std::vector<QAbstractButton*> buttons_;
    QWidget* dot_ = nullptr;
    MotionValue* dotY_ = nullptr;
};

}  // namespace mirn
