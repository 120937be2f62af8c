/*
 * Opens libcurl at run time with dlopen and binds every function listed in ZARNE_CURL_FUNCTIONS
 * into one Curl table. It then runs curl's global initialisation. libcurl() does this once through
 * a function-local static and hands every caller the same table or reason for failure. curl()
 * gives the table to code that runs only after that succeeded.
 */
#include "libcurl.hpp"

#include <dlfcn.h>

#include <cassert>

namespace zarne_client::detail {
namespace {

// The soname of the interface curl.h describes.
constexpr const char* LIBRARY = "libcurl.so.4";

template <class Function>
bool bind(void* library, const char* name, Function& function) {
  // dlsym yields an untyped pointer; the cast gives it the exact type curl.h declares, and null
  // means the library lacks the symbol.
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

std::expected<Curl, std::string> open() {
  // Kept open for the life of the process, as a linked library would be.
  void* library = dlopen(LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    // dlerror can itself return null, so a fallback message names the library instead.
    return std::unexpected(why != nullptr ? std::string(why) : std::string(LIBRARY) + " cannot be opened");
  }
  Curl curl;
// Any missing function ends the open with an error naming it, so a partly bound table is never
// returned.
#define ZARNE_CURL_BIND(name)                                            \
  if (!bind(library, "curl_" #name, curl.name)) {                        \
    return std::unexpected(std::string(LIBRARY) + " lacks curl_" #name); \
  }
  ZARNE_CURL_FUNCTIONS(ZARNE_CURL_BIND)
#undef ZARNE_CURL_BIND
  if (curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    return std::unexpected(std::string(LIBRARY) + " could not start");
  }
  return curl;
}

}  // namespace

const std::expected<Curl, std::string>& libcurl() {
  // C++ runs this initialiser exactly once even when several threads call at the same time.
  static const std::expected<Curl, std::string> opened = open();
  return opened;
}

const Curl& curl() {
  // Under NDEBUG this check disappears, so callers must keep the precondition themselves.
  assert(libcurl().has_value() && "curl() before libcurl() succeeded");
  return *libcurl();
}

}  // namespace zarne_client::detail
