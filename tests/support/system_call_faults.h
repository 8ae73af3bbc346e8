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

template <typename Fn>
struct Hook;

// One hook per entry of the table: a before-call action that may fail the call, counted per
// entry. The table holds plain function pointers, so the state lives in statics.
template <typename R, typename... A>
struct Hook<R (*)(A...)> {
    template <auto Entry>
    struct For {
        // Returns an errno value to fail the call with, or 0 to let it through.
        static inline std::function<int(A...)> before;
        static inline std::function<void(R, A...)> after;

        static R Call(A... args) {
            if (before) {
                if (const int error = before(args...); error != 0) {
                    errno = error;
                    return static_cast<R>(-1);
                }
            }
            const R result = (RealSystemCalls().*Entry)(args...);
            if (after) {
                const int savedErrno = errno;
                after(result, args...);
                errno = savedErrno;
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

// Makes the Nth call (counted from 1) through the table entry fail with error; the others run.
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
// errno value to fail the call with, or 0.
template <auto Entry, typename Action>
void BeforeEachCall(Action action) {
    using H = detail::HookFor<Entry>;
    H::Install();
    H::before = action;
}

}  // namespace raravoz::testing
