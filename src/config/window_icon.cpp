#include "config/app_config.h"
#include <algorithm>
#include <cmath>

namespace fenk {

namespace {

// Coverage of a pixel by a shape given as a signed distance (negative inside), with a one-pixel soft edge.
double coverage(double distance) { return std::clamp(0.5 - distance, 0.0, 1.0); }

double rounded_square_distance(double x, double y, double half, double radius)
{
    double const qx = std::abs(x) - (half - radius);
    double const qy = std::abs(y) - (half - radius);
    double const outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

WindowIcon draw_default_window_icon()
{
    WindowIcon icon {};
    for (int row = 0; row < WindowIcon::height; ++row) {
        for (int column = 0; column < WindowIcon::width; ++column) {
            // Pixel centres relative to the middle of the image, so the drawing is symmetric left to right.
            double const x = column + 0.5 - WindowIcon::width / 2.0;
            double const y = row + 0.5 - WindowIcon::height / 2.0;
            double const square = coverage(rounded_square_distance(x, y, 7.0, 3.0));
            // The emblem: a diamond over a short bar, both centred.
            double const diamond = coverage(std::abs(x) + std::abs(y + 1.0) - 3.5);
            double const bar = coverage(rounded_square_distance(x * 0.6, (y - 3.5) * 2.0, 1.5, 0.5));
            double const emblem = std::max(diamond, bar) * square;
            auto* pixel = &icon.rgba[(row * WindowIcon::width + column) * 4];
            auto const mix = [&](double white, double blue) {
                return std::uint8_t(std::lround(white * (1 - emblem) + blue * emblem));
            };
            pixel[0] = mix(255, 37);
            pixel[1] = mix(255, 99);
            pixel[2] = mix(255, 235);
            pixel[3] = std::uint8_t(std::lround(255 * square));
        }
    }
    return icon;
}

}

WindowIcon const DEFAULT_WINDOW_ICON = draw_default_window_icon();

}
