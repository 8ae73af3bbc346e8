#include "thumbnails/decode_win32.h"

#include <initguid.h>
#include <objidl.h>
#include <wincodec.h>
#include <windows.h>

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "thumbnails/own_thumbnail.h"
#include "thumbnails/pixel_resize.h"
#include "thumbnails/png_chunks.h"
#include "thumbnails/thumbnail_error.h"
#include "thumbnails/thumbnail_size.h"
#include "thumbnails/turbojpeg_scale.h"

namespace raravoz::thumbnails {

namespace {

[[noreturn]] void Fail(const std::string& reason) {
    throw ThumbnailError(reason);
}

// A COM interface pointer, released at the end.
template <typename T>
class Com {
  public:
    Com() = default;
    ~Com() {
        if (p_ != nullptr) p_->Release();
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    T** put() { return &p_; }
    void** putVoid() { return reinterpret_cast<void**>(&p_); }

  private:
    T* p_ = nullptr;
};

// The system's windowscodecs.dll (never one beside the program or on the path) and the class
// factories of the components this program uses, taken from the DLL itself: the registry,
// where any program may register a codec, is never asked.
struct Engine {
    std::string error;
    IWICImagingFactory* factory = nullptr;
    IClassFactory* png = nullptr;
    IClassFactory* gif = nullptr;
    IClassFactory* bmp = nullptr;
    IClassFactory* tiff = nullptr;
    IClassFactory* pngEncoder = nullptr;
};

Engine LoadEngine() {
    Engine engine;
    // TurboJPEG computes optimal Huffman tables only when its environment asks; the settings
    // are then those of the Linux build's encoder.
    _putenv_s("TJ_OPTIMIZE", "1");
    const HMODULE dll = LoadLibraryExW(L"windowscodecs.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (dll == nullptr) {
        engine.error = "the Windows Imaging Component (windowscodecs.dll) cannot be loaded";
        return engine;
    }
    using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    const auto get = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
    const auto factoryOf = [&](const CLSID& id) -> IClassFactory* {
        IClassFactory* factory = nullptr;
        if (get == nullptr ||
            FAILED(get(id, __uuidof(IClassFactory), reinterpret_cast<void**>(&factory)))) {
            return nullptr;
        }
        return factory;
    };
    IClassFactory* imaging = factoryOf(CLSID_WICImagingFactory);
    if (imaging == nullptr ||
        FAILED(imaging->CreateInstance(nullptr, __uuidof(IWICImagingFactory),
                                       reinterpret_cast<void**>(&engine.factory)))) {
        engine.error = "the Windows Imaging Component cannot be started";
    }
    if (imaging != nullptr) imaging->Release();
    engine.png = factoryOf(CLSID_WICPngDecoder);
    engine.gif = factoryOf(CLSID_WICGifDecoder);
    engine.bmp = factoryOf(CLSID_WICBmpDecoder);
    engine.tiff = factoryOf(CLSID_WICTiffDecoder);
    engine.pngEncoder = factoryOf(CLSID_WICPngEncoder);
    if (engine.error.empty() && engine.pngEncoder == nullptr) {
        engine.error = "the Windows Imaging Component has no PNG encoder";
    }
    return engine;
}

const Engine& TheEngine() {
    static const Engine engine = LoadEngine();
    if (!engine.error.empty()) Fail(engine.error);
    return engine;
}

// ---- buffers kept between pictures ----

// Windows' heap hands every block of more than about half a megabyte back to the system when it
// is freed, so each picture's file and decoded pixels would fault in again page by page, zeroed
// (a tenth of a photo's time): such buffers are kept for the next picture instead, none larger
// than kKeptBuffer and at most kKeptTotal together, so what is kept stays below what the decodes
// in flight held. Never destroyed, as the TurboJPEG handles below.
constexpr std::size_t kKeptBuffer = std::size_t{16} << 20;
constexpr std::size_t kKeptTotal = std::size_t{64} << 20;

struct KeptBuffers {
    std::mutex mutex;
    std::vector<std::vector<unsigned char>> free;
    std::size_t total = 0;
};

KeptBuffers& Kept() {
    static auto* kept = new KeptBuffers;
    return *kept;
}

// A buffer of size bytes: the smallest kept one that holds them, else a new one, the largest
// kept one let go for it (so no more are kept than were in use at once). Its bytes are those of
// an earlier picture until they are written.
std::vector<unsigned char> TakeBuffer(std::size_t size) {
    std::vector<unsigned char> buffer;
    {
        KeptBuffers& kept = Kept();
        const std::lock_guard<std::mutex> lock(kept.mutex);
        auto best = kept.free.end();
        auto largest = kept.free.end();
        for (auto it = kept.free.begin(); it != kept.free.end(); ++it) {
            if (it->capacity() >= size &&
                (best == kept.free.end() || it->capacity() < best->capacity())) {
                best = it;
            }
            if (largest == kept.free.end() || it->capacity() > largest->capacity()) largest = it;
        }
        const auto taken = best != kept.free.end() ? best : largest;
        if (taken != kept.free.end()) {
            kept.total -= taken->capacity();
            if (taken == best) buffer = std::move(*taken);
            kept.free.erase(taken);
        }
    }
    buffer.resize(size);
    return buffer;
}

void GiveBack(std::vector<unsigned char>& buffer) {
    const std::size_t size = buffer.capacity();
    if (size == 0 || size > kKeptBuffer) return;
    KeptBuffers& kept = Kept();
    const std::lock_guard<std::mutex> lock(kept.mutex);
    if (kept.total + size > kKeptTotal) return;
    kept.total += size;
    kept.free.push_back(std::move(buffer));
    buffer = {};
}

// Gives the buffer back when it goes out of scope, whatever it holds then.
class GivenBack {
  public:
    explicit GivenBack(std::vector<unsigned char>& buffer) : buffer_(buffer) {}
    ~GivenBack() { GiveBack(buffer_); }
    GivenBack(const GivenBack&) = delete;
    GivenBack& operator=(const GivenBack&) = delete;

  private:
    std::vector<unsigned char>& buffer_;
};

// ---- JPEG through TurboJPEG ----

// TurboJPEG's handles, kept for reuse between pictures and never destroyed: their destruction
// at a thread's end, from the thread library's cleanup, crashes in the C runtime.
class TurboHandle {
  public:
    explicit TurboHandle(bool compress) : compress_(compress) {
        {
            const std::lock_guard<std::mutex> lock(Mutex());
            std::vector<tjhandle>& free = Free(compress);
            if (!free.empty()) {
                handle_ = free.back();
                free.pop_back();
            }
        }
        if (handle_ == nullptr) handle_ = compress ? tjInitCompress() : tjInitDecompress();
        if (handle_ == nullptr) Fail("TurboJPEG cannot be started");
    }
    ~TurboHandle() {
        const std::lock_guard<std::mutex> lock(Mutex());
        Free(compress_).push_back(handle_);
    }
    TurboHandle(const TurboHandle&) = delete;
    TurboHandle& operator=(const TurboHandle&) = delete;
    tjhandle get() const { return handle_; }

  private:
    static std::mutex& Mutex() {
        static std::mutex* mutex = new std::mutex;
        return *mutex;
    }
    static std::vector<tjhandle>& Free(bool compress) {
        static auto* lists = new std::vector<tjhandle>[2];
        return lists[compress ? 1 : 0];
    }
    bool compress_;
    tjhandle handle_ = nullptr;
};

// The JPEG decoded at the smallest DCT scale that still covers wantWidth x wantHeight of its
// stored pixels. One cut short decodes as far as its data goes, the rest grey, with truncated
// set.
Pixels DecodeJpeg(const std::vector<unsigned char>& file, const PictureHeader& picture,
                  int wantWidth, int wantHeight, bool& truncated) {
    const TurboHandle decoder(false);
    unsigned char* data = const_cast<unsigned char*>(file.data());
    const auto length = static_cast<unsigned long>(file.size());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(decoder.get(), data, length, &width, &height, &subsampling,
                            &colorspace) != 0) {
        Fail(tjGetErrorStr2(decoder.get()));
    }
    if (static_cast<std::uint64_t>(width) != picture.width ||
        static_cast<std::uint64_t>(height) != picture.height) {
        Fail("its JPEG header is damaged");
    }
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    const tjscalingfactor best =
        CoveringScale(factors, count, width, height, wantWidth, wantHeight);
    const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    const bool grey = colorspace == TJCS_GRAY;
    Pixels p;
    p.width = TJSCALED(width, best);
    p.height = TJSCALED(height, best);
    p.bands = grey ? 1 : cmyk ? 4 : 3;
    // Every row is written, those past the end of a picture cut short too.
    p.data = TakeBuffer(static_cast<std::size_t>(p.width) * p.height * p.bands);
    const int format = grey ? TJPF_GRAY : cmyk ? TJPF_CMYK : TJPF_BGR;
    if (tjDecompress2(decoder.get(), data, length, p.data.data(), p.width, 0, p.height, format,
                      TJFLAG_FASTDCT | TJFLAG_LIMITSCANS) != 0) {
        // Without TJFLAG_STOPONWARNING a picture cut short gives a warning only.
        const char* message = tjGetErrorStr2(decoder.get());
        if (tjGetErrorCode(decoder.get()) != TJERR_WARNING) {
            Fail(IsTruncation(message) ? std::string("it is truncated") : std::string(message));
        }
        truncated = truncated || IsTruncation(message);
    }
    if (cmyk) {
        // Inverted CMYK as Adobe's programs write it, made RGB: each colour times black.
        Pixels rgb{p.width, p.height, 3, false, {}};
        rgb.data.resize(static_cast<std::size_t>(p.width) * p.height * 3);
        for (std::size_t i = 0, o = 0; i < p.data.size(); i += 4, o += 3) {
            const unsigned k = p.data[i + 3];
            rgb.data[o + 0] = static_cast<unsigned char>((p.data[i + 2] * k + 127) / 255);
            rgb.data[o + 1] = static_cast<unsigned char>((p.data[i + 1] * k + 127) / 255);
            rgb.data[o + 2] = static_cast<unsigned char>((p.data[i + 0] * k + 127) / 255);
        }
        return rgb;
    }
    return p;
}

// ---- PNG, GIF, BMP and TIFF through WIC ----

bool IsAlphaFormat(const WICPixelFormatGUID& f) {
    for (const GUID* g :
         {&GUID_WICPixelFormat32bppBGRA, &GUID_WICPixelFormat32bppRGBA,
          &GUID_WICPixelFormat32bppPBGRA, &GUID_WICPixelFormat32bppPRGBA,
          &GUID_WICPixelFormat64bppRGBA, &GUID_WICPixelFormat64bppBGRA,
          &GUID_WICPixelFormat64bppPRGBA, &GUID_WICPixelFormat64bppPBGRA,
          &GUID_WICPixelFormat16bppBGRA5551, &GUID_WICPixelFormat128bppRGBAFloat,
          &GUID_WICPixelFormat128bppPRGBAFloat, &GUID_WICPixelFormat64bppRGBAHalf}) {
        if (IsEqualGUID(f, *g)) return true;
    }
    return false;
}

bool IsGreyFormat(const WICPixelFormatGUID& f) {
    for (const GUID* g : {&GUID_WICPixelFormatBlackWhite, &GUID_WICPixelFormat2bppGray,
                          &GUID_WICPixelFormat4bppGray, &GUID_WICPixelFormat8bppGray,
                          &GUID_WICPixelFormat16bppGray}) {
        if (IsEqualGUID(f, *g)) return true;
    }
    return false;
}

bool IsIndexedFormat(const WICPixelFormatGUID& f) {
    for (const GUID* g : {&GUID_WICPixelFormat1bppIndexed, &GUID_WICPixelFormat2bppIndexed,
                          &GUID_WICPixelFormat4bppIndexed, &GUID_WICPixelFormat8bppIndexed}) {
        if (IsEqualGUID(f, *g)) return true;
    }
    return false;
}

std::uint32_t Le16(const unsigned char* p) {
    return p[0] | static_cast<std::uint32_t>(p[1]) << 8;
}

// A GIF's blocks as they bear on its first frame: where that frame lies on the logical screen,
// and whether any frame has a transparent colour (libvips then gives the picture alpha, else
// none, the screen outside the frame black).
struct GifLayout {
    int left = 0;
    int top = 0;
    bool transparency = false;
};

GifLayout ReadGifLayout(const std::vector<unsigned char>& file) {
    GifLayout layout;
    bool placed = false;
    std::size_t at = 13;
    if (file.size() < at) return layout;
    if (file[10] & 0x80) at += 3u << ((file[10] & 7) + 1);
    while (at < file.size()) {
        const unsigned char kind = file[at];
        if (kind == 0x2C) {
            if (at + 10 > file.size()) break;
            if (!placed) {
                layout.left = static_cast<int>(Le16(&file[at + 1]));
                layout.top = static_cast<int>(Le16(&file[at + 3]));
                placed = true;
            }
            const unsigned char packed = file[at + 9];
            at += 10;
            if (packed & 0x80) at += 3u << ((packed & 7) + 1);
            ++at;  // the LZW code size
        } else if (kind == 0x21) {
            if (at + 3 < file.size() && file[at + 1] == 0xF9 && file[at + 2] >= 1 &&
                (file[at + 3] & 1) != 0) {
                layout.transparency = true;
            }
            at += 2;
        } else {
            break;
        }
        while (at < file.size() && file[at] != 0) at += 1 + file[at];  // data sub-blocks
        ++at;
    }
    return layout;
}

// What the WIC decoder tells of a picture beside its first frame's pixels.
struct WicView {
    UINT frames = 0;
    std::vector<unsigned char> profile;  // the first frame's colour profile, if any
};

// The colour profile WIC reads for the frame; empty when it has none.
std::vector<unsigned char> ProfileOf(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame) {
    std::vector<unsigned char> profile;
    UINT count = 0;
    if (FAILED(frame->GetColorContexts(0, nullptr, &count)) || count == 0) return profile;
    std::vector<IWICColorContext*> contexts(count, nullptr);
    for (auto& context : contexts) {
        if (FAILED(factory->CreateColorContext(&context))) context = nullptr;
    }
    UINT got = 0;
    if (std::find(contexts.begin(), contexts.end(), nullptr) == contexts.end() &&
        SUCCEEDED(frame->GetColorContexts(count, contexts.data(), &got))) {
        for (UINT i = 0; i < got && profile.empty(); ++i) {
            WICColorContextType type{};
            UINT length = 0;
            if (SUCCEEDED(contexts[i]->GetType(&type)) && type == WICColorContextProfile &&
                SUCCEEDED(contexts[i]->GetProfileBytes(0, nullptr, &length)) && length > 0) {
                profile.resize(length);
                if (FAILED(contexts[i]->GetProfileBytes(length, profile.data(), &length))) {
                    profile.assign(1, 0);  // unreadable: no sRGB profile
                }
            }
        }
    }
    for (IWICColorContext* context : contexts) {
        if (context != nullptr) context->Release();
    }
    return profile;
}

// The first frame of the picture as 32-bit BGRA, through the decoder of its format; view, when
// given, gets the count of frames and the colour profile.
Pixels DecodeWic(const std::vector<unsigned char>& file, const PictureHeader& picture,
                 WicView* view = nullptr) {
    const Engine& engine = TheEngine();
    IClassFactory* codec = picture.format == PictureFormat::Png   ? engine.png
                           : picture.format == PictureFormat::Gif ? engine.gif
                           : picture.format == PictureFormat::Bmp ? engine.bmp
                                                                  : engine.tiff;
    if (codec == nullptr) Fail("Windows has no decoder for its format");
    Com<IWICStream> stream;
    if (FAILED(engine.factory->CreateStream(stream.put())) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(file.data()),
                                            static_cast<DWORD>(file.size())))) {
        Fail("there is not enough memory to decode it");
    }
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
    if (FAILED(codec->CreateInstance(nullptr, __uuidof(IWICBitmapDecoder), decoder.putVoid())) ||
        FAILED(decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand)) ||
        FAILED(decoder->GetFrame(0, frame.put()))) {
        Fail("its data is damaged or of a kind that cannot be read");
    }
    UINT width = 0, height = 0;
    WICPixelFormatGUID format{};
    if (FAILED(frame->GetSize(&width, &height)) || FAILED(frame->GetPixelFormat(&format))) {
        Fail("its data is damaged or of a kind that cannot be read");
    }
    // The decoder's own view of the size must be the header's, from which its memory was
    // reckoned (a GIF's frame lies inside its screen).
    const bool gif = picture.format == PictureFormat::Gif;
    if (width == 0 || height == 0 || width > picture.width || height > picture.height ||
        (!gif && (width != picture.width || height != picture.height))) {
        Fail("its header and its data disagree about its size");
    }
    if (view != nullptr) {
        if (FAILED(decoder->GetFrameCount(&view->frames))) view->frames = 0;
        view->profile = ProfileOf(engine.factory, frame.get());
    }
    const GifLayout layout = gif ? ReadGifLayout(file) : GifLayout{};
    bool alpha = IsAlphaFormat(format) || layout.transparency;
    if (!gif && IsIndexedFormat(format)) {
        Com<IWICPalette> palette;
        BOOL hasAlpha = FALSE;
        if (SUCCEEDED(engine.factory->CreatePalette(palette.put())) &&
            SUCCEEDED(frame->CopyPalette(palette.get())) &&
            SUCCEEDED(palette->HasAlpha(&hasAlpha)) && hasAlpha) {
            alpha = true;
        }
    }
    const bool grey = IsGreyFormat(format);
    Com<IWICFormatConverter> converter;
    if (FAILED(engine.factory->CreateFormatConverter(converter.put())) ||
        FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA,
                                     WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom))) {
        Fail("its pixels cannot be converted");
    }
    Pixels p{static_cast<int>(width), static_cast<int>(height), 4, alpha, {}};
    const UINT stride = width * 4;
    p.data.resize(static_cast<std::size_t>(stride) * height);
    if (FAILED(converter->CopyPixels(nullptr, stride, static_cast<UINT>(p.data.size()),
                                     p.data.data()))) {
        Fail("its data is damaged or truncated");
    }
    if (gif) {
        // The first frame drawn at its place on the logical screen, the rest transparent (black
        // without alpha).
        const int left = layout.left, top = layout.top;
        Pixels screen{
            static_cast<int>(picture.width), static_cast<int>(picture.height), 4, alpha, {}};
        screen.data.assign(static_cast<std::size_t>(screen.width) * screen.height * 4, 0);
        if (!alpha) {
            for (std::size_t i = 3; i < screen.data.size(); i += 4) screen.data[i] = 255;
        }
        for (int y = 0; y < p.height && top + y < screen.height; ++y) {
            const int count = std::min(p.width, screen.width - left);
            if (count <= 0) break;
            std::memcpy(&screen.data[(static_cast<std::size_t>(top + y) * screen.width + left) * 4],
                        &p.data[static_cast<std::size_t>(y) * p.width * 4],
                        static_cast<std::size_t>(count) * 4);
        }
        return screen;
    }
    if (grey && !alpha) {
        Pixels g{p.width, p.height, 1, false, {}};
        g.data.resize(static_cast<std::size_t>(p.width) * p.height);
        for (std::size_t i = 0; i < g.data.size(); ++i) g.data[i] = p.data[i * 4];
        return g;
    }
    return p;
}

// ---- colour ----

// The pixels converted from the picture's colour profile to sRGB by the system's colour
// management, as the Linux build converts them; left as they are when the profile is sRGB or
// not one of RGB data (grey or CMYK), or when the system cannot use it.
void ConvertToSrgb(Pixels& p, const std::vector<unsigned char>& profile) {
    if (profile.size() < 20 || std::memcmp(&profile[16], "RGB ", 4) != 0 ||
        IsSrgbProfile(profile.data(), profile.size()) || (p.bands != 3 && p.bands != 4)) {
        return;
    }
    IWICImagingFactory* factory = TheEngine().factory;
    const WICPixelFormatGUID format =
        p.bands == 3 ? GUID_WICPixelFormat24bppBGR : GUID_WICPixelFormat32bppBGRA;
    const auto stride = static_cast<UINT>(p.width * p.bands);
    const auto size = static_cast<UINT>(p.data.size());
    Com<IWICColorContext> from;
    Com<IWICColorContext> to;
    Com<IWICBitmap> bitmap;
    Com<IWICColorTransform> transform;
    std::vector<unsigned char> converted(p.data.size());
    if (FAILED(factory->CreateColorContext(from.put())) ||
        FAILED(from->InitializeFromMemory(profile.data(), static_cast<UINT>(profile.size()))) ||
        FAILED(factory->CreateColorContext(to.put())) ||
        FAILED(to->InitializeFromExifColorSpace(1)) ||  // sRGB
        FAILED(factory->CreateBitmapFromMemory(static_cast<UINT>(p.width),
                                               static_cast<UINT>(p.height), format, stride, size,
                                               p.data.data(), bitmap.put())) ||
        FAILED(factory->CreateColorTransformer(transform.put())) ||
        FAILED(transform->Initialize(bitmap.get(), from.get(), to.get(), format)) ||
        FAILED(transform->CopyPixels(nullptr, stride, size, converted.data()))) {
        return;
    }
    p.data = std::move(converted);
}

// ---- encoding ----

struct FreeTurbo {
    void operator()(unsigned char* bytes) const { tjFree(bytes); }
};

// Quality 85, 4:2:0 chroma for colour, accurate DCT, optimal Huffman tables: the Linux build's.
std::string EncodeJpeg(const Pixels& p) {
    const TurboHandle encoder(true);
    const int format = p.bands == 1 ? TJPF_GRAY : p.bands == 3 ? TJPF_BGR : TJPF_BGRX;
    unsigned char* bytes = nullptr;
    unsigned long length = 0;
    const int failed =
        tjCompress2(encoder.get(), p.data.data(), p.width, 0, p.height, format, &bytes, &length,
                    p.bands == 1 ? TJSAMP_GRAY : TJSAMP_420, 85, TJFLAG_ACCURATEDCT);
    const std::unique_ptr<unsigned char, FreeTurbo> held(bytes);
    if (failed != 0) Fail(tjGetErrorStr2(encoder.get()));
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

std::string EncodePng(const Pixels& p) {
    const Engine& engine = TheEngine();
    Com<IStream> out;
    Com<IWICBitmapEncoder> encoder;
    Com<IWICBitmapFrameEncode> frame;
    Com<IPropertyBag2> options;
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    const UINT stride = static_cast<UINT>(p.width) * 4;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, out.put())) ||
        FAILED(engine.pngEncoder->CreateInstance(nullptr, __uuidof(IWICBitmapEncoder),
                                                 encoder.putVoid())) ||
        FAILED(encoder->Initialize(out.get(), WICBitmapEncoderNoCache)) ||
        FAILED(encoder->CreateNewFrame(frame.put(), options.put())) ||
        FAILED(frame->Initialize(options.get())) ||
        FAILED(frame->SetSize(static_cast<UINT>(p.width), static_cast<UINT>(p.height))) ||
        FAILED(frame->SetPixelFormat(&format)) ||
        !IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA) ||
        FAILED(frame->WritePixels(static_cast<UINT>(p.height), stride,
                                  static_cast<UINT>(p.data.size()),
                                  const_cast<BYTE*>(p.data.data()))) ||
        FAILED(frame->Commit()) || FAILED(encoder->Commit())) {
        Fail("its PNG thumbnail cannot be encoded");
    }
    STATSTG stat{};
    HGLOBAL memory = nullptr;
    if (FAILED(out->Stat(&stat, STATFLAG_NONAME)) ||
        FAILED(GetHGlobalFromStream(out.get(), &memory))) {
        Fail("its PNG thumbnail cannot be encoded");
    }
    const void* data = GlobalLock(memory);
    if (data == nullptr) Fail("its PNG thumbnail cannot be encoded");
    std::string bytes(static_cast<const char*>(data),
                      static_cast<std::size_t>(stat.cbSize.QuadPart));
    GlobalUnlock(memory);
    return bytes;
}

Thumbnail Encoded(const Pixels& p) {
    Thumbnail thumbnail;
    thumbnail.png = p.alpha;
    thumbnail.width = p.width;
    thumbnail.height = p.height;
    thumbnail.bytes = p.alpha ? EncodePng(p) : EncodeJpeg(p);
    return thumbnail;
}

}  // namespace

FileBytes::FileBytes(std::size_t length) : bytes(TakeBuffer(length)) {}

FileBytes::~FileBytes() {
    GiveBack(bytes);
}

void StartThumbnailEngine() {
    TheEngine();
}

void EndThumbnailThread() {}

void CheckWindowsDecoder(PictureHeader& picture) {
    switch (picture.format) {
        case PictureFormat::Webp:
            Fail("it is a WebP picture, which the Windows build cannot read");
        case PictureFormat::Heif:
            Fail("it is a HEIF or AVIF picture, which the Windows build cannot read");
        case PictureFormat::Jpeg:
            return;
        default:
            // WIC decodes the whole picture at 4 bytes a pixel, and it is copied out once.
            picture.decodeBytes = picture.width * picture.height * 4 * 2;
    }
}

bool ShowsItself(const std::vector<unsigned char>& file, const PictureHeader& picture,
                 ThumbnailPair& made) {
    bool animated = false;
    if (picture.format == PictureFormat::Png && (!PngIsWhole(file, &animated) || animated)) {
        return false;
    }
    try {
        // Decoded whole once, as the thumbnail would be: a PNG without its text chunks.
        std::vector<unsigned char> profile;
        if (picture.format == PictureFormat::Jpeg) {
            profile = JpegProfile(file);
            bool truncated = false;
            DecodeJpeg(file, picture, static_cast<int>(picture.width),
                       static_cast<int>(picture.height), truncated);
            if (truncated) return false;
        } else if (picture.format == PictureFormat::Png || picture.format == PictureFormat::Gif) {
            std::vector<unsigned char> bytes = file;
            if (picture.format == PictureFormat::Png) DropPngExtras(bytes);
            WicView view;
            DecodeWic(bytes, picture, &view);
            if (view.frames != 1) return false;
            profile = std::move(view.profile);
        } else {
            return false;
        }
        if (!profile.empty() && !IsSrgbProfile(profile.data(), profile.size())) return false;
    } catch (const ThumbnailError&) {
        return false;  // the thumbnail's own decode says what is wrong
    }
    made.own = true;
    made.thumbnail.width = static_cast<int>(picture.width);
    made.thumbnail.height = static_cast<int>(picture.height);
    return true;
}

ThumbnailPair ThumbnailsOnWindows(std::vector<unsigned char>& file, const PictureHeader& picture,
                                  int size, bool dense) {
    // Before WIC sees it: its PNG decoder would inflate text chunks.
    if (picture.format == PictureFormat::Png) DropPngExtras(file);
    const int orientation = picture.orientation;
    const bool swap = orientation >= 5;
    // The sizes of both thumbnails, upright, and the decode that covers the larger.
    const int uprightWidth = static_cast<int>(swap ? picture.height : picture.width);
    const int uprightHeight = static_cast<int>(swap ? picture.width : picture.height);
    const ThumbnailSize fit = FitThumbnail(uprightWidth, uprightHeight, size, dense);
    const int w = fit.width, h = fit.height;
    const int factor = fit.denseWidth != 0 ? 2 : 1;
    bool truncated = picture.truncated;
    // Resized in the stored orientation (fewer pixels to turn), then turned upright.
    const int storedWidth = swap ? factor * h : factor * w;
    const int storedHeight = swap ? factor * w : factor * h;
    WicView view;
    Pixels decoded = picture.format == PictureFormat::Jpeg
                         ? DecodeJpeg(file, picture, storedWidth, storedHeight, truncated)
                         : DecodeWic(file, picture, &view);
    const std::vector<unsigned char> profile =
        picture.format == PictureFormat::Jpeg ? JpegProfile(file) : std::move(view.profile);
    const GivenBack kept(decoded.data);
    Pixels large = decoded.width == storedWidth && decoded.height == storedHeight
                       ? std::move(decoded)
                       : Resized(decoded, storedWidth, storedHeight);
    large = Oriented(std::move(large), orientation);
    ConvertToSrgb(large, profile);
    ThumbnailPair made;
    made.truncated = truncated;
    if (factor == 1) {
        made.thumbnail = Encoded(large);
        return made;
    }
    // Each thumbnail pixel the mean of the two by two of the dense version it covers; with
    // alpha, through the resize, which weighs colours by their alpha.
    Pixels half{large.width / 2, large.height / 2, large.bands, large.alpha, {}};
    if (large.alpha) {
        half = Resized(large, half.width, half.height);
    } else {
        half.data = HalvedPixels(large.data.data(), large.width, large.height, large.bands);
    }
    made.thumbnail = Encoded(half);
    made.dense = Encoded(large);
    return made;
}

}  // namespace raravoz::thumbnails
