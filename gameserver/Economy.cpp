// Server-held balances, daily counters and the grants that pay credits.
#include <algorithm>

#include "gameserver/Endpoints.h"
#include "gameserver/Records.h"
#include "gameserver/Save.h"

namespace gs {
namespace {

constexpr int64_t kMaxAmount = 1'000'000'000;
constexpr int64_t kLevelStonesPerHero = 49;  // levels 2..50
constexpr int64_t kMaxPremiumDungeonLevel = 10;
constexpr int64_t kPremiumPerDungeonLevel = 20;
constexpr int64_t kStoneExchangePrice = 75;

// A device's number for one exchange: its retry after a lost answer sends the same one.
bool ValidRequestId(std::string_view id) {
  return id.size() >= 16 && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char ch) {
           return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || ch == '-';
         });
}

// Runs `body(c, account)` on the caller's account, locked for the whole write transaction, and
// answers once that is committed. `refusal` answers a wrong or missing token, or a malformed
// `request_id`; nothing is written then. A request that carries a `request_id` already answered
// for this account gets that first answer again and nothing is done; otherwise its answer is
// kept in the same transaction as what it did. The transaction may run on another connection (and
// thread): `body` gets a context for it and must use only that one, so bodies name it `c` too.
template <class Body>
std::string WithAccount(Ctx& c, std::string_view refusal, Body&& body) {
  std::string reply;
  c.db.Write([&](DbConn& db) {
    Ctx tx{db, c.store, c.form, c.opt, c.now, c.day, c.remote, c.hasher, c.dummy_hash};
    const std::string_view request_id = tx.Field("request_id");
    auto account = Authenticate(db, tx.Field("username"), tx.Token(), true);
    if (!account || (!request_id.empty() && !ValidRequestId(request_id))) {
      c.token_refused = !account;
      reply = refusal;
      return false;
    }
    if (!request_id.empty()) {
      auto first =
          db.Exec("SELECT reply FROM request_replies WHERE account_id = ? AND request_id = ?",
                  {account->id, std::string(request_id)});
      if (!first.empty()) {
        reply = first.rows[0][0].text;
        return false;
      }
    }
    reply = body(tx, *account);
    if (!request_id.empty()) {
      db.ExecLater(
          "INSERT INTO request_replies (account_id, request_id, reply, at) VALUES (?, ?, ?, ?)",
          {account->id, std::string(request_id), reply, tx.now});
    }
    return true;
  });
  return reply;
}

std::string N(int64_t v) {
  return std::to_string(v);
}

// The reset price in premium by the resets already done; the first five cost gold, paid on the
// device.
int64_t ResetPrice(int64_t resets) {
  if (resets < 5) return 0;
  if (resets == 5) return 30;
  if (resets == 6) return 50;
  if (resets == 7) return 80;
  return 100;
}

bool IsDebitReason(std::string_view json) {
  if (json == "2" || json == "3" || json == "5_1" || json == "5_2" || json == "5_3" ||
      json == "6_2" || json == "6_3") {
    return true;
  }
  if (json.starts_with("3_") && json.size() > 2 && json.size() <= 12) {
    return std::all_of(json.begin() + 2, json.end(),
                       [](char ch) { return ch >= '0' && ch <= '9'; });
  }
  return false;
}

std::optional<int64_t> RealmMode(Ctx& c) {
  auto type = ParseInt(c.Field("type"));
  if (!type || (*type != 2 && *type != 3)) return std::nullopt;
  return type;
}

}  // namespace

std::string SaveNum(Ctx& c) {
  return WithAccount(c, "0_0_0", [&](Ctx& c, Account& a) {
    auto type = ParseInt(c.Field("type"));
    if (!type || *type < 1 || *type > 3) return "0_0_" + N(a.ad_count);
    std::string kind = "video" + N(*type);
    int64_t watched = DailyCount(c.db, a.id, c.day, kind, c.opt.videos_per_day);
    if (watched >= c.opt.videos_per_day) return "0_" + N(watched) + "_" + N(a.ad_count);
    BumpDaily(c.db, a.id, c.day, kind);
    c.db.Exec("UPDATE accounts SET ad_count = ad_count + 1 WHERE id = ?", {a.id});
    if (*type == 1) AddGrant(c.db, a.id, "talent:3", 1, c.now);
    if (*type == 2) AddGrant(c.db, a.id, "masonry:2", SignInPremium(a.vip), c.now);
    return "1_" + N(watched + 1) + "_" + N(a.ad_count + 1);
  });
}

std::string SaveSweeping(Ctx& c) {
  return WithAccount(c, "0", [&](Ctx& c, Account& a) -> std::string {
    auto type = ParseInt(c.Field("type"));
    if (!type || (*type != 1 && *type != 2)) return "0";
    std::string prefix = *type == 1 ? "sweep" : "resource";
    std::string kind = "sweep" + N(*type);
    if (DailyCount(c.db, a.id, c.day, kind, c.opt.sweeps_per_day) >= c.opt.sweeps_per_day) {
      return prefix + "|3";
    }
    BumpDaily(c.db, a.id, c.day, kind);
    if (*type == 1) {
      AddGrant(c.db, a.id, "masonry:7", SignInPremium(a.vip), c.now);
    } else {
      // Paid by the premium resource dungeon's level in the server's copy of the save, which the
      // device uploads at the end of every run.
      int64_t level = std::min(CloudSaveFacts(c.db, a.id).premium_dungeon, kMaxPremiumDungeonLevel);
      if (level > 0) AddGrant(c.db, a.id, "masonry:8", level * kPremiumPerDungeonLevel, c.now);
    }
    return prefix + "|2";
  });
}

std::string SaveTalent(Ctx& c) {
  return WithAccount(c, "2_0", [&](Ctx& c, Account& a) {
    auto type = ParseInt(c.Field("type"));
    auto num = ParseInt(c.Field("num"));
    std::string refused = "2_" + N(a.talent);
    if (!type || !num || *num < 0 || *num > kMaxAmount) return refused;
    std::string reason = N(*type);
    switch (*type) {
      case 1:
      case 2:
        if (*num == 0 ||
            !ChangeBalance(c.db, a, Currency::kTalent, -*num, "savetalent", reason, c.now)) {
          return refused;
        }
        if (*type == 1) {
          // Returned by the next tree reset, at most this much.
          c.db.Exec("UPDATE accounts SET tree_pool = tree_pool + ? WHERE id = ?", {*num, a.id});
        }
        break;
      case 3:
      case 5:
      case 6: {
        auto amount = RedeemGrant(c.db, a.id, "talent:" + reason, c.now);
        if (!amount) return refused;
        ChangeBalance(c.db, a, Currency::kTalent, *amount, "savetalent", reason, c.now);
        break;
      }
      case 4: {
        int64_t heroes = CloudSaveFacts(c.db, a.id).heroes;
        if (a.level_stones >= heroes * kLevelStonesPerHero) return refused;
        ChangeBalance(c.db, a, Currency::kTalent, 1, "savetalent", reason, c.now);
        c.db.Exec("UPDATE accounts SET level_stones = level_stones + 1 WHERE id = ?", {a.id});
        break;
      }
      default:
        return refused;
    }
    return "1_" + N(a.talent);
  });
}

std::string UpMasonry(Ctx& c) {
  return WithAccount(c, "0", [&](Ctx& c, Account& a) -> std::string {
    auto type = ParseInt(c.Field("type"));
    auto amount = ParseInt(c.Field("masonry"));
    std::string json(c.Field("json"));
    if (!type || !amount || *amount < 0 || *amount > kMaxAmount) return "0";
    if (*type == 1) {
      // The amount sent is the device's idea of the reward; the grant decides.
      if (json != "2" && json != "7" && json != "8") return "0";
      auto granted = RedeemGrant(c.db, a.id, "masonry:" + json, c.now);
      if (!granted) return "0";
      ChangeBalance(c.db, a, Currency::kMasonry, *granted, "upmasonry", json, c.now);
    } else if (*type == 2) {
      if (!IsDebitReason(json) || *amount == 0) return "0";
      if (json == "5_1" && *amount % kStoneExchangePrice != 0) return "0";
      if (!ChangeBalance(c.db, a, Currency::kMasonry, -*amount, "upmasonry", json, c.now)) {
        return "3";
      }
      // Stones bought in the exchange arrive by the following savetalent type 5.
      if (json == "5_1") AddGrant(c.db, a.id, "talent:5", *amount / kStoneExchangePrice, c.now);
    } else {
      return "0";
    }
    return "1_" + N(a.masonry) + "_" + N(a.masonry_count);
  });
}

std::string NewTalentCz(Ctx& c) {
  auto charge = ParseInt(c.Field("masonry"));
  auto claimed = ParseInt(c.Field("talent_num"));
  if (!charge || !claimed || *charge < 0 || *claimed < 0 || *claimed > kMaxAmount) return "0";
  auto first = Authenticate(c.db, c.Field("username"), c.Token(), false);
  if (!first) return c.RefuseToken("0");
  auto body = CheckSave(c.Field("usersave"), first->vip);
  if (!body) return "0";
  return WithAccount(c, "0", [&](Ctx& c, Account& a) -> std::string {
    if (a.vip != first->vip) body = CheckSave(c.Field("usersave"), a.vip);
    // The price follows the server's count of resets, not the amount sent.
    int64_t price = ResetPrice(a.tree_resets);
    if (price > 0 &&
        !ChangeBalance(c.db, a, Currency::kMasonry, -price, "newtalentcz", "reset", c.now)) {
      return "2";
    }
    int64_t refund = std::min(*claimed, a.tree_pool);
    if (refund > 0)
      ChangeBalance(c.db, a, Currency::kTalent, refund, "newtalentcz", "refund", c.now);
    c.db.Exec(
        "UPDATE accounts SET tree_pool = tree_pool - ?, tree_resets = tree_resets + 1 WHERE id = ?",
        {refund, a.id});
    StoreCloudSave(c.db, a.id, *body, c.now);
    return "1|" + N(a.masonry) + "|" + N(a.talent);
  });
}

std::string GetSlny(Ctx& c) {
  auto type = ParseInt(c.Field("type"));
  if (type == 1) {
    auto a = Authenticate(c.db, c.Field("username"), c.Token(), false);
    return a ? N(a->limited_bought) : c.RefuseToken("100");
  }
  if (type != 2) return "100";
  return WithAccount(c, "100", [&](Ctx& c, Account& a) -> std::string {
    if (a.limited_bought >= c.opt.limited_items) return "100";
    c.db.Exec("UPDATE accounts SET limited_bought = limited_bought + 1 WHERE id = ?", {a.id});
    AddGrant(c.db, a.id, "talent:6", 1, c.now);
    return N(a.limited_bought + 1);
  });
}

std::string SecretRealmCs(Ctx& c) {
  auto mode = RealmMode(c);
  if (!mode) return "0";
  return WithAccount(c, "0", [&](Ctx& c, Account& a) -> std::string {
    std::string kind = "realm" + N(*mode);
    int64_t n = DailyCount(c.db, a.id, c.day, kind, c.opt.free_realm_entries) + 1;
    // A free entry goes straight to the run without recording it, so it is counted here.
    if (n <= c.opt.free_realm_entries) {
      BumpDaily(c.db, a.id, c.day, kind);
      return "2_" + N(n);
    }
    return "1_" + N(n);
  });
}

std::string SecretRealmLvRun(Ctx& c) {
  auto mode = RealmMode(c);
  if (!mode) return "0";
  return WithAccount(c, "0", [&](Ctx& c, Account& a) -> std::string {
    BumpDaily(c.db, a.id, c.day, "realm" + N(*mode));
    return "1";
  });
}

}  // namespace gs
