// Twips to pixels at a DPI, and the centring of a window.
#include "forms/twips.h"

#include <cmath>

namespace raravoz::forms {

int PixelsFromTwips(float twips, int dpi) {
    return static_cast<int>(std::lround(static_cast<double>(twips) * dpi / kTwipsPerInch));
}

float TwipsFromPixels(int pixels, int dpi) {
    return static_cast<float>(static_cast<double>(pixels) * kTwipsPerInch / dpi);
}

PixelRect RectFromTwips(TwipsRect twips, int dpi) {
    return {PixelsFromTwips(static_cast<float>(twips.left), dpi),
            PixelsFromTwips(static_cast<float>(twips.top), dpi),
            PixelsFromTwips(static_cast<float>(twips.width), dpi),
            PixelsFromTwips(static_cast<float>(twips.height), dpi)};
}

PixelSize SizeFromTwips(int width, int height, int dpi) {
    return {PixelsFromTwips(static_cast<float>(width), dpi),
            PixelsFromTwips(static_cast<float>(height), dpi)};
}

TwipsPosition CentredPosition(float screenWidth, float screenHeight, float windowWidth,
                              float windowHeight) {
    TwipsPosition position;
    position.top = (screenHeight - windowHeight) / 2.0f;
    position.left = (screenWidth - windowWidth) / 2.0f;
    return position;
}

PixelPoint CentredPlace(PixelRect screen, PixelSize outer, int dpi) {
    // The sizes go to twips unrounded, which leaves one rounding for the end. A 1920 pixel screen
    // and an 801 pixel window at 96 DPI give (28800 - 12015) / 2 = 8392.5 twips, that is 559.5
    // pixels, and 560 is added to the screen's left.
    const TwipsPosition position =
        CentredPosition(TwipsFromPixels(screen.width, dpi), TwipsFromPixels(screen.height, dpi),
                        TwipsFromPixels(outer.width, dpi), TwipsFromPixels(outer.height, dpi));
    return {screen.left + PixelsFromTwips(position.left, dpi),
            screen.top + PixelsFromTwips(position.top, dpi)};
}

}  // namespace raravoz::forms
