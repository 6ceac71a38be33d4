#pragma once

#include "ui/kit/Tokens.h"

#include <QWidget>

#include <optional>

class QLineEdit;
class QStackedLayout;

namespace mirn {

class DurationLabel;

// The state of the duration field, apart from any widget: which face shows, the editor's text, and
// what typing writes. Every readable keystroke writes at once; unreadable text changes nothing.
class DurationEditState {
public:
    bool isEditing() const { return editing_; }
    const QString& text() const { return text_; }

    // Opens the editor with the formatted duration; returns false (and changes nothing) when an
    // edit is already open.
    bool beginEditing(int minutes);
    void setText(const QString& text) { text_ = text; }
    // The value to write into the minutes, when the text reads as one that differs from them.
    std::optional<int> commit(int minutes) const;
    // Closes the editor; returns false when none was open (so a Return followed by the focus loss
    // finishes once).
    bool finishEditing();

private:
    bool editing_ = false;
    QString text_;
};

// Where the caret goes when the editor opens: just after the last digit, else at the end.
int caretAfterLastDigit(const QString& text);

// A duration in minutes shown as short text ("45 min", "2h", "1h 30m") that turns into a text field
// on a click (or when the owner changes the start-editing signal), reads what is typed and writes
// each readable value at once. Return or the loss of focus ends the edit.
class DurationField final : public QWidget {
    Q_OBJECT
public:
    explicit DurationField(int minutes = 30, QWidget* parent = nullptr);

    int minutes() const { return minutes_; }
    // Sets the minutes from the owner (no commit signal).
    void setMinutes(int minutes);
    void setTextFont(const QFont& font);
    void setTone(Tone tone);
    void setUnderlined(bool underlined);
    void setMinHitHeight(int height);
    // Digits of equal width (the task rows use this).
    void setTabularDigits(bool tabular);
    // Any change of the number opens the editor, unless one is open already.
    void setStartEditingSignal(int signal);

    bool isEditing() const { return state_.isEditing(); }
    QLineEdit* editor() const { return editor_; }
    QWidget* label() const;
    QString displayText() const;

    // Opens the editor (as a click does).
    void beginEditing();
    // Ends the edit (as Return or the loss of focus does).
    void finishEditing();

Q_SIGNALS:
    void minutesChanged(int minutes);
    // After each write of a new value typed by the person.
    void committed();
    // Once when an edit ends.
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void commitText();
    void applyEditorColour();
    void showFace();

    DurationEditState state_;
    int minutes_;
    int startEditingSignal_ = 0;
    Tone tone_ = MirnPalette::ink;
    DurationLabel* label_ = nullptr;
    QLineEdit* editor_ = nullptr;
    QStackedLayout* faces_ = nullptr;
};

}  // namespace mirn
