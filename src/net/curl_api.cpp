/*
 * Loads libcurl at run time and fills the function table from it, looking up each listed function
 * by its "curl_" name. Curl() does this once and hands out the table.
 */
#include "net/curl_api.h"

#include <dlfcn.h>

#include <stdexcept>

#include "core/sjis.h"

namespace miro::net {
namespace {

bool Fill(CurlApi& api) {
  void* lib = ::dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  bool complete = true;
#define MIRO_CURL_LOOKUP(name)                                                         \
  api.name = reinterpret_cast<decltype(&::curl_##name)>(::dlsym(lib, "curl_" #name)); \
  complete = complete && api.name;
  MIRO_CURL_FUNCTIONS(MIRO_CURL_LOOKUP)
#undef MIRO_CURL_LOOKUP
  if (complete) api.global_init(CURL_GLOBAL_DEFAULT);
  return complete;  // the library stays open for the rest of the run
}

}  // namespace

const CurlApi& Curl() {
  static CurlApi api;
  // The load happens once; a failed load is not retried, so every later call throws again.
  static const bool loaded = Fill(api);
  if (!loaded) throw std::runtime_error(SJ("通信機能(") + kCurlLibrary + SJ(")が見つかりません。"));
  return api;
}

}  // namespace miro::net
