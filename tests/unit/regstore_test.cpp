/*
 * Tests reg::Store, a registry-like tree of keys and typed values kept in one SQLite file. Each
 * test gets a fresh temporary folder, and the store file sits in a subfolder not yet there when
 * Open is called. Keys are reached from numbered roots by backslash-separated paths, names compare
 * without regard to case, and values keep their type and bytes. The last test forks writers on the
 * same file to check that changes from separate processes all arrive.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/sjis.h"
#include "system/regstore.h"

namespace miro::reg {
namespace {

class RegStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/regstore_test.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    store_ = Store::Open(File());
    ASSERT_TRUE(store_);
  }
  // The store is released before its folder is removed.
  void TearDown() override {
    store_.reset();
    std::filesystem::remove_all(root_);
  }
  std::string File() const { return root_ + "/sub/registry.sqlite3"; }

  std::string root_;
  std::unique_ptr<Store> store_;
};

// OpenFrom resolves a path below the open key when the root matches, from the named root when the
// root differs, and from the root when the path starts with a backslash. Unknown root numbers such
// as 7 and -1 give nothing. path keeps the case given, while lookups ignore case.
TEST_F(RegStoreTest, OpensRelativeToTheOpenKeyUnderTheSameRoot) {
  auto a = OpenFrom(*store_, std::nullopt, 1, "Software\\A");
  ASSERT_TRUE(a);
  auto b = OpenFrom(*store_, a, 1, "B");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->path, "Software\\A\\B");
  EXPECT_EQ(store_->OpenKey(store_->Root(1), "software\\a\\b", false), b->key);
  auto other = OpenFrom(*store_, b, 2, "B");  // another root: from that root
  ASSERT_TRUE(other);
  EXPECT_EQ(other->path, "B");
  EXPECT_EQ(store_->OpenKey(store_->Root(2), "B", false), other->key);
  auto absolute = OpenFrom(*store_, b, 1, "\\Software");
  ASSERT_TRUE(absolute);
  EXPECT_EQ(absolute->path, "Software");
  EXPECT_FALSE(OpenFrom(*store_, b, 7, "x"));
  EXPECT_FALSE(OpenFrom(*store_, b, -1, "x"));
}

// Paths split only at backslashes that are whole characters, so 表 stays one name and ソフト is its
// only child.
TEST_F(RegStoreTest, NamesWithTheTrailByteOfASeparator) {
  std::string path = SJ("表\\ソフト");  // "表" and "ソ" end in 0x5C
  auto key = store_->OpenKey(store_->Root(1), path, true);
  ASSERT_TRUE(key);
  auto parent = store_->OpenKey(store_->Root(1), SJ("表"), false);
  ASSERT_TRUE(parent);
  EXPECT_EQ(store_->SubKeys(*parent), std::vector<std::string>{SJ("ソフト")});
}

// Deleting the root (by an empty or separators-only path) fails, and so does deleting a missing
// key. Deleting A, written in another case, removes the whole a\b\c subtree with its values, after
// which writes to the removed key fail.
TEST_F(RegStoreTest, DeletesTreesButNeverRootsOrNothing) {
  KeyId r = store_->Root(1);
  auto deep = store_->OpenKey(r, "a\\b\\c", true);
  ASSERT_TRUE(deep);
  ASSERT_TRUE(store_->SetValue(*deep, "v", {kSz, "x"}));
  EXPECT_FALSE(store_->DeleteKey(r, ""));
  EXPECT_FALSE(store_->DeleteKey(r, "\\\\"));
  EXPECT_FALSE(store_->DeleteKey(r, "missing"));
  EXPECT_TRUE(store_->DeleteKey(r, "A"));
  EXPECT_FALSE(store_->KeyExists(*deep));
  EXPECT_FALSE(store_->GetValue(*deep, "v"));
  EXPECT_FALSE(store_->SetValue(*deep, "v", {kSz, "x"}));  // the key is gone
  EXPECT_TRUE(store_->KeyExists(r));
}

// Value names ignore case as well: Bin is read as BIN and deleted as bin. A zero byte inside
// binary data survives, and DwordBytes and DwordOf carry a negative number through its stored
// form.
TEST_F(RegStoreTest, ValuesKeepTypeAndBytes) {
  KeyId k = *store_->OpenKey(store_->Root(1), "k", true);
  std::string bytes("a\0b", 3);
  ASSERT_TRUE(store_->SetValue(k, "Bin", {kBinary, bytes}));
  ASSERT_TRUE(store_->SetValue(k, "D", {kDword, DwordBytes(-2)}));
  auto v = store_->GetValue(k, "BIN");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->type, kBinary);
  EXPECT_EQ(v->data, bytes);
  EXPECT_EQ(DwordOf(store_->GetValue(k, "d")->data), -2);
  EXPECT_TRUE(store_->DeleteValue(k, "bin"));
  EXPECT_FALSE(store_->DeleteValue(k, "bin"));
}

// Several processes make keys and values in one store at once: every
// change arrives.
TEST_F(RegStoreTest, ProcessesShareTheStore) {
  // Each child opens its own Store on the same file and exits with 1 at the first failed step.
  // _exit skips the exit handlers inherited from the test process.
  constexpr int kWriters = 3, kValues = 20;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto store = Store::Open(File());
      bool ok = store != nullptr;
      for (int i = 0; ok && i < kValues; ++i) {
        auto key = store->OpenKey(store->Root(1), "shared\\w" + std::to_string(w), true);
        ok = key && store->SetValue(*key, "v" + std::to_string(i), {kSz, std::to_string(i)});
      }
      ::_exit(ok ? 0 : 1);
    }
  }
  // wait collects the writers in whatever order they end, and each must have exited normally with
  // status 0.
  for (int w = 0; w < kWriters; ++w) {
    int status = 0;
    ::wait(&status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // All three subkeys and all 60 values must be present, so no concurrent write was lost.
  auto shared = store_->OpenKey(store_->Root(1), "shared", false);
  ASSERT_TRUE(shared);
  EXPECT_EQ(store_->SubKeys(*shared), (std::vector<std::string>{"w0", "w1", "w2"}));
  for (int w = 0; w < kWriters; ++w) {
    KeyId k = *store_->OpenKey(*shared, "w" + std::to_string(w), false);
    for (int i = 0; i < kValues; ++i)
      EXPECT_EQ(store_->GetValue(k, "v" + std::to_string(i))->data, std::to_string(i));
  }
}

}  // namespace
}  // namespace miro::reg
