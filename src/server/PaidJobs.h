#pragma once
#include <functional>
#include <string>

#include "platform/Engine.h"
#include "platform/Http.h"
#include "platform/Routine.h"

namespace server {

// The exchanges whose answer pays for something: every change of a server-held balance and the
// reward-video credit. Their replies are applied whatever the player does meanwhile, so they run
// in one job per engine that belongs to the store, not to a scene: leaving the screen that asked
// never drops what the server took or gave. One exchange is on its way at a time. A tap while one
// is refused and says "请稍候"; what the game credits on its own (a level's stone, a video's
// reward) waits its turn instead, so five levels gained at once are five credits.
class StaticPaidJobs {
 public:
  struct Job {
    std::string endpoint;
    platform::FormFields form;  // after `username`, which is read when the request is sent
    bool tapped = true;         // behind the loading overlay, and refused while another one runs
    // Handles the reply once, on whatever scene is showing then; true when the server accepted.
    std::function<bool(platform::Engine&, const platform::HttpReply&)> apply;
    // A store key set once the server accepted: what was paid for is owed until the feature that
    // asked gives it and clears the key, even when its panel was gone before the answer came.
    std::string receipt;
  };
  // True once `job`'s reply was accepted and applied; false when it was refused (not sent), or
  // the server refused, or nothing came.
  // Each job carries a request id, kept in the store with the job before it is sent: a lost
  // answer is asked for again with that id, at once and at the next start, and the server
  // answers a repeat as it answered first without acting again.
  static platform::Pending<bool> Run(platform::Engine& engine, Job job);
  // Sends again the exchange an earlier start never heard the answer to; once the account
  // check has accepted the device's token.
  static void Resume(platform::Engine& engine);
  static bool Busy(const platform::Engine& engine);
};

}  // namespace server
