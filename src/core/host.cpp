#include "core/host.h"

namespace miro {

// The classic Windows colours, for hosts that know no better.
unsigned Host::SystemColor(int index) const {
  auto rgb = [](unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); };
  switch (index) {
    case 0: return rgb(212, 208, 200);   // scroll bar
    case 1: return rgb(58, 110, 165);    // desktop
    case 2: return rgb(10, 36, 106);     // active caption
    case 3: return rgb(128, 128, 128);   // inactive caption
    case 4: return rgb(212, 208, 200);   // menu
    case 5: return rgb(255, 255, 255);   // window
    case 13: return rgb(10, 36, 106);    // highlight
    default: return 0;
  }
}

}  // namespace miro
