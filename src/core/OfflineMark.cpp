#include "core/OfflineMark.h"

#include "platform/Node.h"
#include "platform/Registrations.h"

namespace core {

void OfflineMark::Start() {
  Show();
}

void OfflineMark::Show() {
  node()->SetShown(engine().store().GetInt(kStoreKey) != 0);
}

void OfflineMark::Note(platform::Engine& engine, bool reached) {
  platform::Store& store = engine.store();
  if ((store.GetInt(kStoreKey) != 0) == !reached) return;
  if (reached) {
    store.DeleteKey(kStoreKey);
  } else {
    store.SetInt(kStoreKey, 1);
  }
  if (platform::Node* scene = engine.Scene())
    if (platform::Node* mark = scene->FindOrNull("Offline"))
      if (auto* shown = mark->Get<OfflineMark>()) shown->Show();
}

[[maybe_unused]] const bool registered = platform::RegisterPanel<OfflineMark>("OfflineMark");

}  // namespace core
