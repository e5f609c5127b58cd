// The registry: a tree of keys holding typed values, kept in one SQLite
// file ($XDG_CONFIG_HOME/mirosoka/registry.sqlite3, or the file that
// MIROSOKA_REGISTRY names) that every runtime of the user shares.
//
// Seven roots (0 HKEY_CLASSES_ROOT, 1 HKEY_CURRENT_USER, 2
// HKEY_LOCAL_MACHINE, 3 HKEY_USERS, 4 HKEY_PERFORMANCE_DATA, 5
// HKEY_CURRENT_CONFIG, 6 HKEY_DYN_DATA) each hold a tree of keys. Key and
// value names are CP932 bytes compared ignoring ASCII case (whole
// characters stepped); a key path separates its names with "\" (never the
// trail byte 0x5C of "表"). Values carry the Windows type numbers (REG_SZ
// 1, REG_EXPAND_SZ 2, REG_BINARY 3, REG_DWORD 4 little-endian ...); the
// value named "" is a key's default value.
//
// Every change is one transaction, so processes sharing the file see each
// other's changes whole; a busy file is waited for (up to 10 s).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace miro::reg {

inline constexpr int kRootCount = 7;
enum ValueType : uint32_t { kNone = 0, kSz = 1, kExpandSz = 2, kBinary = 3, kDword = 4, kMultiSz = 7 };

// A key: its row in the store (roots are rows too).
using KeyId = int64_t;

struct Value {
  uint32_t type = kNone;
  std::string data;
};

// The store's file: MIROSOKA_REGISTRY, else
// $XDG_CONFIG_HOME/mirosoka/registry.sqlite3 ($HOME/.config when unset).
std::string DefaultStorePath();

// ASCII letters upper-cased, whole characters stepped: the form names are
// compared and ordered by.
std::string FoldName(std::string_view name);

class Store {
 public:
  // Opens (making it, and its folder, when missing) the store at a native
  // path; nothing when it cannot be opened.
  static std::unique_ptr<Store> Open(const std::string& native);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  KeyId Root(int root) const { return root + 1; }
  bool IsRoot(KeyId key) const { return key >= 1 && key <= kRootCount; }
  bool KeyExists(KeyId key);

  // The key at path below base ("" is base itself), making the missing
  // keys on the way when create is set; nothing when it cannot be reached.
  std::optional<KeyId> OpenKey(KeyId base, std::string_view path, bool create);

  std::optional<Value> GetValue(KeyId key, std::string_view name);
  // False when the key no longer exists or the store cannot be written.
  bool SetValue(KeyId key, std::string_view name, const Value& value);
  // False when there was no such value.
  bool DeleteValue(KeyId key, std::string_view name);

  // The names of the direct subkeys, in folded-name order.
  std::vector<std::string> SubKeys(KeyId key);

  // Deletes the key at path below base with everything under it. A root,
  // or a path without any name, is never deleted. False when there was no
  // such key.
  bool DeleteKey(KeyId base, std::string_view path);

 private:
  explicit Store(sqlite3* db) : db_(db) {}
  bool Exec(const char* sql);
  std::optional<KeyId> Child(KeyId parent, std::string_view name);
  // OpenKey within a transaction already begun; made tells whether keys
  // were added.
  std::optional<KeyId> Walk(KeyId base, std::string_view path, bool create, bool& made);

  sqlite3* db_;
};

// The one store of this process, at DefaultStorePath(), opened on first
// use; nullptr when it cannot be opened.
Store* Shared();

// The open key of a program: its root, its key and the path it was opened
// by (shown in confirmations).
struct OpenKey {
  int root = 1;
  KeyId key = 0;
  std::string path;
};

// Opens key below root: a key beginning with "\" is taken from the root,
// any other from the current key when one is open under the same root
// (a different root closes it), else from the root; missing keys are made.
// The path grows as the program wrote it ("A" then "B" gives "A\B").
// Nothing for a root outside 0-6 or a key that cannot be opened.
std::optional<OpenKey> OpenFrom(Store& store, const std::optional<OpenKey>& current, int64_t root,
                                std::string_view key);

// Deletes key ("\" first: from the root, else below the open key).
bool DeleteKeyFrom(Store& store, const OpenKey& open, std::string_view key);

// REG_DWORD data: four bytes, little-endian, read as signed.
int32_t DwordOf(std::string_view data);
std::string DwordBytes(int32_t value);

}  // namespace miro::reg
