#pragma once
// Random operations of the equipment screen as the taps a player makes, written as lines of the
// headless driver ("tap PATH", "wait SECONDS"), and the account of what one that happened may
// have changed: items only leave by a sale, gold moves by its price or cost, material pieces
// are held, socketed or spent. Shared by the in-process run and the run killed at random.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "items/StaticBackpack.h"
#include "items/StaticSockets.h"
#include "platform/Json.h"

namespace equipops {

using items::StaticBackpack;
using platform::Json;

// Every item carries a `tag` of its own, which the game keeps as part of the record.
inline Json Items(std::mt19937& rng, int count) {
  const int templates[] = {14, 22, 33, 45, 52, 61, 81, 87, 90, 91, 92, 24};
  Json back = Json::array();
  for (int i = 0; i < count; ++i) {
    Json item = {{"id", templates[rng() % 12]},
                 {"lock", 0},
                 {"num", 1},
                 {"qu", 1 + static_cast<int>(rng() % 6)},
                 {"extra", Json::object()},
                 {"tag", i}};
    if (rng() % 2) item["hole"] = {{"1", ""}, {"2", ""}, {"3", ""}};
    if (rng() % 3 == 0) item["suit"] = "";
    back.push_back(item);
  }
  return back;
}

// The save every run starts from: 28 items, materials of every kind, gold for a long while.
inline Json StartSave(std::mt19937& rng, Json doc) {
  doc["back"] = Items(rng, 28);
  doc["back_num"] = 30;
  doc["money"] = 300000;
  doc["diff"] = 2;
  doc["ba"] = {{"1", 30},  {"2", 8},   {"5", 12},  {"6", 30},  {"10", 12},   {"15", 12},
               {"16", 20}, {"17", 20}, {"401", 6}, {"405", 6}, {"301", 200}, {"302", 40}};
  return doc;
}

inline int64_t Socketed(const Json& item) {
  int64_t n = 0;
  if (item.contains("hole"))
    for (const auto& [k, v] : item["hole"].items()) n += v != "";
  return n;
}

struct Tally {
  std::map<int, Json> items;  // by tag, wherever they are
  std::set<int> backpack;
  int64_t gold = 0;
  int64_t pieces = 0;  // materials held plus gems and runes in sockets
  bool twice = false;  // an item in two places
};

inline Tally Count(const Json& doc) {
  Tally t;
  auto add = [&t](const Json& item, bool in_back) {
    const int tag = item["tag"].get<int>();
    t.twice = t.twice || t.items.count(tag);
    t.items[tag] = item;
    if (in_back) t.backpack.insert(tag);
    t.pieces += Socketed(item);
  };
  for (const Json& item : doc["back"]) add(item, true);
  for (const char* key : {"equip", "mer_equip"}) {
    const Json worn = doc.value(key, Json::object());
    for (const auto& [slot, item] : worn.items()) add(item, false);
  }
  t.gold = StaticBackpack::Gold(doc);
  const Json ba = doc.value("ba", Json::object());
  for (const auto& [id, n] : ba.items()) t.pieces += n.get<int64_t>();
  return t;
}

enum Kind {
  kWear,
  kTakeOff,
  kSell,
  kSellAll,
  kLock,
  kEnhance,
  kSocket,
  kFuse,
  kReset,
  kCombine,
  kRoom,
  kSwitch,
  kService,
  kKinds
};
inline const char* Name(int kind) {
  static const char* names[] = {"wear",    "take off", "sell",   "sell all", "lock",
                                "enhance", "socket",   "fuse",   "reset",    "combine",
                                "room",    "switch",   "service"};
  return names[kind];
}

struct Op {
  int kind = kSwitch;
  int threshold = 0;  // of a sale of everything below
  int slot = 1;
  bool mer = false;
  bool on_worn = false;  // the item worked on is worn in `slot`, else in the backpack at `index`
  bool suit = false;     // the merchant's service gives suit capability, else sockets
  int index = 0;
  std::vector<std::string> lines;
};

// A few frames for what an answer starts, then every close button, the open panels' and those
// of hidden ones alike.
inline void CloseAll(std::vector<std::string>& lines) {
  lines.push_back("frames 2");
  for (const char* panel : {"Back", "Conflate", "UpEquip", "EquDes", "Hole"})
    lines.push_back(std::string("tap Equips/") + panel + "/Close");
}

inline Op Draw(std::mt19937& rng, const Json& before, bool mer) {
  Op op;
  op.mer = mer;
  const int back_size = static_cast<int>(before["back"].size());
  op.slot = 1 + static_cast<int>(rng() % 6);
  op.index = back_size ? static_cast<int>(rng() % back_size) : 0;
  op.on_worn = rng() % 2 && before[mer ? "mer_equip" : "equip"].contains(std::to_string(op.slot));
  op.kind = static_cast<int>(rng() % kKinds);
  // The service is free once; the paid ones go through the server, which this run has not.
  if (op.kind == kService && !items::StaticSockets::ServiceFree(before)) op.kind = kSwitch;
  std::vector<std::string>& l = op.lines;
  auto tap = [&l](const std::string& path) { l.push_back("tap " + path); };
  auto answer = [&] {
    l.push_back("wait 0.6");
    tap("TalkSelect/Box/Btn1");
  };
  auto place = [&](int index) {
    for (int i = 0; i < 5; ++i) tap("Equips/Nums/Prev");
    for (int i = 0; i < index / 15; ++i) tap("Equips/Nums/Next");
    tap("Equips/Bottom/Backs/" + std::to_string(index));
  };
  const std::string worn_tile = "Equips/Top/" + std::to_string(op.slot) + "/Eq";
  auto item = [&] {
    if (op.on_worn)
      tap(worn_tile);
    else
      place(op.index);
  };
  switch (op.kind) {
    case kWear:
      place(op.index), tap("Equips/EquDes/Box/Btn/A1");
      break;
    case kTakeOff:
      tap(worn_tile), tap("Equips/EquDes/Box/Btn/A7");
      break;
    case kSell:
      place(op.index), tap("Equips/EquDes/Box/Btn/A4"), answer();
      break;
    case kSellAll:
      for (int i = 0; i < 5; ++i) tap("Equips/Sell/Lower");
      op.threshold = 1 + static_cast<int>(rng() % 4 == 0);
      for (int i = 1; i < op.threshold; ++i) tap("Equips/Sell/Higher");
      tap("Equips/Sell/All");
      break;
    case kLock:
      place(op.index), tap("Equips/EquDes/Box/Btn/A6");
      break;
    case kEnhance:
      tap("Equips/Top/" + std::to_string(op.slot) + "/Btn"), tap("Equips/UpEquip/Box/Btn");
      break;
    case kSocket:
    case kFuse:
      item();
      tap(std::string("Equips/EquDes/Box/Btn/") + (op.kind == kSocket ? "A2" : "A3"));
      tap("Equips/Back/Box/Backs/" + std::to_string(rng() % (op.kind == kSocket ? 6 : 2)));
      answer();
      break;
    case kReset:
      item(), tap("Equips/EquDes/Box/Btn/A5"), answer();
      break;
    case kCombine:
      tap("Equips/CombineBtn");
      tap("Equips/Conflate/Box/Backs/" + std::to_string(rng() % 8));
      tap("Equips/Conflate/Box/Btn");
      break;
    case kRoom:
      place(StaticBackpack::BackNum(before)), answer();
      break;
    case kService:
      op.suit = rng() % 2;
      place(op.index), tap("Equips/EquDes/Box/Btn/A8");
      tap("Equips/Hole/Box/Center/" + std::to_string(rng() % 3));
      tap(op.suit ? "Equips/Hole/Box/Suit" : "Equips/Hole/Box/Holes"), answer();
      break;
    default:
      tap("Equips/Switch");
      break;
  }
  CloseAll(l);
  return op;
}

// What the runs add up: gold gained and paid, pieces spent, items sold.
struct Ledger {
  int64_t gold = 0, spent = 0, sold = 0;
};

// The account of `op` from `before` to `after` (equal when it did not happen), added to `ledger`;
// "" when it adds up with `start`, else what does not.
inline std::string Account(const Op& op, const Json& before, const Json& after, const Json& table,
                           const Tally& start, Ledger& ledger) {
  const Tally t0 = Count(before), t1 = Count(after);
  if (t1.twice) return "an item is in two places";
  std::set<int> gone;
  for (const auto& [tag, item] : t0.items)
    if (!t1.items.count(tag)) gone.insert(tag);
  for (const auto& [tag, item] : t1.items)
    if (!t0.items.count(tag)) return "item " + std::to_string(tag) + " appeared";
  if (op.kind == kSell && gone.size() > 1) return "one sale took several items";
  if (op.kind == kSellAll && after != before)
    for (int tag : t0.backpack) {
      const Json& item = t0.items.at(tag);
      const bool may = item["lock"] != 1 && item["qu"].get<int>() <= op.threshold;
      if ((gone.count(tag) == 1) != may) return "item " + std::to_string(tag) + " sold wrongly";
    }
  if (op.kind != kSell && op.kind != kSellAll && !gone.empty()) return "items left";
  ledger.sold += static_cast<int64_t>(gone.size());
  if (after != before) {
    for (int tag : gone) {
      const Json& item = t0.items.at(tag);
      ledger.gold += table["1"][std::to_string(item["id"].get<int>())]["money"].get<int64_t>();
      ledger.spent += Socketed(item);  // sold with the item
    }
    const std::string slot = std::to_string(op.slot);
    if (op.kind == kEnhance) {
      const int lv = before[op.mer ? "mer_equip_lv" : "equip_lv"].value(slot, 0);
      const StaticBackpack::Enhancement cost = StaticBackpack::UpEquipJob(lv, before, table);
      ledger.gold -= cost.money;
      for (const auto& [id, n] : cost.back.items()) ledger.spent += n.get<int64_t>();
    }
    if (op.kind == kRoom)
      ledger.gold -= StaticBackpack::GetBackNum(StaticBackpack::BackNum(before)).amount;
    if (op.kind == kFuse) ledger.spent += 1;     // the suit stone
    if (op.kind == kCombine) ledger.spent += 2;  // three pieces for one
    if (op.kind == kService && !op.suit)
      ledger.spent += Socketed(before["back"][op.index]);  // a new set, the old pieces gone
    if (op.kind == kReset) {
      const Json& item =
          op.on_worn ? before[op.mer ? "mer_equip" : "equip"][slot] : before["back"][op.index];
      ledger.spent += 3 + Socketed(item);  // the top gems and what was set
    }
  }
  if (t1.gold != start.gold + ledger.gold) return "gold off its ledger";
  if (t1.pieces + ledger.spent != start.pieces) return "material pieces off their ledger";
  if (static_cast<int64_t>(t1.items.size()) + ledger.sold !=
      static_cast<int64_t>(start.items.size()))
    return "items off their count";
  return "";
}

}  // namespace equipops
