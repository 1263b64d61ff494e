// Whether this build runs under a sanitizer: some tests cannot work there
// (an address space limit, a preloaded library, a run without /proc).
#pragma once

// g++ names a sanitizer with a macro of its own; clang answers __has_feature,
// which g++ 12 lacks.
#ifdef __has_feature
#define SELFTEST_HAS_FEATURE(name) __has_feature(name)
#else
#define SELFTEST_HAS_FEATURE(name) 0
#endif

namespace selftest {

#if defined(__SANITIZE_ADDRESS__) || SELFTEST_HAS_FEATURE(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

#if defined(__SANITIZE_THREAD__) || SELFTEST_HAS_FEATURE(thread_sanitizer)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif

inline constexpr bool kSanitized = kAddressSanitizer || kThreadSanitizer;

}  // namespace selftest
