#pragma once

#include "ui/kit/Tokens.h"

#include <QPainter>
#include <QRectF>

namespace mirn {

// The paper of the ritual's slip and card.
struct RitualPaper {
    static constexpr Tone slipPaper = Tone::pair(0xFDFBF6, 0x221D16);
    static constexpr Tone floatPaper = Tone::pair(0xFFFDF8, 0x211C15);
    static constexpr Tone slipEdge = Tone::pair(0xCFC3AA, 0x3A3228);
    static constexpr Tone ear = Tone::pair(0xF1E9D8, 0x26201A);
    static constexpr Tone capsuleFill = Tone::pair(0xF1EBE1, 0x1E1A14);
    // Shadows: a warm brown in the light scheme, black in the dark.
    static constexpr Tone slipShadow = Tone::translucent(0x3A2C1A, 46, 0x000000, 115);
    static constexpr Tone slipContactShadow = Tone::translucent(0x3A2C1A, 36, 0x000000, 128);

    struct Shape {
        double fold = 12;
        double radius = 7;
        double topRightRadius = 0;
        double shadowRadius = 8;
        double shadowOffset = 3;
    };
    static Shape closedShape() { return {12, 7, 0, 8, 3}; }
    static Shape openShape() { return {0, 10, 10, 30, 14}; }
    // The shape a fraction `t` of the way from closed (0) to open (1).
    static Shape between(double t)
    {
        const Shape a = closedShape();
        const Shape b = openShape();
        const auto mix = [t](double x, double y) { return x + (y - x) * t; };
        return {mix(a.fold, b.fold), mix(a.radius, b.radius), mix(a.topRightRadius, b.topRightRadius),
                mix(a.shadowRadius, b.shadowRadius), mix(a.shadowOffset, b.shadowOffset)};
    }

    // The paper's edge in `rect`: the week's dog-ear slip with the shape's fold and corners.
    static QPainterPath outline(const QRectF& rect, const Shape& shape);
    // Paper, shadows, edge and (at `earOpacity`) the folded ear, in `rect`.
    static void paint(QPainter& painter, const QRectF& rect, const Shape& shape, bool dark, const Tone& paper,
                      const Tone& edge, double earOpacity);
};

}  // namespace mirn
