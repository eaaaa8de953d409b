#pragma once
#include <string>

#include "platform/Component.h"
#include "platform/Http.h"
#include "platform/Node.h"
#include "platform/Routine.h"

namespace server {

// Whether the player waits for an exchange behind the loading overlay: what a tap asks for, yes;
// what the game does on its own (the account check, the upload after a run, a level's stone), no.
enum class Overlay { kShown, kQuiet };

// One request on its way, awaited by a job: `co_await Exchange(...)` yields the reply, or a
// network error when there was no answer within the transport's time-out or the transport went
// away. The scene's loading overlay is up while it waits and comes down with every answer, before
// the job reads it: a refusal, a malformed reply and a network error end it the same way. Its
// ending also moves the home screen's offline mark, and a network error of an exchange the player
// waits for says so.
class Exchange {
 public:
  Exchange(platform::Engine& engine, const std::string& endpoint, platform::FormFields fields,
           Overlay overlay = Overlay::kShown);
  bool await_ready() const noexcept { return false; }
  void await_suspend(platform::Routine::Handle h) const noexcept { awaiter_.await_suspend(h); }
  platform::HttpReply await_resume();

 private:
  platform::Engine& engine_;
  Overlay overlay_;
  platform::PendingAwaiter<platform::HttpReply> awaiter_;
  platform::NodeHandle tool_;  // the Tool whose overlay this request holds; null without one
};

// One thing a panel asks of the game server (an upload, a login, a level entry), run as a job:
// a routine of the component that owns the action, which builds its form, awaits the reply
// through Post and handles it once. While the job runs a second Start is refused, sends nothing
// and says "请稍候", so a double tap never pays twice. The job dies with its owner; its reply is
// then never handled, so whatever pays goes through StaticPaidJobs instead.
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
  Exchange Post(const std::string& endpoint, platform::FormFields fields,
                Overlay overlay = Overlay::kShown) const;
  // The answer to a tap refused because its exchange is still on its way.
  static void SayBusy(platform::Engine& engine);

 private:
  platform::Component& owner_;
  platform::RoutineId job_ = 0;
};

// The one action of a screen whose buttons must not overlap (the login panel's two buttons and
// its repair button), kept on the screen's root node.
class ScreenAction : public platform::Component {
 public:
  static ServerAction& Of(platform::Node& screen);
  ServerAction action{*this};
};

}  // namespace server
