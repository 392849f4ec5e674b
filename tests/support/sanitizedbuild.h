#pragma once

// True in a build made with AddressSanitizer or ThreadSanitizer (tools/run-tests.sh sets them
// in CMAKE_CXX_FLAGS): its code runs several times slower and holds more memory than the
// program's own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitizedBuild = true;
#else
constexpr bool sanitizedBuild = false;
#endif
#else
constexpr bool sanitizedBuild = false;
#endif
