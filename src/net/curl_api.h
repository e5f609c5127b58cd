// The libcurl functions of the transfers, reached through one table that is
// filled when the first transfer starts by opening the shared library, so
// that start-up does not pay for libcurl and the TLS, SSH, LDAP and
// Kerberos libraries it brings. Nothing else calls libcurl.
#pragma once
#include <curl/curl.h>

namespace miro::net {

inline constexpr const char kCurlLibrary[] = "libcurl.so.4";

// Each entry is the function curl_<name>.
#define MIRO_CURL_FUNCTIONS(X) \
  X(global_init)               \
  X(easy_init)                 \
  X(easy_setopt)               \
  X(easy_getinfo)              \
  X(easy_cleanup)              \
  X(easy_strerror)             \
  X(slist_append)              \
  X(slist_free_all)            \
  X(multi_init)                \
  X(multi_cleanup)             \
  X(multi_add_handle)          \
  X(multi_remove_handle)       \
  X(multi_perform)             \
  X(multi_poll)                \
  X(multi_info_read)           \
  X(multi_strerror)

struct CurlApi {
#define MIRO_CURL_MEMBER(name) decltype(&::curl_##name) name;
  MIRO_CURL_FUNCTIONS(MIRO_CURL_MEMBER)
#undef MIRO_CURL_MEMBER
};

// The table, loaded (and libcurl initialised) on first use; throws a
// runtime_error naming the library when it cannot be loaded.
const CurlApi& Curl();

}  // namespace miro::net
