#pragma once

namespace core {
// Makes the game's components known to scene files by their class names.
void RegisterGameComponents();
}  // namespace core
