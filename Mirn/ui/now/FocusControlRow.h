#pragma once

#include <QAbstractButton>
#include <QWidget>

namespace mirn {

// A 48 by 48 round control: a drawn symbol in a hairline ring, or, for finish, a dark check on a
// gold disc. Only the circle takes clicks.
class NowCircleButton final : public QAbstractButton {
    Q_OBJECT
public:
    NowCircleButton(const QString& glyph, bool finish, QWidget* parent = nullptr);
    void setGlyph(const QString& glyph);
    const QString& glyph() const { return glyph_; }
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QString glyph_;
    bool finish_;
};

// Reset, pause or resume, finish: the controls under a running sitting or practice. It holds no
// state beyond what it is told; its owner decides what each click does.
class FocusControlRow final : public QWidget {
    Q_OBJECT
public:
    FocusControlRow(bool showsPause, QWidget* parent = nullptr);

    void setPaused(bool paused);
    // All three controls ignore clicks while disabled.
    void setControlsDisabled(bool disabled);

    NowCircleButton* resetButton() const { return reset_; }
    NowCircleButton* pauseButton() const { return pause_; }
    NowCircleButton* finishButton() const { return finish_; }

Q_SIGNALS:
    void resetClicked();
    void pauseToggleClicked();
    void finishClicked();

private:
    NowCircleButton* reset_ = nullptr;
    NowCircleButton* pause_ = nullptr;
    NowCircleButton* finish_ = nullptr;
};

}  // namespace mirn
