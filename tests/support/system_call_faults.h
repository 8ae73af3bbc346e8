// Test helpers over the system call table: make one call fail at its Nth use, or act around it.
#pragma once

#include <cerrno>
#include <functional>
#include <memory>
#include <type_traits>

#include "core/system_calls.h"

namespace raravoz::testing {

// Puts the real system calls back when it goes, whatever a test changed meanwhile.
class RestoreSystemCalls {
  public:
    RestoreSystemCalls() = default;
    ~RestoreSystemCalls() { Sys() = RealSystemCalls(); }
    RestoreSystemCalls(const RestoreSystemCalls&) = delete;
    RestoreSystemCalls& operator=(const RestoreSystemCalls&) = delete;
};

namespace detail {

// What a failed call returns: -1 or a null pointer on POSIX; on Windows FALSE,
// INVALID_HANDLE_VALUE or INVALID_FILE_ATTRIBUTES.
template <typename R>
R FailureValue() {
#ifdef _WIN32
    if constexpr (std::is_pointer_v<R>) {
        return INVALID_HANDLE_VALUE;
    } else if constexpr (std::is_same_v<R, DWORD>) {
        return INVALID_FILE_ATTRIBUTES;
    } else {
        return FALSE;
    }
#else
    if constexpr (std::is_pointer_v<R>) {
        return nullptr;
    } else {
        return static_cast<R>(-1);
    }
#endif
}

inline int LastError() {
#ifdef _WIN32
    return static_cast<int>(GetLastError());
#else
    return errno;
#endif
}

inline void SetError(int error) {
#ifdef _WIN32
    SetLastError(static_cast<DWORD>(error));
#else
    errno = error;
#endif
}

template <typename Fn>
struct Hook;

// One hook per entry of the table: a before-call action that may fail the call, counted per
// entry. The table holds plain function pointers, so the state lives in statics.
template <typename R, typename... A>
struct Hook<R (*)(A...)> {
    template <auto Entry>
    struct For {
        // Returns an error (errno, or a Windows error code) to fail the call with, or 0 to let
        // it through.
        static inline std::function<int(A...)> before;
        static inline std::function<void(R, A...)> after;

        static R Call(A... args) {
            if (before) {
                if (const int error = before(args...); error != 0) {
                    SetError(error);
                    return FailureValue<R>();
                }
            }
            const R result = (RealSystemCalls().*Entry)(args...);
            if (after) {
                const int saved = LastError();
                after(result, args...);
                SetError(saved);
            }
            return result;
        }
        static void Install() {
            before = nullptr;
            after = nullptr;
            Sys().*Entry = &Call;
        }
    };
};

template <auto Entry>
using HookFor = typename Hook<
    std::remove_cvref_t<decltype(std::declval<SystemCalls&>().*Entry)>>::template For<Entry>;

}  // namespace detail

// Makes the Nth call (counted from 1) through the table entry fail with error (errno, or a
// Windows error code) without making it; the others run.
template <auto Entry>
void FailNthCall(int nth, int error) {
    using H = detail::HookFor<Entry>;
    H::Install();
    auto count = std::make_shared<int>(0);
    H::before = [=](auto...) { return ++*count == nth ? error : 0; };
}

// Runs action (with the call's result and arguments) after each real call of the entry.
template <auto Entry, typename Action>
void AfterEachCall(Action action) {
    using H = detail::HookFor<Entry>;
    H::Install();
    H::after = action;
}

// Runs action (with the call's arguments) before each real call of the entry; it returns an
// error to fail the call with, or 0.
template <auto Entry, typename Action>
void BeforeEachCall(Action action) {
    using H = detail::HookFor<Entry>;
    H::Install();
    H::before = action;
}

}  // namespace raravoz::testing
