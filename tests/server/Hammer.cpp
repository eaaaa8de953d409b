/*
 * Drives the game service with concurrent HTTPS clients and adds up what the replies said
 * succeeded, per account. RunHammer gives each client thread its own Tally and a shared deadline,
 * while another thread moves the game clock. Client_ picks an account and one of six operations at
 * random, and records an amount only after a success reply. The tallies are merged once all
 * threads have been joined, so they need no lock.
 */
#include "Hammer.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

#include "Fixtures.h"

namespace gstest {
namespace {

using Steady = std::chrono::steady_clock;

// One thread's counts. Only the first error text is kept, while errors counts them all.
struct Tally {
  HammerResult r;
  void Error(const std::string& what) {
    ++r.errors;
    if (r.first_error.empty()) r.first_error = what;
  }
};

// Accepts digits only, so a negative balance such as "1_-5" ends up as an error rather than a
// success.
bool IsInt(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// One client: random operations on random accounts until the deadline.
void Client_(const std::string& prefix, const std::string& ca,
             const std::vector<HammerAccount>& accounts, Steady::time_point until, Tally& t,
             unsigned seed) {
  Client http(ca);
  std::mt19937 rng(seed);
  // Wraps the fields between the player's name and token. A failed post is counted here and
  // returns "\x01", which balance_reply recognises so as not to count it again. The server may
  // still have applied such a request, so the tallies are sure to match the accounts only when
  // errors is zero.
  auto post = [&](const HammerAccount& a, const std::string& endpoint, Fields f) -> std::string {
    f.insert(f.begin(), {"username", a.name});
    f.emplace_back("logintime", a.token);
    ++t.r.requests;
    HttpResult res = http.Post(prefix + endpoint, FormEncode(f));
    if (res.transport_error || res.status != 200) {
      t.Error(endpoint + ": status " + std::to_string(res.status));
      return "\x01";
    }
    return res.body;
  };
  // A reply "1_balance..." → the balance; a refusal → -1; anything else → an error, -2.
  auto balance_reply = [&](const std::string& endpoint, const std::string& body,
                           const std::string& refusal_prefix) -> int64_t {
    // For example "1_250" gives 250, while "2_" followed by anything is a refusal if the caller
    // passed "2_" as the prefix.
    auto f = Split(body, '_');
    if (f.size() >= 2 && f[0] == "1" && IsInt(f[1])) return std::stoll(f[1]);
    if (body == "0" || (!refusal_prefix.empty() && body.starts_with(refusal_prefix))) {
      ++t.r.refusals;
      return -1;
    }
    if (body != "\x01") t.Error(endpoint + ": " + body);
    return -2;
  };
  // The deadline is checked only between operations, so a two-step operation is never cut off
  // halfway by it.
  while (Steady::now() < until) {
    size_t i = rng() % accounts.size();
    const HammerAccount& a = accounts[i];
    switch (rng() % 6) {
      case 0: {  // premium debit
        int64_t amount = 1 + rng() % 40;
        std::string body = post(
            a, "upmasonry", {{"type", "2"}, {"json", "3"}, {"masonry", std::to_string(amount)}});
        // This refusal is specific to premium debits, so it is sorted out before balance_reply,
        // which would report "3" as an error.
        if (body == "3") {
          ++t.r.refusals;
        } else if (balance_reply("upmasonry", body, "") >= 0) {
          t.r.masonry_debits[i] += amount;
        }
        break;
      }
      case 1: {  // stone debit
        int64_t amount = 1 + rng() % 4;
        std::string body = post(a, "savetalent", {{"type", "2"}, {"num", std::to_string(amount)}});
        if (balance_reply("savetalent", body, "2_") >= 0) t.r.talent_debits[i] += amount;
        break;
      }
      case 2: {  // premium video, then its credit (another client may redeem it first)
        std::string v = post(a, "savenum", {{"type", "2"}});
        if (Split(v, '_').size() != 3) t.Error("savenum: " + v);
        std::string body = post(a, "upmasonry", {{"type", "1"}, {"json", "2"}, {"masonry", "50"}});
        if (balance_reply("upmasonry", body, "") >= 0) t.r.masonry_credits[i] += 50;
        break;
      }
      case 3: {  // stone video, then its stone
        std::string v = post(a, "savenum", {{"type", "1"}});
        if (Split(v, '_').size() != 3) t.Error("savenum: " + v);
        std::string body = post(a, "savetalent", {{"type", "3"}, {"num", "1"}});
        if (balance_reply("savetalent", body, "2_") >= 0) t.r.talent_credits[i] += 1;
        break;
      }
      case 4: {  // sign-in, then its premium
        std::string v = post(a, "savesweeping", {{"type", "1"}});
        if (v != "sweep|2" && v != "sweep|3") t.Error("savesweeping: " + v);
        // Sent whichever of the two sign-in replies came back; a repeated claim may be refused,
        // and only a success adds the 50.
        std::string body = post(a, "upmasonry", {{"type", "1"}, {"json", "7"}, {"masonry", "50"}});
        if (balance_reply("upmasonry", body, "") >= 0) t.r.masonry_credits[i] += 50;
        break;
      }
      default: {  // stone exchange: 75 premium for one stone
        std::string body =
            post(a, "upmasonry", {{"type", "2"}, {"json", "5_1"}, {"masonry", "75"}});
        if (body == "3") {
          ++t.r.refusals;
          break;
        }
        if (balance_reply("upmasonry", body, "") < 0) break;
        // Booked before the stone is requested, because the premium is already spent even if the
        // second step is refused.
        t.r.masonry_debits[i] += 75;
        std::string st = post(a, "savetalent", {{"type", "5"}, {"num", "1"}});
        if (balance_reply("savetalent", st, "2_") >= 0) t.r.talent_credits[i] += 1;
        break;
      }
    }
  }
}

}  // namespace

// Needs at least one thread, since the merge starts from tallies[0], and at least one account,
// since clients pick one by modulus.
HammerResult RunHammer(const std::string& url_prefix, const std::string& ca,
                       const std::vector<HammerAccount>& accounts, int threads, double seconds,
                       gs::ManualClock* clock) {
  auto until = Steady::now() +
               std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(seconds));
  // Sized once before any thread starts: the clients hold references to the elements, which a
  // later resize could invalidate.
  std::vector<Tally> tallies(static_cast<size_t>(threads));
  for (auto& t : tallies) {
    for (auto* v :
         {&t.r.masonry_credits, &t.r.masonry_debits, &t.r.talent_credits, &t.r.talent_debits}) {
      v->assign(accounts.size(), 0);
    }
  }
  std::atomic<bool> done{false};
  std::thread days([&] {
    // With a null clock this thread ends at once and the days stand still.
    while (!done && clock) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      clock->Advance(86400);
    }
  });
  std::vector<std::thread> pool;
  for (int k = 0; k < threads; ++k) {
    // Fixed seeds give each client the same random sequence in every run; only the interleaving
    // varies.
    pool.emplace_back([&, k] { Client_(url_prefix, ca, accounts, until, tallies[k], 1000u + k); });
  }
  for (auto& th : pool) th.join();
  // Set after the clients have finished, so days keep passing as long as they run. The join then
  // waits out at most about one 200 ms sleep.
  done = true;
  days.join();

  HammerResult total = tallies[0].r;
  for (size_t k = 1; k < tallies.size(); ++k) {
    const HammerResult& r = tallies[k].r;
    total.requests += r.requests;
    total.refusals += r.refusals;
    total.errors += r.errors;
    // Keeps the error of the lowest-numbered thread that had one, not necessarily the earliest in
    // time.
    if (total.first_error.empty()) total.first_error = r.first_error;
    for (size_t i = 0; i < accounts.size(); ++i) {
      total.masonry_credits[i] += r.masonry_credits[i];
      total.masonry_debits[i] += r.masonry_debits[i];
      total.talent_credits[i] += r.talent_credits[i];
      total.talent_debits[i] += r.talent_debits[i];
    }
  }
  return total;
}

}  // namespace gstest
