#pragma once

#include "store/geometry.h"

namespace monitors {

// The desktop's monitors as the toolkit reports them now; empty when it reports none.
store::Monitors current();

// Whether a window's place on the desktop can be asked for and set. A Wayland client sees neither: the
// compositor places its windows and reports every one at 0,0.
bool places_known();

} // namespace monitors
