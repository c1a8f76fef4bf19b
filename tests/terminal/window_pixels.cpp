// Kept apart from the tests: Xlib's macros clash with the test framework's names.
#include "tests/terminal/window_pixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace qs::term::testing {

long DifferingPixels(unsigned long window, const std::string &png, int slack)
{
    // Each step below allows for an earlier failure: a bad PNG gives a cairo error surface and a
    // missing display gives null, and either one leaves the result at -1.
    cairo_surface_t *picture = cairo_image_surface_create_from_png(png.c_str());
    Display *display = XOpenDisplay(nullptr);
    long differing = -1;
    const int width = cairo_image_surface_get_width(picture), height = cairo_image_surface_get_height(picture);
    XWindowAttributes shape{};
    const bool sameSize = display != nullptr && cairo_surface_status(picture) == CAIRO_STATUS_SUCCESS &&
                          XGetWindowAttributes(display, window, &shape) != 0 && shape.width == width &&
                          shape.height == height;
    // The window is read only when its size matches the picture exactly, so the same x and y index
    // both.
    XImage *image = sameSize ? XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap) : nullptr;
    if (image != nullptr) {
        cairo_surface_flush(picture);
        const unsigned char *data = cairo_image_surface_get_data(picture);
        const int stride = cairo_image_surface_get_stride(picture);
        differing = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::uint32_t expected;
                // Each pixel is one native-endian 4-byte word, with red, green and blue in bits
                // 16, 8 and 0; alpha is never compared.
                std::memcpy(&expected, data + y * stride + x * 4, sizeof expected);
                const unsigned long shown = XGetPixel(image, x, y);
                // A pixel counts once, however many of its channels are off. With slack 8, an
                // expected blue of 100 shown as 109 differs by 9, so the pixel counts and the loop
                // stops checking it.
                for (int shift : {0, 8, 16})
                    if (std::abs(static_cast<int>((expected >> shift) & 0xFF) -
                                 static_cast<int>((shown >> shift) & 0xFF)) > slack) {
                        ++differing;
                        break;
                    }
            }
        }
        XDestroyImage(image);
    }
    if (display != nullptr)
        XCloseDisplay(display);
    cairo_surface_destroy(picture);
    return differing;
}

}  // namespace qs::term::testing
