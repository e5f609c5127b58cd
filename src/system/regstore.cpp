/*
 * Keeps a registry-style tree of keys and typed values in an SQLite database, reached through the
 * Sqlite() function table. Keys are rows of keys linked by parent id, with ids 1 to 7 reserved for
 * the seven roots the schema inserts. Values are rows of vals, found by key id and folded name.
 * Names are stored as given beside their FoldName form, and lookup and uniqueness use only the
 * folded column, so "Software" and "SOFTWARE" are one key. Stmt and Transaction are scope guards.
 * OpenKey, SetValue and DeleteKey run inside BEGIN IMMEDIATE and roll back when their scope ends
 * without a commit.
 */
#include "system/regstore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "core/sjis.h"
#include "system/sqlite_api.h"

namespace miro::reg {
namespace {

// A prepared statement, finalised when it goes.
class Stmt {
 public:
  // A failed prepare leaves s_ null; Step then reports SQLITE_ERROR, so callers learn of the
  // failure when they step.
  Stmt(sqlite3* db, const char* sql) { Sqlite().prepare_v2(db, sql, -1, &s_, nullptr); }
  ~Stmt() { Sqlite().finalize(s_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  bool ok() const { return s_ != nullptr; }
  Stmt& Bind(int i, int64_t v) {
    Sqlite().bind_int64(s_, i, v);
    return *this;
  }
  Stmt& Bind(int i, std::string_view v) {
    // Names are bound as blobs, so they compare byte by byte. SQLITE_TRANSIENT makes SQLite copy
    // the bytes, so temporaries such as FoldName's result may die right after Bind.
    Sqlite().bind_blob(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return s_ ? Sqlite().step(s_) : SQLITE_ERROR; }
  // For statements that return no rows: success is SQLITE_DONE, and a row or an error both count
  // as failure.
  bool Run() { return Step() == SQLITE_DONE; }
  int64_t Int(int col) { return Sqlite().column_int64(s_, col); }
  std::string Blob(int col) {
    auto* p = static_cast<const char*>(Sqlite().column_blob(s_, col));
    // SQLite returns a null pointer for a NULL or zero-length blob; either gives an empty string.
    return p ? std::string(p, static_cast<size_t>(Sqlite().column_bytes(s_, col))) : std::string();
  }

 private:
  sqlite3_stmt* s_ = nullptr;
};

// BEGIN IMMEDIATE ... COMMIT; rolled back unless committed.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) {
    // IMMEDIATE takes the write lock at once, so no other process can write between a check and
    // the write that follows it; the wait is bounded by busy_timeout.
    begun_ = Sqlite().exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~Transaction() {
    if (begun_) Sqlite().exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  bool ok() const { return begun_; }
  bool Commit() {
    if (!begun_) return false;
    // Cleared first, so the destructor never issues a second rollback after a commit attempt.
    begun_ = false;
    if (Sqlite().exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    Sqlite().exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }

 private:
  sqlite3* db_;
  bool begun_ = false;
};

// Roots are rows 1 to 7 with parent 0 and distinct folds, so they satisfy the unique (parent,
// fold) index. Root(r) relies on these ids being r + 1. INSERT OR IGNORE lets the schema run again
// on an existing file.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL,"
    " name BLOB NOT NULL, fold BLOB NOT NULL);"
    "CREATE UNIQUE INDEX IF NOT EXISTS keys_child ON keys(parent, fold);"
    "CREATE TABLE IF NOT EXISTS vals(key INTEGER NOT NULL, name BLOB NOT NULL,"
    " fold BLOB NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, fold));"
    "INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES"
    " (1, 0, '', '0'), (2, 0, '', '1'), (3, 0, '', '2'), (4, 0, '', '3'),"
    " (5, 0, '', '4'), (6, 0, '', '5'), (7, 0, '', '6');";

// The names of a key path, split at "\" where a character starts; empty
// names (doubled or outer separators) are skipped.
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> names;
  const char* b = path.data();
  const char* e = b + path.size();
  const char* start = b;
  // Stepping by whole characters keeps a trail byte 0x5C from being taken as a separator;
  // "\\A\\\\B\\" yields "A" and "B".
  for (const char* q = b; q < e; q += CharLen(q, e)) {
    if (*q != '\\') continue;
    if (q > start) names.emplace_back(start, static_cast<size_t>(q - start));
    start = q + 1;
  }
  if (e > start) names.emplace_back(start, static_cast<size_t>(e - start));
  return names;
}

}  // namespace

std::string DefaultStorePath() {
  if (const char* store = std::getenv("MIROSOKA_REGISTRY"); store && *store) return store;
  std::string config;
  // XDG_CONFIG_HOME is used only when absolute. Otherwise $HOME/.config is used, which becomes
  // "/.config" when HOME is unset.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') config = xdg;
  else config = std::string(std::getenv("HOME") ? std::getenv("HOME") : "") + "/.config";
  return config + "/mirosoka/registry.sqlite3";
}

std::string FoldName(std::string_view name) {
  std::string out(name);
  char* b = out.data();
  char* e = b + out.size();
  for (char* q = b; q < e; q += CharLen(q, e))
    if (*q >= 'a' && *q <= 'z') *q = static_cast<char>(*q - 'a' + 'A');
  return out;
}

std::unique_ptr<Store> Store::Open(const std::string& native) {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::path(native).parent_path();
  // Errors land in ec and are ignored here; a missing folder makes the open below fail instead.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  // Made private to the user before SQLite sees it.
  if (int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
  if (!SqliteLibrary()) return nullptr;
  sqlite3* db = nullptr;
  if (Sqlite().open_v2(native.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // open_v2 can return a handle even when it fails, and that handle must still be closed.
    Sqlite().close(db);
    return nullptr;
  }
  // The busy timeout is in milliseconds: each statement waits up to 10 s for another process's
  // lock.
  Sqlite().busy_timeout(db, 10000);
  // A write-ahead log: readers never wait for writers, commits stay cheap.
  Sqlite().exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  std::unique_ptr<Store> store(new Store(db));
  // t is declared after store, so on an early return it rolls back before store's destructor
  // closes the connection.
  Transaction t(db);
  if (!t.ok() || !store->Exec(kSchema) || !t.Commit()) return nullptr;
  return store;
}

Store::~Store() { Sqlite().close(db_); }

bool Store::Exec(const char* sql) { return Sqlite().exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool Store::KeyExists(KeyId key) {
  Stmt s(db_, "SELECT 1 FROM keys WHERE id = ?");
  return s.Bind(1, key).Step() == SQLITE_ROW;
}

std::optional<KeyId> Store::Child(KeyId parent, std::string_view name) {
  Stmt s(db_, "SELECT id FROM keys WHERE parent = ? AND fold = ?");
  if (s.Bind(1, parent).Bind(2, FoldName(name)).Step() != SQLITE_ROW) return std::nullopt;
  return s.Int(0);
}

std::optional<KeyId> Store::OpenKey(KeyId base, std::string_view path, bool create) {
  Transaction t(db_);
  if (!t.ok()) return std::nullopt;
  bool made = false;
  auto key = Walk(base, path, create, made);
  // Only a walk that inserted keys commits; a pure lookup ends in t's rollback, which changes
  // nothing. A failed commit discards the new ids, so nothing is returned.
  if (made && !t.Commit()) return std::nullopt;
  return key;
}

std::optional<KeyId> Store::Walk(KeyId base, std::string_view path, bool create, bool& made) {
  // The base must exist; an empty path then returns the base itself.
  if (!KeyExists(base)) return std::nullopt;
  KeyId key = base;
  for (std::string_view name : SplitPath(path)) {
    if (auto child = Child(key, name)) {
      key = *child;
      continue;
    }
    if (!create) return std::nullopt;
    Stmt insert(db_, "INSERT INTO keys(parent, name, fold) VALUES (?, ?, ?)");
    if (!insert.Bind(1, key).Bind(2, name).Bind(3, FoldName(name)).Run()) return std::nullopt;
    // The new row's id becomes the parent for the next name.
    key = Sqlite().last_insert_rowid(db_);
    made = true;
  }
  return key;
}

std::optional<Value> Store::GetValue(KeyId key, std::string_view name) {
  Stmt s(db_, "SELECT type, data FROM vals WHERE key = ? AND fold = ?");
  if (s.Bind(1, key).Bind(2, FoldName(name)).Step() != SQLITE_ROW) return std::nullopt;
  return Value{static_cast<uint32_t>(s.Int(0)), s.Blob(1)};
}

bool Store::SetValue(KeyId key, std::string_view name, const Value& value) {
  Transaction t(db_);
  // The key check runs inside the transaction, so no other process can delete the key before the
  // write.
  if (!t.ok() || !KeyExists(key)) return false;
  // REPLACE on the (key, fold) primary key overwrites an existing value, including its stored name
  // spelling.
  Stmt s(db_, "INSERT OR REPLACE INTO vals(key, name, fold, type, data) VALUES (?, ?, ?, ?, ?)");
  if (!s.Bind(1, key).Bind(2, name).Bind(3, FoldName(name)).Bind(4, int64_t{value.type}).Bind(5, value.data).Run())
    return false;
  return t.Commit();
}

bool Store::DeleteValue(KeyId key, std::string_view name) {
  Stmt s(db_, "DELETE FROM vals WHERE key = ? AND fold = ?");
  // There is no transaction here; changes() counts this statement's rows, so 0 means no such
  // value.
  return s.Bind(1, key).Bind(2, FoldName(name)).Run() && Sqlite().changes(db_) > 0;
}

std::vector<std::string> Store::SubKeys(KeyId key) {
  std::vector<std::string> names;
  // Ordering by the folded blob sorts by the bytes of the upper-cased names.
  Stmt s(db_, "SELECT name FROM keys WHERE parent = ? ORDER BY fold");
  s.Bind(1, key);
  while (s.Step() == SQLITE_ROW) names.push_back(s.Blob(0));
  return names;
}

bool Store::DeleteKey(KeyId base, std::string_view path) {
  // "" or "\\" names no key, so base itself is never deleted.
  if (SplitPath(path).empty()) return false;
  Transaction t(db_);
  if (!t.ok()) return false;
  bool made = false;
  auto key = Walk(base, path, false, made);
  if (!key || IsRoot(*key)) return false;
  // The recursive CTE collects the key and every descendant through parent links.
  const char* kTree = "WITH RECURSIVE tree(id) AS (SELECT ? UNION ALL"
                      " SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) ";
  Stmt values(db_, (std::string(kTree) + "DELETE FROM vals WHERE key IN tree").c_str());
  Stmt keys(db_, (std::string(kTree) + "DELETE FROM keys WHERE id IN tree").c_str());
  // Values go first, then keys, both inside t, so a failure in either keeps the whole tree.
  if (!values.Bind(1, *key).Run() || !keys.Bind(1, *key).Run()) return false;
  return t.Commit();
}

Store* Shared() {
  static std::unique_ptr<Store> store;
  // A failed open leaves store null, so the next call tries again.
  if (!store) store = Store::Open(DefaultStorePath());
  return store.get();
}

std::optional<OpenKey> OpenFrom(Store& store, const std::optional<OpenKey>& current, int64_t root,
                                std::string_view key) {
  if (root < 0 || root >= kRootCount) return std::nullopt;
  bool absolute = !key.empty() && key[0] == '\\';
  // Current root 1 at "A": key "B" opens below it with path "A\B", while "\C" opens from the root
  // with path "C".
  bool underOpen = !absolute && current && current->root == root;
  std::string_view rest = absolute ? key.substr(1) : key;
  KeyId base = underOpen ? current->key : store.Root(static_cast<int>(root));
  auto id = store.OpenKey(base, rest, true);
  if (!id) return std::nullopt;
  std::string path = underOpen ? current->path + "\\" + std::string(key) : std::string(rest);
  return OpenKey{static_cast<int>(root), *id, std::move(path)};
}

bool DeleteKeyFrom(Store& store, const OpenKey& open, std::string_view key) {
  bool absolute = !key.empty() && key[0] == '\\';
  // A lone "\" leaves an empty path, which DeleteKey refuses.
  return store.DeleteKey(absolute ? store.Root(open.root) : open.key, absolute ? key.substr(1) : key);
}

int32_t DwordOf(std::string_view data) {
  uint32_t v = 0;
  // Missing bytes read as zero and extra bytes are ignored: "\x01\x02" gives 513.
  for (size_t i = 0; i < data.size() && i < 4; ++i) v |= uint32_t{static_cast<unsigned char>(data[i])} << (8 * i);
  return static_cast<int32_t>(v);
}

std::string DwordBytes(int32_t value) {
  auto v = static_cast<uint32_t>(value);
  std::string out(4, '\0');
  // -1 gives FF FF FF FF.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

}  // namespace miro::reg
