#pragma once
#include <optional>
#include <string>

#include "platform/Store.h"

namespace core {

// The local progress of an account that was signed in on another device. The wipe that locks
// this device out keeps it aside in the store instead of deleting it, and signing in to that
// account again offers it back; it goes once it was restored or another account signed in.
class StaticKeptSave {
 public:
  // Deletes every key of the store but the account's save and the daily keys that belong to
  // it, which stay aside under the account's name.
  static void WipeKeepingAside(platform::Store& store);
  // After a sign-in to `name` stored the cloud copy: the question that offers the kept progress
  // back, saying which of the two is further along. Nothing when there is none to offer; a copy
  // kept for another account, or one that no longer plays, is dropped here.
  static std::optional<std::string> Offer(platform::Store& store, const std::string& name);
  // Puts the kept progress back over the cloud copy and drops it.
  static void Restore(platform::Store& store);
  static bool Has(const platform::Store& store);
};

}  // namespace core
