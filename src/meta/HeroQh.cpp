// The hero page's enhancement panel: four stats raised one step at a time, paid in stones or in
// premium currency. Either payment is the server's to take; the step is given from its receipt,
// to the record the save holds when the answer comes.
#include <string>

#include "core/StaticGrowth.h"
#include "meta/Hero.h"
#include "meta/HeroKit.h"

namespace meta {

using core::StaticSave;
using core::Tool;
using hero_kit::Int;
using hero_kit::Record;
using hero_kit::Say;
using hero_kit::SceneNode;
using hero_kit::SetText;
using platform::Engine;
using platform::Node;

namespace {

constexpr const char* kStats[] = {"att", "def", "life", "neng"};
constexpr const char* kStatNames[] = {"攻击", "防御", "生命", "魔力"};
constexpr int kPremiumPrice = 30;
// Shown on a stat's button at its limit: the next tier that does not exist.
constexpr int kLimitShown = 6;
constexpr const char* kLimitText = "强化等级已到上限";

bool ValidStat(int64_t stat) {
  return stat >= 1 && stat <= 4;
}

// The hero's count of `stat`, or nothing when the hero is not owned.
std::optional<int64_t> Count(const platform::Store& store, const std::string& hero, int64_t stat) {
  std::optional<Json> save = StaticSave::Read(store);
  Json* record = save ? Record(*save, hero) : nullptr;
  if (!record) return std::nullopt;
  return Int(*record, kStats[stat - 1]);
}

void SetButton(Node* row, const char* path, const std::string& hero, int64_t stat) {
  Node* at = row ? row->Find(path) : nullptr;
  if (Hero* button = at ? at->Get<Hero>() : nullptr) {
    button->id = hero;
    button->num = stat;
  }
}

}  // namespace

int Hero::QhCost(int64_t count) {
  if (count >= kQhLimit) return 0;
  return count < 0 ? 1 : static_cast<int>(count / 20) + 1;
}

std::string Hero::OwedKey(const std::string& hero, int64_t stat) {
  return "owed_qh_" + hero + "_" + std::to_string(stat);
}

void Hero::SettleOwed(Engine& engine) {
  platform::Store& store = engine.store();
  std::optional<Json> save = StaticSave::Read(store);
  if (!save || !save->contains("user")) return;
  bool changed = false;
  for (auto& [hero, record] : (*save)["user"].items()) {
    for (int stat = 1; stat <= 4; ++stat) {
      const std::string owed = OwedKey(hero, stat);
      if (!store.HasKey(owed) || !record.is_object()) continue;
      const int64_t count = Int(record, kStats[stat - 1]);
      // A step the limit no longer allows stays owed rather than the payment lost.
      if (count >= kQhLimit) continue;
      record[kStats[stat - 1]] = count + 1;
      store.DeleteKey(owed);
      changed = true;
    }
  }
  if (changed) StaticSave::Write(store, *save);
}

void Hero::QhSelect(Engine& engine, const std::string& hero) {
  Node* panel = SceneNode(engine, "User/Qh");
  if (!panel) return;
  SettleOwed(engine);
  std::optional<Json> save = StaticSave::Read(engine.store());
  const Json* record = save ? Record(*save, hero) : nullptr;
  if (!record) return Say("英雄需解锁后才能选择");
  engine.Panels().Open(*panel);
  SetText(panel, "Box/Num", "强化石(" + std::to_string(engine.store().GetInt("talent")) + ")");
  for (int stat = 1; stat <= 4; ++stat) {
    Node* row = panel->Find("Box/Center/Att" + std::to_string(stat));
    const int64_t count = Int(*record, kStats[stat - 1]);
    // What the run adds to the built stat: one point per step, for every stat.
    SetText(row, "Text", std::string(kStatNames[stat - 1]) + "：+" + std::to_string(count));
    const int cost = QhCost(count);
    SetText(row, "Qh/QhText", std::to_string(cost ? cost : kLimitShown));
    SetText(row, "Pay/Text", std::to_string(kPremiumPrice));
    SetButton(row, "Qh", hero, stat);
    SetButton(row, "Pay", hero, stat);
  }
}

void Hero::QhRun() {
  const bool premium = Hero::Taps().Is(engine(), type, "QhPay");
  if (!ValidStat(num)) return Say(kLimitText);
  const std::optional<int64_t> count = Count(engine().store(), id, num);
  if (!count) return Say("英雄需解锁后才能选择");
  if (*count >= kQhLimit) return Say(kLimitText);
  StartRoutine(QhPay(id, num, premium));
}

void Hero::QhPremium() {
  if (!ValidStat(num)) return Say(kLimitText);
  const std::optional<int64_t> count = Count(engine().store(), id, num);
  if (!count) return Say("英雄需解锁后才能选择");
  if (*count >= kQhLimit) return Say(kLimitText);
  Node* confirm = SceneNode(engine(), "User/SkillUp");
  if (!confirm) return;
  engine().Panels().Open(*confirm);
  SetText(confirm, "Box/Text",
          "花费" + std::to_string(kPremiumPrice) + "砖石强化" + kStatNames[num - 1] + "一次？");
  SetButton(confirm, "Box/Btn", id, num);
}

platform::Routine Hero::QhPay(std::string hero, int64_t stat, bool premium) {
  Engine& e = engine();
  Tool* tool = Tool::Instance;
  if (!tool) co_return;
  const std::string owed = OwedKey(hero, stat);
  // Paid before and not given yet: the step comes without paying again.
  if (!e.store().HasKey(owed)) {
    const std::optional<int64_t> count = Count(e.store(), hero, stat);
    if (!count) co_return;
    const platform::Pending<bool> paid = premium ? tool->UpMasonry("2", kPremiumPrice, 2, owed)
                                                 : tool->UpTalent(QhCost(*count), 2, false, owed);
    if (!co_await paid) co_return;
  }
  if (premium)
    if (Node* confirm = SceneNode(e, "User/SkillUp")) e.Panels().Close(*confirm);
  SettleOwed(e);
  // The page shows the step if it is still open (a redraw of the page closes the panel).
  Node* panel = SceneNode(e, "User/Qh");
  const bool panel_open = panel && panel->Shown();
  Node* page = SceneNode(e, "User");
  if (page && page->Shown()) CreateUser(e, hero_kit::IdNum(hero));
  if (panel_open) QhSelect(e, hero);
}

}  // namespace meta
