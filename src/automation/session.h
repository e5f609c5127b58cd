// What the office and database commands keep for an interpreter: the open
// database connection and its last result, the office applications. Kept
// apart from the interpreter and released when it goes, so every
// connection is closed at exit.
#pragma once
#include <memory>
#include <optional>

#include "automation/db.h"
#include "core/interp.h"

namespace miro::automation {

struct Session {
  std::unique_ptr<db::Connection> connection;
  std::optional<db::Recordset> records;
};

// The session of the interpreter, made on first use.
Session& SessionOf(TMiroBase& m);

}  // namespace miro::automation
