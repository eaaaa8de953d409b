#include "core/StaticKeptSave.h"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "core/SaveCaps.h"
#include "core/SaveRepair.h"
#include "core/StaticSave.h"
#include "platform/Log.h"

namespace core {

namespace {

struct KeptKey {
  const char* key;
  bool text;
};

// The account's document and the day's offers and dates that go with it; a run in progress is
// not kept (the locked-out device's run ends with the wipe).
constexpr KeptKey kKeptKeys[] = {{"user_system", true}, {"task", true},   {"shop_skill", true},
                                 {"shop_money", false}, {"to_day", true}, {"resource_day", true}};
constexpr const char* kKeptName = "kept_username";

std::string Aside(const char* key) {
  return std::string("kept_") + key;
}

void DropKept(platform::Store& store) {
  store.DeleteKey(kKeptName);
  for (const KeptKey& k : kKeptKeys) store.DeleteKey(Aside(k.key));
}

// How far a save got: ordinary levels first, then dungeons, then the best hero.
struct Progress {
  int diff = 0;
  int lv = 0;
  int diff2 = 0;
  int lv2 = 0;
  int hero_lv = 0;
  auto operator<=>(const Progress&) const = default;
};

Progress ProgressOf(const Json& doc) {
  auto field = [&doc](const char* key) { return StaticSave::ToInt(doc.value(key, Json(0))); };
  Progress p{field("diff").value_or(0), field("lv").value_or(0), field("diff2").value_or(0),
             field("lv2").value_or(0)};
  if (auto heroes = doc.find("user"); heroes != doc.end() && heroes->is_object())
    for (const Json& hero : *heroes)
      if (hero.is_object())
        p.hero_lv =
            std::max(p.hero_lv,
                     kUnitLevelCap.Clamp(StaticSave::ToInt(hero.value("lv", Json(1))).value_or(1)));
  return p;
}

std::string Describe(const Progress& p) {
  return "难度" + std::to_string(p.diff) + "第" + std::to_string(p.lv) + "关·" +
         std::to_string(p.hero_lv) + "级";
}

}  // namespace

void StaticKeptSave::WipeKeepingAside(platform::Store& store) {
  using Value = std::variant<std::string, int64_t>;
  std::vector<std::pair<const char*, Value>> kept;
  if (store.HasKey("user_system"))
    for (const KeptKey& k : kKeptKeys)
      if (store.HasKey(k.key))
        kept.emplace_back(k.key,
                          k.text ? Value(store.GetString(k.key)) : Value(store.GetInt(k.key)));
  const std::string name = store.GetString("username");
  store.DeleteAll();
  if (!kept.empty()) {
    store.SetString(kKeptName, name);
    for (const auto& [key, value] : kept) {
      if (const auto* text = std::get_if<std::string>(&value))
        store.SetString(Aside(key), *text);
      else
        store.SetInt(Aside(key), std::get<int64_t>(value));
    }
  }
  store.Sync();
}

bool StaticKeptSave::Has(const platform::Store& store) {
  return store.HasKey(kKeptName);
}

std::optional<std::string> StaticKeptSave::Offer(platform::Store& store, const std::string& name) {
  if (!Has(store)) return std::nullopt;
  const bool ours = store.GetString(kKeptName) == name;
  std::optional<Json> local = ours ? StaticSave::Read(store, Aside("user_system")) : std::nullopt;
  if (!local || !SaveRepair::Usable(*local)) {
    if (ours) platform::LogError("save: the progress kept aside no longer plays and was dropped");
    DropKept(store);
    store.Commit();
    return std::nullopt;
  }
  std::optional<Json> cloud = StaticSave::Read(store);
  const Progress mine = ProgressOf(*local);
  const Progress theirs = cloud ? ProgressOf(*cloud) : Progress{};
  const std::string than = "云存档（" + Describe(theirs) + "）";
  const std::string which = mine > theirs   ? "比" + than + "新"
                            : mine < theirs ? "比" + than + "旧"
                                            : "与" + than + "相同";
  return "本机保留的进度（" + Describe(mine) + "）" + which + "，是否恢复本机的进度？";
}

void StaticKeptSave::Restore(platform::Store& store) {
  for (const KeptKey& k : kKeptKeys) {
    const std::string aside = Aside(k.key);
    if (!store.HasKey(aside)) {
      store.DeleteKey(k.key);
    } else if (k.text) {
      store.SetString(k.key, store.GetString(aside));
    } else {
      store.SetInt(k.key, store.GetInt(aside));
    }
  }
  DropKept(store);
  store.Sync();
  platform::LogInfo("save: the progress kept aside was restored");
}

}  // namespace core
