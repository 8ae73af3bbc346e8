// The controls' objects for assistive technology over Windows' own.
#include "win32/accessible.h"

#include <oleacc.h>

#include <array>
#include <utility>

#include "win32/window_support.h"

namespace raravoz::win32 {

namespace {

constexpr wchar_t kFactsProperty[] = L"RaravozAccessibleFacts";

// The calls of the Object Accessibility library and of OLE Automation's strings, loaded when a
// tool first asks, so that a start without one loads neither.
struct AccessibleCalls {
    decltype(&::CreateStdAccessibleObject) CreateStdAccessibleObject =
        SystemFunction<decltype(::CreateStdAccessibleObject)>(L"oleacc.dll",
                                                              "CreateStdAccessibleObject");
    decltype(&::LresultFromObject) LresultFromObject =
        SystemFunction<decltype(::LresultFromObject)>(L"oleacc.dll", "LresultFromObject");
    decltype(&::SysAllocString) SysAllocString =
        SystemFunction<decltype(::SysAllocString)>(L"oleaut32.dll", "SysAllocString");
    bool found() const {
        return CreateStdAccessibleObject != nullptr && LresultFromObject != nullptr &&
               SysAllocString != nullptr;
    }
};

const AccessibleCalls& Calls() {
    static const AccessibleCalls calls;
    return calls;
}

// A control made accessible: its facts and the window procedure they were put before.
struct Subclass {
    WNDPROC previous;
    AccessibleFacts facts;
};

Subclass* SubclassOf(HWND control) {
    return static_cast<Subclass*>(GetPropW(control, kFactsProperty));
}

bool IsSelf(const VARIANT& child) {
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

HRESULT Give(const std::wstring& text, BSTR* out) {
    if (out == nullptr) return E_INVALIDARG;
    *out = Calls().SysAllocString(text.c_str());
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The control's object: its own facts for the control itself, Windows' object for the rest.
// The facts are looked up at every question, so an object a tool keeps after the control is
// gone answers as Windows' own does for a window that is no more.
class Accessible final : public IAccessible, public IOleWindow {
  public:
    Accessible(HWND control, IAccessible* standard) : control_(control), standard_(standard) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDispatch) ||
            IsEqualIID(id, IID_IAccessible)) {
            *out = static_cast<IAccessible*>(this);
        } else if (IsEqualIID(id, IID_IOleWindow)) {
            *out = static_cast<IOleWindow*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = --references_;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // IOleWindow: the control, for WindowFromAccessibleObject.
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
        if (window == nullptr) return E_POINTER;
        *window = control_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        return standard_->GetTypeInfoCount(count);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
        return standard_->GetTypeInfo(index, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID id, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override {
        return standard_->GetIDsOfNames(id, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID id, LCID locale, WORD flags,
                                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                     UINT* argument) override {
        return standard_->Invoke(member, id, locale, flags, params, result, exception, argument);
    }

    // IAccessible: what the facts say of the control itself.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        const AccessibleFacts* facts = Facts(child);
        if (facts != nullptr && !facts->name.empty()) return Give(facts->name, name);
        return standard_->get_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
        const AccessibleFacts* facts = Facts(child);
        if (facts != nullptr && !facts->description.empty())
            return Give(facts->description, description);
        return standard_->get_accDescription(child, description);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        const AccessibleFacts* facts = Facts(child);
        if (facts == nullptr || facts->role == 0) return standard_->get_accRole(child, role);
        if (role == nullptr) return E_INVALIDARG;
        VariantInitialise(*role);
        role->vt = VT_I4;
        role->lVal = facts->role;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        const HRESULT got = standard_->get_accState(child, state);
        const AccessibleFacts* facts = Facts(child);
        if (SUCCEEDED(got) && facts != nullptr && !facts->focusable && state->vt == VT_I4)
            state->lVal &= ~(STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED);
        return got;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        const AccessibleFacts* facts = Facts(child);
        if (facts != nullptr && facts->doAction) return Give(facts->action, action);
        return standard_->get_accDefaultAction(child, action);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        const AccessibleFacts* facts = Facts(child);
        if (facts == nullptr || !facts->doAction) return standard_->accDoDefaultAction(child);
        if (!IsWindowEnabled(control_)) return E_FAIL;
        facts->doAction();
        return S_OK;
    }

    // IAccessible: the rest as Windows' own object answers it.
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        return standard_->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        return standard_->get_accChildCount(count);
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
        return standard_->get_accChild(child, object);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        return standard_->get_accValue(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        return standard_->get_accHelp(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
        return standard_->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
        return standard_->get_accKeyboardShortcut(child, shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override {
        return standard_->get_accFocus(child);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
        return standard_->get_accSelection(children);
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
        return standard_->accSelect(flags, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) override {
        return standard_->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
        return standard_->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG left, LONG top, VARIANT* child) override {
        return standard_->accHitTest(left, top, child);
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
        return standard_->put_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
        return standard_->put_accValue(child, value);
    }

  private:
    ~Accessible() { standard_->Release(); }

    // The facts, for a question about the control itself while it is there.
    const AccessibleFacts* Facts(const VARIANT& child) const {
        if (!IsSelf(child)) return nullptr;
        const Subclass* subclass = SubclassOf(control_);
        return subclass != nullptr ? &subclass->facts : nullptr;
    }
    // VariantInit without OLE Automation's library: an empty variant.
    static void VariantInitialise(VARIANT& variant) { variant.vt = VT_EMPTY; }

    HWND control_;
    IAccessible* standard_;
    LONG references_ = 1;
};

// The object for the control's client area, handed to the tool that asked; 0 when the library
// is missing, so the tool gets Windows' own object.
LRESULT Answer(HWND control, WPARAM wParam) {
    const AccessibleCalls& calls = Calls();
    if (!calls.found()) return 0;
    IAccessible* standard = nullptr;
    if (FAILED(calls.CreateStdAccessibleObject(control, OBJID_CLIENT, IID_IAccessible,
                                               reinterpret_cast<void**>(&standard))) ||
        standard == nullptr)
        return 0;
    auto* object = new Accessible(control, standard);
    const LRESULT answer =
        calls.LresultFromObject(IID_IAccessible, wParam, static_cast<IAccessible*>(object));
    object->Release();
    return answer;
}

LRESULT CALLBACK AccessibleProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    Subclass* subclass = SubclassOf(control);
    if (subclass == nullptr) return DefWindowProcW(control, message, wParam, lParam);
    const WNDPROC previous = subclass->previous;
    if (message == WM_GETOBJECT &&
        static_cast<LONG>(static_cast<DWORD>(lParam)) == static_cast<LONG>(OBJID_CLIENT)) {
        const LRESULT answer = Answer(control, wParam);
        if (answer > 0) return answer;
    } else if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        RemovePropW(control, kFactsProperty);
        delete subclass;
    }
    return CallWindowProcW(previous, control, message, wParam, lParam);
}

// The role of each kind of control, in the order of forms::ControlKind: frame, check box, text
// box, label, push button, picture.
constexpr std::array<LONG, 6> kRoles{ROLE_SYSTEM_GROUPING,   ROLE_SYSTEM_CHECKBUTTON,
                                     ROLE_SYSTEM_TEXT,       ROLE_SYSTEM_STATICTEXT,
                                     ROLE_SYSTEM_PUSHBUTTON, ROLE_SYSTEM_GRAPHIC};

}  // namespace

void MakeAccessible(HWND control, AccessibleFacts facts) {
    if (control == nullptr || SubclassOf(control) != nullptr) return;
    auto* subclass = new Subclass{nullptr, std::move(facts)};
    if (SetPropW(control, kFactsProperty, subclass) == FALSE) {
        delete subclass;
        return;
    }
    subclass->previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AccessibleProc)));
}

AccessibleFacts* FactsOf(HWND control) {
    Subclass* subclass = SubclassOf(control);
    return subclass != nullptr ? &subclass->facts : nullptr;
}

AccessibleFacts PushButtonFacts(HWND control) {
    AccessibleFacts facts;
    facts.role = ROLE_SYSTEM_PUSHBUTTON;
    // As Windows' own button object presses it (Wine's has no default action): a click
    // posted, so the tool is not kept waiting while the click's chooser or dialog is open.
    facts.action = L"Press";
    facts.doAction = [control] { PostMessageW(control, BM_CLICK, 0, 0); };
    return facts;
}

AccessibleFacts FactsFor(HWND control, const forms::ControlRow& row) {
    AccessibleFacts facts;
    if (row.kind == forms::ControlKind::PushButton) {
        facts = PushButtonFacts(control);
    } else {
        facts.role = kRoles.at(static_cast<std::size_t>(row.kind));
    }
    if (row.spoken != nullptr) facts.name = Wide(row.spoken);
    return facts;
}

}  // namespace raravoz::win32
