#pragma once
#include "platform/Registrations.h"

namespace battle {

// The components of this folder; each one's file adds itself (platform::RegisterPanel).
inline platform::Registrations& Panels() {
  static platform::Registrations list;
  return list;
}
inline void RegisterPanels() {
  Panels().Install();
}

}  // namespace battle
