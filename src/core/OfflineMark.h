#pragma once
#include "platform/Component.h"
#include "platform/Engine.h"

namespace core {

// The home screen's small "离线" mark, shown while the last exchange with the game server found
// no server. Kept in the store, so a start that cannot reach the server shows it from the first
// frame until an exchange gets through.
class OfflineMark : public platform::Component {
 public:
  static constexpr const char* kStoreKey = "server_unreachable";
  void Start() override;
  // Every exchange ends here: `reached` when the server answered, whatever it said.
  static void Note(platform::Engine& engine, bool reached);

 private:
  void Show();
};

}  // namespace core
