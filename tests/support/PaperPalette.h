#pragma once

#include "ui/kit/Tokens.h"

#include <QPalette>

namespace mirn::test {

// A palette in the kit's light or dark scheme: paper behind, ink on it (the views tell the scheme from it).
inline QPalette paperPalette(bool dark)
{
    QPalette palette;
    const QColor paper = MirnPalette::paper.resolve(dark);
    const QColor ink = MirnPalette::ink.resolve(dark);
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, paper);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, ink);
    return palette;
}

}  // namespace mirn::test
