// Which sanitizer a test program is built with, for the few checks that judge time or
// CPU. ThreadSanitizer runs our code five to fifteen times slower, and make test runs
// four tests per core, so a bound on elapsed time or CPU cannot tell a fault from the
// sanitizer's own cost there. Such bounds are judged in the normal and the
// AddressSanitizer builds, which run the same tests; under ThreadSanitizer the test
// still runs every step, for the races it may show.
#pragma once

#if defined(__SANITIZE_THREAD__)
inline constexpr bool kUnderThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kUnderThreadSanitizer = true;
#else
inline constexpr bool kUnderThreadSanitizer = false;
#endif
#else
inline constexpr bool kUnderThreadSanitizer = false;
#endif

// Whether checks of elapsed time and CPU are judged in this build.
inline constexpr bool kTimeBoundsHold = !kUnderThreadSanitizer;
