/*
 * Holds the default colour map, the console colour table and the rule for bold colours.
 * BoldColorOf splits a colour into hue, saturation and value, keeps hue and saturation, and
 * rebuilds it at full value, so the tint stays and only the brightness rises; greys become white
 * or black.
 */
#include "terminal/lib/colours.h"

#include <algorithm>
#include <cmath>

namespace qs::term {

const Colour kDefaultColourMap[kColourMapSize] = {
    Rgb(0, 0, 0),       Rgb(160, 0, 0),     Rgb(0, 160, 0),     Rgb(160, 160, 0),
    Rgb(0, 0, 160),     Rgb(160, 0, 160),   Rgb(0, 160, 160),   Rgb(224, 224, 224),
    Rgb(255, 128, 128), Rgb(144, 238, 144), Rgb(255, 255, 192), Rgb(173, 216, 230),
    Rgb(255, 192, 255), Rgb(224, 255, 255), Rgb(192, 192, 192), Rgb(255, 255, 255),
};

const Colour kConsoleColours[kConsoleColourCount] = {
    Rgb(0, 0, 0),       Rgb(0, 0, 160),     Rgb(0, 160, 0),     Rgb(0, 160, 160),
    Rgb(160, 0, 0),     Rgb(160, 0, 160),   Rgb(192, 96, 0),    Rgb(224, 224, 224),
    Rgb(192, 192, 192), Rgb(173, 216, 230), Rgb(144, 238, 144), Rgb(224, 255, 255),
    Rgb(255, 128, 128), Rgb(255, 192, 255), Rgb(160, 160, 0),   Rgb(255, 255, 255),
};

Colour BoldColorOf(Colour colour)
{
    const double r = Red(colour) / 255.0, g = Green(colour) / 255.0, b = Blue(colour) / 255.0;
    const double high = std::max({r, g, b});
    const double low = std::min({r, g, b});
    const double value = high;
    const double saturation = high > 0 ? (high - low) / high : 0;
    // Greys, black included, have no hue. Those of value at least 0.5 turn white and darker ones
    // black, so Rgb(160,160,160), of value 0.63, becomes white.
    if (saturation <= 0)
        return value >= 0.5 ? Rgb(255, 255, 255) : Rgb(0, 0, 0);

    double hue;  // in sixths of the circle, 0 <= hue < 6
    const double span = high - low;
    if (high == r)
        hue = (g - b) / span;
    else if (high == g)
        hue = 2 + (b - r) / span;
    else
        hue = 4 + (r - g) / span;
    // A negative hue comes from red tied for largest with blue above green: Rgb(160,0,160) gives
    // -1 here, then 5.
    if (hue < 0)
        hue += 6;

    // Back to RGB with value 1.
    const int sector = static_cast<int>(hue) % 6;
    const double f = hue - std::floor(hue);
    const double p = 1 - saturation;
    const double q = 1 - saturation * f;
    const double t = 1 - saturation * (1 - f);
    double rr = 0, gg = 0, bb = 0;
    // Rgb(144,238,144) has saturation 0.395 and hue 2, so sector 2 sets red and blue to p = 0.605
    // and the result is Rgb(154,255,154).
    switch (sector) {
    case 0:
        rr = 1;
        gg = t;
        bb = p;
        break;
    case 1:
        rr = q;
        gg = 1;
        bb = p;
        break;
    case 2:
        rr = p;
        gg = 1;
        bb = t;
        break;
    case 3:
        rr = p;
        gg = q;
        bb = 1;
        break;
    case 4:
        rr = t;
        gg = p;
        bb = 1;
        break;
    default:
        rr = 1;
        gg = p;
        bb = q;
        break;
    }
    // The clamp keeps rounding from passing 1; the cast truncates, so 0.605 gives 154.
    auto scale = [](double x) { return static_cast<unsigned>(std::clamp(x, 0.0, 1.0) * 255.0); };
    return Rgb(scale(rr), scale(gg), scale(bb));
}

}  // namespace qs::term
