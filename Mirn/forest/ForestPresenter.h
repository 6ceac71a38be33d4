#pragma once

#include <QObject>

namespace mirn {

// Whether the full forest map is shown. The vignette only ever opens it; the map closes it; the main
// window and the tour overlay follow isOpen.
class ForestPresenter : public QObject {
    Q_OBJECT
public:
    static ForestPresenter& shared();

    bool isOpen() const { return m_isOpen; }
    void setOpen(bool open);

signals:
    void isOpenChanged(bool open);

private:
    ForestPresenter() = default;
    bool m_isOpen = false;
};

} // namespace mirn
