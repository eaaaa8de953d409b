#pragma once

namespace app {
// Makes the game's components known to scene files by their class names and wires each
// subsystem's part of the screens and services below it.
void RegisterGame();
}  // namespace app
