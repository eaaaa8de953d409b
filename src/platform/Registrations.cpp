#include "platform/Registrations.h"

namespace platform {

Registrations& Panels() {
  static Registrations list;
  return list;
}

}  // namespace platform
