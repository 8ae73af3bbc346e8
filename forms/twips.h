// Geometry of the two windows: places and sizes in twips, their conversion to pixels at a
// screen's DPI, and the centring of a window on its screen.
#pragma once

namespace raravoz::forms {

// 1440 twips to the inch; at 96 DPI that is 15 twips a pixel.
inline constexpr int kTwipsPerInch = 1440;
inline constexpr int kDefaultDpi = 96;
inline constexpr int kTwipsPerPixel = kTwipsPerInch / kDefaultDpi;

// A control's place and size in twips, left and top from its parent's top-left corner.
struct TwipsRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    int right() const { return left + width; }
    int bottom() const { return top + height; }
    bool operator==(const TwipsRect&) const = default;
};

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

struct PixelPoint {
    int x = 0;
    int y = 0;
    bool operator==(const PixelPoint&) const = default;
};

struct PixelRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

// Twips to whole pixels at the given DPI, rounded to the nearest pixel, halves away from zero.
// Every place and size of both windows goes through this one conversion.
int PixelsFromTwips(float twips, int dpi = kDefaultDpi);
// Pixels at the given DPI to twips, not rounded.
float TwipsFromPixels(int pixels, int dpi = kDefaultDpi);
// Left, top, width and height are each converted on their own, so a control's size does not
// depend on where it sits.
PixelRect RectFromTwips(TwipsRect twips, int dpi = kDefaultDpi);
PixelSize SizeFromTwips(int width, int height, int dpi = kDefaultDpi);

// A window position in twips.
struct TwipsPosition {
    float top = 0;
    float left = 0;
    bool operator==(const TwipsPosition&) const = default;
};

// The position that centres a window of the given outer size (title bar and frame included)
// on a screen of the given size, all in twips: (screen - window) / 2 in single precision, the
// top before the left, neither rounded nor clamped, so a window larger than the screen gets a
// negative position.
TwipsPosition CentredPosition(float screenWidth, float screenHeight, float windowWidth,
                              float windowHeight);

// The same in pixels at a DPI: where the outer frame's top-left corner goes on a screen whose
// area is given in pixels (its left and top are added), rounded to whole pixels.
PixelPoint CentredPlace(PixelRect screen, PixelSize outer, int dpi = kDefaultDpi);

}  // namespace raravoz::forms
