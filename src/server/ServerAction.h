#pragma once
#include <string>

#include "platform/Component.h"
#include "platform/Http.h"
#include "platform/Routine.h"

namespace server {

// One thing a panel asks of the game server (an entry payment, an upload, a login), run as a
// job: a routine of the component that owns the action, which builds its form, awaits the reply
// through Post and handles it once. While the job runs a second Start is refused and sends
// nothing, so a double tap, or a tap after the loading overlay gave up, never pays twice. The
// job dies with its owner; its reply is then never handled.
//
//   class Shop : public platform::Component {
//     server::ServerAction buy_{*this};
//     void OnTap() override { buy_.Start(Buy()); }
//     platform::Routine Buy() {
//       platform::FormFields form = {{"type", "2"}};
//       platform::HttpReply reply = co_await buy_.Post("getslny", std::move(form));
//       if (reply.network_error) ...
//     }
//   };
class ServerAction {
 public:
  explicit ServerAction(platform::Component& owner) : owner_(owner) {}
  ServerAction(const ServerAction&) = delete;
  ServerAction& operator=(const ServerAction&) = delete;

  // Runs `job` unless this action's previous job still runs or the scene is being left (the
  // reply could never be handled, yet the server would act on the request). False when refused.
  bool Start(platform::Routine job);
  bool Running() const;
  // The exchange itself: yields the reply, or a network error when there was no answer in time
  // or the transport went away.
  platform::Pending<platform::HttpReply> Post(const std::string& endpoint,
                                              platform::FormFields fields) const;

 private:
  platform::Component& owner_;
  platform::RoutineId job_ = 0;
};

}  // namespace server
