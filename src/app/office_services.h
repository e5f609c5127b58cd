// What the window side lends the office objects: the clipboard that the
// spreadsheet's paste reads. Connected once the application exists.
#pragma once

namespace miro {

void ConnectOfficeServices();

}  // namespace miro
