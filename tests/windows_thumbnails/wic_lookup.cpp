// Asks WIC's own lookup for a decoder of each file named (CreateDecoderFromFilename, any
// vendor), as a program that lets WIC choose would, and prints each file's result.
#include <wincodec.h>
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 2;
    IWICImagingFactory* factory = nullptr;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(&factory)))) {
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        IWICBitmapDecoder* decoder = nullptr;
        const HRESULT result = factory->CreateDecoderFromFilename(
            argv[i], nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand, &decoder);
        std::wprintf(L"%ls: 0x%08lx\n", argv[i], static_cast<unsigned long>(result));
        if (decoder != nullptr) decoder->Release();
    }
    factory->Release();
    CoUninitialize();
    return 0;
}
