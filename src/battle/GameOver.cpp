// The end of a run: the result panel and what the run earned.
#include <algorithm>
#include <vector>

#include "battle/AttRunLv.h"
#include "battle/StaticReward.h"
#include "battle/TableValue.h"
#include "battle/User.h"
#include "core/ListView.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Widgets.h"

namespace battle {

using core::StaticSave;
using core::Tool;
using platform::Node;

namespace {

int IntOf(const Json& v, int fallback) {
  return StaticSave::ToInt(v).value_or(fallback);
}

// Does nothing when the panel, the path or the label is missing, so callers may pass a null panel.
void SetText(Node* panel, const char* path, const std::string& text) {
  Node* n = panel ? panel->FindOrNull(path) : nullptr;
  if (auto* label = n ? n->GetInChildren<platform::Label>() : nullptr) label->SetText(text);
}

void SetSprite(Node* n, const std::string& sprite) {
  if (auto* image = n ? n->Get<platform::Image>() : nullptr) image->SetSprite(sprite);
}

// The fallback is a static object because a reference is returned; a temporary would be gone once
// the call ends.
const Json& Section(const Tool& tool, const char* name) {
  static const Json empty = Json::object();
  if (!tool.equipJob || !tool.equipJob->contains(name)) return empty;
  return (*tool.equipJob)[name];
}

// One tile per loot entry that has a look (the list shows three rows of them): its picture, a
// quality frame, a count for materials and fragments.
void ShowLoot(Tool& tool, Node* container, const Json& over_equip) {
  auto* list = container ? container->Get<core::ListView>() : nullptr;
  if (!list || !over_equip.is_array() || !tool.equipJob) return;
  std::vector<StaticReward::LootLook> looks;
  for (const Json& entry : over_equip)
    if (std::optional<StaticReward::LootLook> look = StaticReward::Look(*tool.equipJob, entry))
      looks.push_back(std::move(*look));
  const int count = static_cast<int>(looks.size());
  list->Bind(count, [looks = std::move(looks)](Node& tile, int i) {
    const StaticReward::LootLook& look = looks[i];
    SetSprite(&tile, look.frame);
    SetSprite(tile.FindOrNull("Image"), look.picture);
    SetText(&tile, "Num", look.count);
    StaticReward::ShowName(tile.FindOrNull("Name"), look);
  });
  if (Node* panel = container->Parent())
    SetText(panel, "LootTitle", count ? "战利品" : "本次没有战利品");
}

// A draw in 0..100 above 25 gives nothing; otherwise fragments of one of the 16 artifacts,
// recorded in the run's loot for the result panel.
void OverHolys(Tool& tool, platform::Store& store, Json& save) {
  if (tool.GetRandom(0, 101) > 25) return;
  const int a = tool.GetRandom(1, 17);
  std::optional<Json> entry = StaticReward::HolyFragments(save, Section(tool, "3000"), a);
  if (!entry) return;
  Json loot = StaticSave::Value(store, "over_equip", Json::array());
  loot.push_back(*entry);
  store.SetString("over_equip", loot.dump());
}

}  // namespace

void AttRunLv::GameOver(int type) {
  // Later hits, ticks and death routines may all report the end: only the first one counts.
  if (!RunOn()) return;
  platform::Store& store = engine().store();
  store.SetInt("isrun", 0);
  store.SetInt("automatic", 0);
  Node* scene = engine().Scene();
  Tool* tool = Tool::Instance;
  if (!scene || !tool) return;
  if (Node* n = scene->FindOrNull("Automatic")) n->SetShown(false);
  if (Node* n = scene->FindOrNull("Boss")) n->SetShown(false);
  Node* panel = scene->Find("GameOver");
  if (panel) engine().Panels().Open(*panel, platform::PanelStack::OnBack::kStays);

  std::optional<Json> parsed = StaticSave::Read(store);
  if (!parsed) return;
  Json& save = *parsed;
  const std::string runlv_type = store.GetString("runlv_type");
  const std::string runlv_text = store.GetString("runlv");
  const int runlv = IntOf(Json(runlv_text), 0);
  const int run_diff = store.GetInt32("runlv_diff");

  if (type == 2) {
    if (runlv_type == "1" || runlv_type == "2") {
      if (runlv_type == "1" && runlv > 2 && !(save.contains("mer") && save["mer"].contains("2")))
        tool->AddMer(&save, "2");
      StaticReward::Advance(save, runlv_type, runlv, run_diff);
      OverHolys(*tool, store, save);
      const int hero = StaticSave::Chosen(save, StaticSave::Unit::kHero).value_or(0);
      if (auto key = StaticReward::AchieveKey(runlv_type, runlv_text, run_diff, hero))
        save["achieve"][*key] = 1;
    }
    SetText(panel, "Top", "成功");
  }

  if (runlv_type == "4") {
    std::string line;
    if (type == 2) {
      Json& resource = save["resource"];
      const int old = resource.contains(runlv_text) ? IntOf(resource[runlv_text], 0) : 0;
      resource[runlv_text] = old + 1;
      std::string name;
      if (tool->levelJob) {
        const Json dungeon = tool->levelJob->value("5", Json::object()).value(runlv_text, Json());
        if (dungeon.is_object()) name = TableId(dungeon.value("name", Json("")));
      }
      line = name + "资源等级Lv" + std::to_string(old) + "->Lv" + std::to_string(old + 1);
    }
    SetText(panel, "Text1", line);
    SetText(panel, "Text2", "");
    SetText(panel, "Text3", "");
    SetText(panel, "Sold", "");
    if (Node* n = panel ? panel->FindOrNull("Btns/Btn2") : nullptr) n->SetShown(false);
    if (Node* n = panel ? panel->FindOrNull("Loot") : nullptr) n->SetShown(false);
    if (Node* n = panel ? panel->FindOrNull("LootTitle") : nullptr) n->SetShown(false);
  } else {
    const int64_t lvnum = store.GetInt32("lvnum");
    // The hero's run-end bonuses in percent; the store holds them for a resumed run too.
    User* hero = Hero();
    const int exp_per = hero ? hero->exp : store.GetInt32("exp");
    const int money_per = hero ? hero->money : store.GetInt32("jsmoney");
    const StaticReward::Pay pay = StaticReward::RunPay(
        run_diff, runlv, lvnum, IntOf(Json(runlv_type), 0), exp_per, money_per);
    std::string gold_line = "获得金币：" + std::to_string(pay.gold);
    std::string exp_line = "获得经验：" + std::to_string(pay.exp);
    if (pay.exp_bonus > 0) exp_line += " +(" + std::to_string(pay.exp_bonus) + ")";
    if (pay.gold_bonus > 0) gold_line += " +(" + std::to_string(pay.gold_bonus) + ")";
    SetText(panel, "Text1", "分数：" + std::to_string(lvnum));
    SetText(panel, "Text2", gold_line);

    const int64_t exp = pay.exp + pay.exp_bonus;
    Tool::AddMoney(save, pay.gold + pay.gold_bonus);
    const std::string hero_key = StaticSave::ChosenKey(save, StaticSave::Unit::kHero);
    // A level the run's experience brings is news the player should not have to look for.
    if (AddExp(save, exp, hero_key, 1) > 0)
      exp_line += "  英雄升至Lv" + std::to_string(IntOf(save["user"][hero_key]["lv"], 0));
    SetText(panel, "Text3", exp_line);
    tool->AddExp(save, exp, StaticSave::ChosenKey(save, StaticSave::Unit::kMercenary), 2);

    const Json over_equip = StaticSave::Value(store, "over_equip", Json::array());
    const Json arrange = StaticSave::Read(store, "arrange").value_or(Json::object());
    SetText(panel, "Sold",
            StaticReward::FullSaleText(
                StaticReward::OverEquipAdd(save, over_equip, arrange, Section(*tool, "1"))));
    ShowLoot(*tool, panel ? panel->FindOrNull("Loot") : nullptr, over_equip);
  }
  // Nothing dropped: nothing to look at.
  const Json drops = Json::parse(store.GetString("over_equip"), nullptr, false);
  if (Node* n = panel ? panel->FindOrNull("EquipsBtn") : nullptr)
    n->SetShown(drops.is_array() && !drops.empty());

  StaticSave::Write(store, save);
  store.Sync();  // a finished run's rewards survive a power cut too
  tool->DownUser(2);
}

}  // namespace battle
