#pragma once

#include <QTextEdit>

namespace mirn {

// The ruler of the note editor, apart from any widget: where the rules go and how tall the editor is.
struct RuledNoteMetrics {
    qreal pitch = 40;       // distance between rules, and the height of every line
    qreal firstRuleY = 28;  // the first rule, from the top
    int minimumRules = 4;
    qreal fontSize = 15;

    int ruleCount(int lineCount) const { return std::max(minimumRules, lineCount); }
    qreal ruleY(int index) const { return firstRuleY + index * pitch; }
    // (n − 1) · pitch + firstRuleY + 0.5 for n rules: four lines at the tasks list's metrics are 148.5.
    qreal height(int lineCount) const { return (ruleCount(lineCount) - 1) * pitch + firstRuleY + 0.5; }
};

// A note typed on ruled paper: hairline rules at a fixed pitch, serif text resting on them, an italic
// placeholder on the first line while empty, a caret as tall as the font. It never scrolls: it grows
// one pitch for each line beyond its minimum. Pasted text loses its fonts and colours; Tab and
// Shift-Tab move the focus on; Escape leaves the editor and keeps the text.
class RuledNoteEditor final : public QTextEdit {
    Q_OBJECT
public:
    explicit RuledNoteEditor(RuledNoteMetrics metrics = {}, QWidget* parent = nullptr);

    QString note() const { return toPlainText(); }
    // Shows the owner's text; nothing happens (caret and undo stay) when it is already shown.
    void setNote(const QString& note);
    void setPlaceholder(const QString& placeholder);
    const QString& placeholder() const { return placeholder_; }
    void setMetrics(const RuledNoteMetrics& metrics);
    const RuledNoteMetrics& metrics() const { return metrics_; }

    // Lines the text takes at the current width (at least 1), and the height for a width.
    int lineCount() const;
    qreal heightForWidthF(int width) const;
    QFont editorFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    // The person changed the note.
    void noteEdited(const QString& note);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void restyle();
    void onTextChanged();
    void fitHeight();

    RuledNoteMetrics metrics_;
    QString placeholder_;
    QString lastNote_;
    bool restyling_ = false;
    int laidOutWidth_ = -1;
};

}  // namespace mirn
