#pragma once
// CLIENT_ASAN is 1 in programs built with AddressSanitizer: g++ says so with
// __SANITIZE_ADDRESS__, clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define CLIENT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CLIENT_ASAN 1
#endif
#endif
