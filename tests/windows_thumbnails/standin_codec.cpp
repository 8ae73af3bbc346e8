// A stand-in for a third-party image codec: it decodes nothing, and only records that a process
// loaded it, and which class it was asked for, in a file beside itself (its own name and
// ".log"). Registered as a WIC decoder, it shows whether a program let WIC's lookup load it.
#include <windows.h>

namespace {

HMODULE self;

void Record(const char* text) {
    wchar_t path[MAX_PATH + 8];
    const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    lstrcpyW(path + length, L".log");
    const HANDLE log = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(log, text, static_cast<DWORD>(lstrlenA(text)), &written, nullptr);
    CloseHandle(log);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        self = instance;
        Record("loaded\n");
    }
    return TRUE;
}

extern "C" __declspec(dllexport) HRESULT WINAPI
    DllGetClassObject(REFCLSID id, REFIID, void** object) {
    *object = nullptr;
    wchar_t wide[64];
    char text[80];
    if (StringFromGUID2(id, wide, 64) > 0 &&
        WideCharToMultiByte(CP_ACP, 0, wide, -1, text, 70, nullptr, nullptr) > 0) {
        lstrcatA(text, "\n");
        Record(text);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllCanUnloadNow(void) {
    return S_FALSE;
}
