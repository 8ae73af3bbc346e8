// Makes one thumbnail from a picture's descriptor, in one straight pipeline: the content tells
// the format, the header the memory its decoding takes, reserved from a budget shared by all
// decodes before anything is decoded. JPEG goes through TurboJPEG's scaled decoding (CMYK
// through libvips), BMP through stb_image, every other format through libvips' shrink-on-load
// thumbnailing of the bytes read; on Windows the platform's decoders take over from step 6
// (decode_win32.cpp).
#include "thumbnails/thumbnail_maker.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "thumbnails/decode_budget.h"
#include "thumbnails/own_thumbnail.h"
#include "thumbnails/picture_file.h"
#include "thumbnails/picture_header.h"
#include "thumbnails/thumbnail_error.h"
#include "thumbnails/thumbnail_size.h"
#ifdef _WIN32
#include "thumbnails/decode_win32.h"
#else
#include "thumbnails/picture_decoders.h"
#include "thumbnails/vips_api.h"
#include "thumbnails/vips_error_gate.h"
#endif

namespace raravoz::thumbnails {

namespace {

// The memory that decodes in flight may hold together, files read included; with the
// program's own few tens of megabytes, a run stays well under 1 GB whatever its jobs.
constexpr std::uint64_t kDecodeMemory = std::uint64_t{640} << 20;
// What every decode takes beyond its header's estimate: buffers of the decoder and encoder,
// the thumbnail itself.
constexpr std::uint64_t kDecodeOverhead = std::uint64_t{8} << 20;

// A decode reserving this much hands its freed memory back to the system when it ends.
constexpr std::uint64_t kGiveBackAt = std::uint64_t{64} << 20;

struct ReturnFreedMemory {
    explicit ReturnFreedMemory(bool wanted) : wanted(wanted) {}
    ~ReturnFreedMemory() {
#ifdef __GLIBC__
        if (wanted) malloc_trim(0);
#endif
    }
    ReturnFreedMemory(const ReturnFreedMemory&) = delete;
    ReturnFreedMemory& operator=(const ReturnFreedMemory&) = delete;
    bool wanted;
};

// JPEG files of more scans than this are refused: each scan is a pass over the whole picture,
// so their time grows without bound. Encoders write at most a few tens.
constexpr std::size_t kMaxJpegScans = 100;

DecodeBudget& Budget() {
    static DecodeBudget budget(kDecodeMemory);
    return budget;
}

std::string Megabytes(std::uint64_t bytes) {
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB";
}

// Steps 2 to 6 of a thumbnail, once its header is read.
ThumbnailPair MakeFromHeader(NativeFile descriptor, std::uint64_t length, PictureHeader picture,
                             int size, bool wanted) {
    // 2. Whether it gets a dense version: not when it is smaller than the dense box
    //    (orientation only swaps its sides). With one, the decode is for the dense box, and its
    //    memory reckoned so.
    const bool dense =
        wanted && std::max(picture.width, picture.height) >= 2 * static_cast<std::uint64_t>(size);
    if (dense) picture = ReadPictureHeader(descriptor, length, 2 * size);
#ifdef _WIN32
    CheckWindowsDecoder(picture);  // the formats Windows has decoders for, what they take
#endif

    // 3. Its memory, reserved before anything is read whole: a picture that could never fit is
    //    refused, one that fits waits while other decodes hold too much.
    const std::uint64_t need =
        length + picture.decodeBytes + picture.metadataBytes + kDecodeOverhead;
    if (need > Budget().capacity()) {
        throw ThumbnailError("it would take " + Megabytes(need) +
                             " of memory to decode, more than the " +
                             Megabytes(Budget().capacity()) + " allowed");
    }
    const DecodeBudget::Reservation reservation = Budget().Reserve(need);
    // Decoders free what they kept in many small blocks (a JPEG's saved markers, say) into the
    // thread's heap, which keeps them: a large decode hands them back to the system before its
    // reservation ends, so what the budget lets the next decode take is really free.
    const ReturnFreedMemory giveBack(need >= kGiveBackAt);

    // 4. The whole file, through the descriptor only.
#ifdef _WIN32
    FileBytes read(static_cast<std::size_t>(length));
    std::vector<unsigned char>& file = read.bytes;
#else
    std::vector<unsigned char> file(static_cast<std::size_t>(length));
#endif
    ReadExactlyAt(descriptor, 0, file.data(), file.size());

    // 5. A JPEG's scans counted once, before any decoder (and outside the part that may be run
    //    again): each is a pass over the whole picture. One without its end marker is cut short.
    if (picture.format == PictureFormat::Jpeg) {
        bool whole = false;
        const std::size_t scans = CountJpegScans(file.data(), file.size(), &whole);
        picture.truncated = !whole;
        if (scans > kMaxJpegScans) {
            throw ThumbnailError("it is a JPEG of " + std::to_string(scans) +
                                 " scans, more than the " + std::to_string(kMaxJpegScans) +
                                 " allowed");
        }
    }

    // 6. Decoded by the decoder of its format, shrunk, encoded: inside the libvips error gate,
    //    so that a failure's message is the picture's own.
    //    A small picture that every browser shows as it is is its own thumbnail.
    const bool ownCandidate = MayShowItself(picture, length, size);
#ifdef _WIN32
    ThumbnailPair made;
    if (ownCandidate && ShowsItself(file, picture, made)) return made;
    return ThumbnailsOnWindows(file, picture, size, dense);
#else
    return RunInErrorGate([&]() -> ThumbnailPair {
        ThumbnailPair made;
        if (ownCandidate && ShowsItself(file, picture, made)) return made;
        switch (picture.format) {
            case PictureFormat::Jpeg:
                if (ThumbnailOfJpeg(file, picture, size, dense, made)) return made;
                return ThumbnailThroughLibvips(file, picture, size, dense);
            case PictureFormat::Bmp:
                return ThumbnailOfBmp(file, picture, size, dense);
            default:
                return ThumbnailThroughLibvips(file, picture, size, dense);
        }
    });
#endif
}

}  // namespace

ThumbnailPair MakeThumbnails(NativeFile descriptor, int size, bool wanted) {
    // 1. What the file is: its length on the open descriptor, and its header, which names the
    //    format by the content and the memory a decode for the box takes.
    const std::uint64_t length = RegularFileLength(descriptor);
    const PictureHeader picture = ReadPictureHeader(descriptor, length, size);
    try {
        return MakeFromHeader(descriptor, length, picture, size, wanted);
    } catch (ThumbnailError& e) {
        // The cell of a picture without a thumbnail still has the size its header gives.
        if (e.width == 0) {
            e.width = picture.width;
            e.height = picture.height;
            Upright(e.width, e.height, picture.orientation);
        }
        throw;
    }
}

#ifndef _WIN32
void StartThumbnailEngine() {
    Vips();
}
#endif

}  // namespace raravoz::thumbnails
