// The word registry: every built-in command and system variable entered in
// the word table, and the handler table filled, before each run.
#pragma once

namespace miro {

class TMiroBase;

void RegisterAll(TMiroBase& m);

}  // namespace miro
