/*
 * Keeps one process-wide open flag, stored before its signal goes out, and signals only real
 * changes.
 */
#include "forest/ForestPresenter.h"

namespace mirn {

ForestPresenter& ForestPresenter::shared()
{
    static ForestPresenter* presenter = new ForestPresenter;
    return *presenter;
}

void ForestPresenter::setOpen(bool open)
{
    if (m_isOpen == open)
        return;
    m_isOpen = open;
    emit isOpenChanged(open);
}

} // namespace mirn
