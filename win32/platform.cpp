// The Win32 platform parts of the windows.
#include "win32/platform.h"

#include <shobjidl.h>

#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "win32/window_support.h"

namespace raravoz::win32 {

namespace {

// Owns one reference of a COM object.
template <class T>
class ComRef {
  public:
    ComRef() = default;
    // Two copies would both call Release for a single reference, so copying is ruled out.
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (p_ != nullptr) p_->Release();
    }
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    // Gives a COM call the slot to write its pointer into. That reference arrives already counted,
    // so no AddRef follows; nothing held before is released, so call it only while the object is
    // still empty.
    T** put() { return &p_; }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    T* p_ = nullptr;
};

HWND Hwnd(forms::WindowHandle handle) {
    return static_cast<HWND>(handle);
}

[[noreturn]] void ChooserMissing(const char* chooser) {
    throw std::runtime_error(std::string("The ") + chooser +
                             " cannot be opened: comdlg32.dll or its functions are missing.");
}

}  // namespace

const ChooserCalls& Choosers() {
    // The lookup runs once, at the first call; later calls get the same table, so a function found
    // missing then stays null until the program ends.
    static const ChooserCalls calls = [] {
        ChooserCalls found;
        const auto find = [](auto& call, const wchar_t* library, const char* name) {
            // The function type is derived from the field itself, with reference and pointer
            // stripped off, so a lookup cannot disagree with its field's signature.
            call = SystemFunction<std::remove_pointer_t<std::remove_reference_t<decltype(call)>>>(
                library, name);
        };
        find(found.SHGetKnownFolderItem, L"shell32.dll", "SHGetKnownFolderItem");
        find(found.ChooseColorW, L"comdlg32.dll", "ChooseColorW");
        find(found.GetOpenFileNameW, L"comdlg32.dll", "GetOpenFileNameW");
        find(found.CommDlgExtendedError, L"comdlg32.dll", "CommDlgExtendedError");
        return found;
    }();
    return calls;
}

std::string ChosenFolder(const std::wstring& path) {
    if (path.empty()) return {};
    const DWORD attributes = GetFileAttributesW(ExtendedPathOf(path).c_str());
    // INVALID_FILE_ATTRIBUTES has all its bits set, the directory bit included, so a missing path
    // would pass the second test if the first did not catch it.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return {};
    return Utf8(path);
}

ShellFolderChooser::~ShellFolderChooser() {
    // Balances the one CoInitializeEx that succeeded, and so must run on the same thread. S_FALSE,
    // for COM already started in the same mode, counts as a success and needs this call too.
    if (comStarted_) CoUninitialize();
}

std::string ShellFolderChooser::BrowseForFolder(forms::WindowHandle hWndOwner,
                                                const std::string& sPrompt) {
    if (!comStarted_) {
        // The dialog is a COM object of the shell, used from this one thread. A thread whose
        // COM another part started already keeps it as it is.
        comStarted_ =
            SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    }
    ComRef<IFileDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileDialog, reinterpret_cast<void**>(dialog.put()))))
        return {};
    // The options are read first so that the dialog's own defaults stay set beside the added
    // flags.
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST |
                       FOS_NOCHANGEDIR);
    const std::wstring prompt = Wide(sPrompt);
    dialog->SetTitle(prompt.c_str());
    ComRef<IShellItem> home;
    const auto knownFolder = Choosers().SHGetKnownFolderItem;
    // The starting folder is optional: if the function is null or fails, SetFolder is skipped and
    // the dialog opens where the shell chooses.
    if (knownFolder != nullptr &&
        SUCCEEDED(knownFolder(FOLDERID_Profile, KF_FLAG_DEFAULT, nullptr, IID_IShellItem,
                              reinterpret_cast<void**>(home.put()))))
        dialog->SetFolder(home.get());
    if (FAILED(dialog->Show(Hwnd(hWndOwner)))) return {};  // a cancel, or no dialog at all
    ComRef<IShellItem> chosen;
    if (FAILED(dialog->GetResult(chosen.put()))) return {};
    PWSTR path = nullptr;
    if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr) return {};
    // The shell allocated the path and the caller must free it, so the text is copied before
    // CoTaskMemFree.
    std::wstring text(path);
    CoTaskMemFree(path);
    return ChosenFolder(text);
}

void SystemBeeper::Beep() {
    MessageBeep(MB_OK);
}

void MessageWarningBox::Warn(forms::WindowHandle owner, const std::string& title,
                             const std::string& message) {
    // Both temporary wide strings live until the end of this statement, which is after the box has
    // closed.
    MessageBoxW(Hwnd(owner), Wide(message).c_str(), Wide(title).c_str(), MB_OK | MB_ICONWARNING);
}

void CommonDialogs::ShowColor(forms::WindowHandle owner) {
    CHOOSECOLORW choice{};
    choice.lStructSize = sizeof choice;
    choice.hwndOwner = Hwnd(owner);
    choice.rgbResult = color_ & 0xFFFFFF;  // COLORREF: red in the lowest byte, as Color()
    choice.lpCustColors = customColors_;
    choice.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
    const ChooserCalls& calls = Choosers();
    // CommDlgExtendedError is required before the dialog opens, since without it a FALSE result
    // could not be sorted into a cancel (0) or a failure (an error code).
    if (calls.ChooseColorW == nullptr || calls.CommDlgExtendedError == nullptr)
        ChooserMissing("colour chooser");
    if (!calls.ChooseColorW(&choice)) {
        const DWORD error = calls.CommDlgExtendedError();
        if (error == 0) throw forms::DialogCancelled();
        throw std::runtime_error("The colour chooser failed (error " + std::to_string(error) +
                                 ").");
    }
    // Reached only after OK; a cancel or a failure has thrown by now and left color_ as it was.
    color_ = choice.rgbResult & 0xFFFFFF;
}

void CommonDialogs::ShowOpen(forms::WindowHandle owner) {
    // Room for any path Windows can give, long paths included.
    std::vector<wchar_t> buffer(32768, L'\0');
    // Pairs of shown name and patterns, each string ended by a null. The literal's own terminator
    // after the last \0 makes the double null that closes the list.
    static constexpr wchar_t kFilter[] =
        L"Images\0*.gif;*.jpg;*.jpeg;*.bmp;*.png\0All files\0*.*\0";
    OPENFILENAMEW open{};
    open.lStructSize = sizeof open;
    open.hwndOwner = Hwnd(owner);
    open.lpstrFilter = kFilter;
    // Filters count from 1, so this selects "Images".
    open.nFilterIndex = 1;
    open.lpstrFile = buffer.data();
    // The size is in characters, not bytes, and includes the closing null. The buffer's zero fill
    // also means that the dialog starts with no file name.
    open.nMaxFile = static_cast<DWORD>(buffer.size());
    // The current folder stays where it was: the program never depends on it, and a chooser
    // that moved it would hold the picture's folder open.
    open.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                 OFN_NOCHANGEDIR | OFN_DONTADDTORECENT;
    const ChooserCalls& calls = Choosers();
    if (calls.GetOpenFileNameW == nullptr || calls.CommDlgExtendedError == nullptr)
        ChooserMissing("file chooser");
    if (!calls.GetOpenFileNameW(&open)) {
        const DWORD error = calls.CommDlgExtendedError();
        if (error == 0) throw forms::DialogCancelled();
        throw std::runtime_error("The file chooser failed (error " + std::to_string(error) + ").");
    }
    // Passing the pointer stops the text at its first null; the whole vector would bring its
    // unused zeros along.
    fileName_ = Utf8(buffer.data());
}

}  // namespace raravoz::win32
