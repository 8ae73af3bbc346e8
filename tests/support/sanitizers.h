// Whether the tests run under AddressSanitizer, whose shadow memory and quarantine make a
// process's peak memory say nothing of the program's own (GCC and clang tell it apart).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define RARAVOZ_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RARAVOZ_UNDER_ASAN 1
#endif
#endif
#ifndef RARAVOZ_UNDER_ASAN
#define RARAVOZ_UNDER_ASAN 0
#endif
