// What the window side lends the office objects: the clipboard that the
// spreadsheet's paste reads, and the printer of the interpreter that their
// print commands use. Connected once the interpreter exists.
#pragma once

namespace miro {

class TMiroBase;

void ConnectOfficeServices(TMiroBase& m);

}  // namespace miro
