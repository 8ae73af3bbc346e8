// The pictures of the main window, drawn at build time at 1x and 2x and taken from the
// program's resources: the member of each pair nearest the monitor's DPI, scaled to it.
#pragma once

#include <windows.h>

#include <array>

#include "forms/form1.h"

namespace raravoz::win32 {

class Art {
  public:
    Art() = default;
    Art(const Art&) = delete;
    Art& operator=(const Art&) = delete;
    ~Art();

    // Which drawing a DPI takes: 1 up to 144 DPI, 2 above.
    static int ScaleFor(int dpi);

    // Loads the pictures of the scale the DPI takes (once per scale).
    void Load(int dpi);
    int scale() const { return scale_; }
    HBITMAP banner() const { return banner_[Slot()]; }
    HBITMAP picture(forms::Picture picture) const {
        return pictures_[Slot()][static_cast<std::size_t>(picture)];
    }

  private:
    std::size_t Slot() const { return scale_ == 2 ? 1 : 0; }

    int scale_ = 1;
    std::array<HBITMAP, 2> banner_{};
    std::array<std::array<HBITMAP, forms::kPictureCount>, 2> pictures_{};
};

// Draws the bitmap into the rectangle, scaled smoothly when the sizes differ.
void DrawBitmap(HDC dc, HBITMAP bitmap, const RECT& target);

}  // namespace raravoz::win32
