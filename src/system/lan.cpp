#include "system/lan.h"

#include <dlfcn.h>
#include <libsmbclient.h>

#include <cstring>

namespace miro::lan {
namespace {

constexpr int kTimeoutMs = 5000;

// The library's entry points, found once.
struct Library {
  SMBCCTX* (*newContext)(void) = nullptr;
  SMBCCTX* (*initContext)(SMBCCTX*) = nullptr;
  int (*freeContext)(SMBCCTX*, int) = nullptr;
  void (*setAuth)(SMBCCTX*, smbc_get_auth_data_fn) = nullptr;
  void (*setTimeout)(SMBCCTX*, int) = nullptr;
  void (*setDebug)(SMBCCTX*, int) = nullptr;
  smbc_opendir_fn (*opendir)(SMBCCTX*) = nullptr;
  smbc_readdir_fn (*readdir)(SMBCCTX*) = nullptr;
  smbc_closedir_fn (*closedir)(SMBCCTX*) = nullptr;
  bool ok = false;
};

template <typename F>
bool Find(void* handle, const char* name, F& f) {
  f = reinterpret_cast<F>(::dlsym(handle, name));
  return f != nullptr;
}

const Library& Smb() {
  // A function-local static is initialized once even under concurrent first calls; the handle is
  // never closed, so the found pointers stay valid.
  static const Library lib = [] {
    Library l;
    void* h = ::dlopen("libsmbclient.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!h) return l;
    // && stops at the first missing symbol, leaving ok false, and every listing then comes back
    // empty.
    l.ok = Find(h, "smbc_new_context", l.newContext) && Find(h, "smbc_init_context", l.initContext) &&
           Find(h, "smbc_free_context", l.freeContext) && Find(h, "smbc_setFunctionAuthData", l.setAuth) &&
           Find(h, "smbc_setTimeout", l.setTimeout) && Find(h, "smbc_setDebug", l.setDebug) &&
           Find(h, "smbc_getFunctionOpendir", l.opendir) && Find(h, "smbc_getFunctionReaddir", l.readdir) &&
           Find(h, "smbc_getFunctionClosedir", l.closedir);
    return l;
  }();
  return lib;
}

// Anonymous: no user name, no password.
void Anonymous(const char*, const char*, char* workgroup, int, char* user, int userLen, char* password,
               int passwordLen) {
  (void)workgroup;
  if (userLen > 0) user[0] = '\0';
  if (passwordLen > 0) password[0] = '\0';
}

struct Entry {
  unsigned type;
  std::string name;
};

// The entries of one smb:// address; none when it cannot be listed.
std::vector<Entry> List(const std::string& url) {
  const Library& lib = Smb();
  if (!lib.ok) return {};
  SMBCCTX* ctx = lib.newContext();
  if (!ctx) return {};
  lib.setDebug(ctx, 0);
  lib.setTimeout(ctx, kTimeoutMs);
  lib.setAuth(ctx, Anonymous);
  std::vector<Entry> out;
  // The context initContext returns is the one used from here on; when it fails, ctx is still
  // freed below and the list stays empty.
  if (SMBCCTX* ready = lib.initContext(ctx)) {
    ctx = ready;
    if (SMBCFILE* dir = lib.opendir(ctx)(ctx, url.c_str())) {
      while (struct smbc_dirent* e = lib.readdir(ctx)(ctx, dir))
        out.push_back({e->smbc_type, std::string(e->name, strnlen(e->name, e->namelen + 1))});
      lib.closedir(ctx)(ctx, dir);
    }
  }
  lib.freeContext(ctx, 1);
  return out;
}

std::vector<std::string> NamesOfType(const std::string& url, unsigned type) {
  std::vector<std::string> names;
  for (const Entry& e : List(url))
    if (e.type == type && !e.name.empty()) names.push_back(e.name);
  return names;
}

// A name as it may stand in an address: no "/" or "\" of its own.
bool Plain(const std::string& name) { return !name.empty() && name.find_first_of("/\\") == std::string::npos; }

}  // namespace

std::vector<std::string> Workgroups() { return NamesOfType("smb://", SMBC_WORKGROUP); }

std::vector<std::string> Computers(const std::string& workgroup) {
  // Plain rejects an empty name or one with a separator, so "a/b" yields an empty list instead of
  // a deeper address.
  if (!Plain(workgroup)) return {};
  return NamesOfType("smb://" + workgroup + "/", SMBC_SERVER);
}

std::vector<std::string> Shares(const std::string& computer) {
  if (!Plain(computer)) return {};
  return NamesOfType("smb://" + computer + "/", SMBC_FILE_SHARE);
}

}  // namespace miro::lan
