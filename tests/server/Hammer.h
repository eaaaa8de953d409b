#pragma once
// Many clients crediting and debiting the same few accounts over HTTPS at once. Used by the test
// suite (a few seconds) and by the 30 s bench.
#include <cstdint>
#include <string>
#include <vector>

#include "gameserver/Options.h"

namespace gstest {

struct HammerAccount {
  std::string name;
  std::string token;
};

struct HammerResult {
  uint64_t requests = 0;
  uint64_t refusals = 0;  // replies the grammar allows that change nothing
  uint64_t errors = 0;    // anything else: HTTP errors, transport errors, unknown replies
  std::string first_error;
  // What the clients were told succeeded, per account index and currency.
  std::vector<int64_t> masonry_credits, masonry_debits, talent_credits, talent_debits;
};

// `threads` clients for `seconds`; `clock` is moved on by a day every 200 ms so the daily grants
// keep coming.
HammerResult RunHammer(const std::string& url_prefix, const std::string& ca,
                       const std::vector<HammerAccount>& accounts, int threads, double seconds,
                       gs::ManualClock* clock);

}  // namespace gstest
