// The main window's pictures from the program's resources.
#include "win32/art.h"

#include "win32/resource_ids.h"

namespace raravoz::win32 {

namespace {

// The 1x resource of each stored picture by Image1 index; the 2x one follows it.
constexpr std::array<int, forms::kPictureCount> kPictureIds{
    IDB_BEGIN_NORMAL_1X, IDB_BEGIN_HIGHLIGHT_1X, IDB_OPTIONS_NORMAL_1X, IDB_OPTIONS_HIGHLIGHT_1X};

// The zero sizes keep the resource's own dimensions. Gives null on failure; otherwise the caller
// owns the bitmap and must delete it.
HBITMAP LoadArt(int id) {
    return static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id),
                                           IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

}  // namespace

Art::~Art() {
    for (HBITMAP bitmap : banner_) {
        if (bitmap != nullptr) DeleteObject(bitmap);
    }
    for (const auto& pictures : pictures_) {
        for (HBITMAP bitmap : pictures) {
            if (bitmap != nullptr) DeleteObject(bitmap);
        }
    }
}

// 144 DPI (150%) still takes the 1x drawings; 145 already takes 2x.
int Art::ScaleFor(int dpi) {
    return dpi > 144 ? 2 : 1;
}

// Fills only empty slots, so returning to an earlier DPI reloads nothing and a picture that failed
// is tried again. The other scale's bitmaps stay until destruction.
void Art::Load(int dpi) {
    scale_ = ScaleFor(dpi);
    // Slot() reads scale_, so the scale must be set first.
    const std::size_t slot = Slot();
    // Each 2x resource id must be its 1x id plus one: at 192 DPI the offset is 1.
    const int offset = scale_ - 1;
    if (banner_[slot] == nullptr) banner_[slot] = LoadArt(IDB_BANNER_1X + offset);
    for (std::size_t i = 0; i < kPictureIds.size(); ++i) {
        if (pictures_[slot][i] == nullptr) pictures_[slot][i] = LoadArt(kPictureIds[i] + offset);
    }
}

void DrawBitmap(HDC dc, HBITMAP bitmap, const RECT& target) {
    if (bitmap == nullptr) return;
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, bitmap);
    const int width = target.right - target.left;
    const int height = target.bottom - target.top;
    if (width == info.bmWidth && height == info.bmHeight) {
        BitBlt(dc, target.left, target.top, width, height, source, 0, 0, SRCCOPY);
    } else {
        SetStretchBltMode(dc, HALFTONE);
        // Windows requires the brush origin to be set again after choosing HALFTONE, or brushes
        // may misalign.
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchBlt(dc, target.left, target.top, width, height, source, 0, 0, info.bmWidth,
                   info.bmHeight, SRCCOPY);
    }
    // Deselects the caller's bitmap, which outlives this temporary DC.
    SelectObject(source, old);
    DeleteDC(source);
}

}  // namespace raravoz::win32
