#pragma once
// libcurl, opened on first use rather than with the program. The libraries it brings (TLS, Kerberos,
// LDAP, SSH, IDN and more, some thirty in all) are about a third of what the dynamic loader does
// before the desktop app's window can paint, and a start that shows the sign-in form needs none of them.
// Every call into curl in this module goes through these pointers; the module does not link libcurl.
#include <curl/curl.h>

#include <expected>
#include <string>

namespace zarne_client::detail {

// clang-format off
#define ZARNE_CURL_FUNCTIONS(X) \
  X(global_init) X(free) \
  X(easy_init) X(easy_duphandle) X(easy_cleanup) X(easy_setopt) X(easy_getinfo) X(easy_strerror) \
  X(slist_append) X(slist_free_all) \
  X(multi_init) X(multi_cleanup) X(multi_setopt) X(multi_add_handle) X(multi_remove_handle) \
  X(multi_socket_action) X(multi_info_read) \
  X(url) X(url_set) X(url_get) X(url_cleanup)
// clang-format on

// libcurl's functions, each typed as curl.h declares it.
struct Curl {
#define ZARNE_CURL_POINTER(name) decltype(&::curl_##name) name = nullptr;
  ZARNE_CURL_FUNCTIONS(ZARNE_CURL_POINTER)
#undef ZARNE_CURL_POINTER
};

// Opens and initialises libcurl on the first call, from any thread, and gives the same answer ever
// after: the functions, or why the library could not be used.
const std::expected<Curl, std::string>& libcurl();

// The functions of the opened library. Only for code that runs after libcurl() succeeded (every
// exchange starts from a client whose making required it).
const Curl& curl();

}  // namespace zarne_client::detail
