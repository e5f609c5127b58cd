// What the office and database commands keep for an interpreter: the open
// database connection and its last result, the office applications. Kept
// apart from the interpreter and released when it goes, so every
// connection is closed at exit.
#pragma once
#include <memory>
#include <optional>

#include "automation/db.h"
#include "automation/object.h"
#include "core/interp.h"

namespace miro::automation {

struct Session {
  std::unique_ptr<db::Connection> connection;
  std::optional<db::Recordset> records;
  // The spreadsheet's server, application, workbook and sheet; the word
  // processor's server, application and document. Empty until set.
  ole::Variant xlServer, xlApp, xlBook, xlSheet;
  ole::Variant wdServer, wdApp, wdDoc;
};

// The session of the interpreter, made on first use.
Session& SessionOf(TMiroBase& m);

}  // namespace miro::automation
