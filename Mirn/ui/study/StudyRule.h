#pragma once

#include "ui/kit/Tokens.h"

#include <QWidget>

namespace mirn {

// A hairline (or a short vertical rule) in one of the palette's tones, drawn in the scheme it is shown in.
class StudyRule final : public QWidget {
public:
    // A horizontal line `thickness` high across the whole width; with `length`, a vertical one that long.
    explicit StudyRule(Tone tone, int thickness = 1, int length = 0, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tone tone_;
};

// A page background in the paper tone of the scheme it is shown in.
class StudyPaper final : public QWidget {
public:
    explicit StudyPaper(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace mirn
