// The hero page: browsing the four heroes, choosing, unlocking and the level-up panel.
#include "meta/Hero.h"

#include <algorithm>

#include "core/HomeMenu.h"
#include "core/ListView.h"
#include "core/Prompt.h"
#include "core/SaveCaps.h"
#include "core/StaticGrowth.h"
#include "meta/HeroKit.h"
#include "platform/Registrations.h"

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

constexpr platform::Color kWhite{255, 255, 255, 255};
constexpr const char* kStats[] = {"att", "def", "life", "neng"};
constexpr const char* kStatNames[] = {"攻击：", "防御：", "生命：", "魔力："};
// What a potion gives; 205 is a whole level instead.
constexpr std::pair<int, int64_t> kPotionExp[] = {{201, 100}, {202, 500}, {203, 1000}, {204, 2000}};
constexpr int kLevelPotion = 205;
constexpr int kPotionQuality = 5;

// The record a hero starts with when unlocked: its first tree skill and feature.
Json NewRecord(const std::string& hero) {
  Json record = {{"exp", 0},  {"lv", 1},  {"sk", Json::object()}, {"att", 0}, {"def", 0},
                 {"life", 0}, {"neng", 0}};
  const std::pair<const char*, std::pair<const char*, int>> starts[] = {
      {"2", {"3", 2}}, {"3", {"52", 3}}, {"4", {"25", 4}}};
  for (const auto& [id, start] : starts) {
    if (hero != id) continue;
    record["sk"][start.first] = 1;
    record["fea"] = Json::array({start.second});
  }
  return record;
}

std::string FeatureText(const Json& feature_id) {
  const Json* feature = hero_kit::TableRow("feature", hero_kit::Text(feature_id));
  if (!feature) return "";
  return hero_kit::Text(feature->value("name", Json(""))) + "：" +
         hero_kit::Text(feature->value("des", Json("")));
}

// The stage that unlocks `hero`, when it is not cleared yet at the first difficulty; 0 when the
// hero may be unlocked.
int64_t LockingStage(const Json& save, const Json& row) {
  const int64_t stage = Int(row, "lv", 1);
  return Int(save, "diff", 1) <= 1 && stage >= Int(save, "lv", 1) ? stage : 0;
}

void SetHeroOn(Node* page, const std::string& path, const std::string& hero) {
  Node* at = page ? page->Find(path) : nullptr;
  if (Hero* button = at ? at->Get<Hero>() : nullptr) button->id = hero;
}

// The page's labels and buttons for hero `hero` as the save holds it now.
void RefunshUser(Engine& engine, Node& page, const std::string& hero) {
  std::optional<Json> save = StaticSave::Read(engine.store());
  const Json* row = hero_kit::TableRow("user", hero);
  if (!save || !row) return;
  const Json* record = Record(*save, hero);
  if (Node* fea = page.Find("Top/FeaBtn")) {
    fea->SetShown(Int(*save, "diff", 1) > 2);
    if (Hero* button = fea->Get<Hero>()) button->num = hero_kit::IdNum(hero);
  }
  const int lv = record ? core::kUnitLevelCap.Clamp(Int(*record, "lv", 1)) : 1;
  for (int i = 0; i < 4; ++i) {
    const int64_t count = record ? Int(*record, kStats[i]) : 0;
    const int value = core::StaticGrowth::Built(*row, kStats[i], lv, count);
    SetText(&page, "Center/Img" + std::to_string(i + 1) + "/Image",
            kStatNames[i] + std::to_string(value));
  }
  const Json fea = record ? record->value("fea", Json::array()) : Json::array();
  SetText(&page, "Feature/FeatureText",
          FeatureText(record ? (fea.is_array() && !fea.empty() ? fea[0] : Json())
                             : row->value("feature", Json())));
  SetText(&page, "Name", hero_kit::Text(row->value("name", Json(""))));
  const int64_t exp = record ? Int(*record, "exp") : 0;
  const int need = Tool::UpExp(lv);
  SetText(&page, "LvCenter/Lv", "等级：" + std::to_string(lv));
  SetText(&page, "LvCenter/Exp/Text", std::to_string(exp) + "/" + std::to_string(need));
  if (Node* fill = page.Find("LvCenter/Exp/Fill"))
    if (auto* bar = fill->Get<platform::Image>())
      bar->SetFill(std::clamp(static_cast<float>(exp) / static_cast<float>(need), 0.f, 1.f));
  for (const char* button : {"Btns/SkillBtn", "Btns/QhBtn", "Btns/UpBtn"}) {
    SetHeroOn(&page, button, hero);
    if (Node* n = page.Find(button)) n->SetShown(record != nullptr);
  }
  const int64_t stage = LockingStage(*save, *row);
  Node* js1 = page.Find("Js1");
  Node* js2 = page.Find("Js2");
  if (js1) js1->SetShown(!record && stage > 0);
  if (js2) js2->SetShown(!record && stage == 0);
  if (!record && stage > 0) SetText(&page, "Js1", "第" + std::to_string(stage) + "关通关后解锁");
  SetHeroOn(&page, "Js2", hero);
  const bool chosen = StaticSave::ChosenKey(*save, StaticSave::Unit::kHero) == hero;
  SetText(&page, "Btn", chosen ? "出战中" : "出战");
}

}  // namespace

const platform::Fields& Hero::Declared() {
  static const platform::Fields fields = platform::Fields()
                                             .Kind("type", &Hero::type, Taps())
                                             .Add("id", &Hero::id, "")
                                             .Add("num", &Hero::num, 0)
                                             .Add("typetr", &Hero::typetr, "");
  return fields;
}

platform::Actions<Hero>& Hero::Taps() {
  auto show = [](Hero& h, int step) { CreateUser(h.engine(), hero_kit::IdNum(h.id) + step); };
  static platform::Actions<Hero> taps("Hero",
                                      {{"Nothing", [](Hero&) {}},
                                       {"Chosen", [](Hero& h) { ShowChosen(h.engine()); }},
                                       {"Prev", [show](Hero& h) { show(h, -1); }},
                                       {"Next", [show](Hero& h) { show(h, 1); }},
                                       {"SaveUser", [](Hero& h) { h.SaveUser(); }},
                                       {"GetShop", [](Hero& h) { GetShop(h.engine()); }},
                                       {"RefShop", [](Hero& h) { h.RefShop(); }},
                                       {"PaySkill", [](Hero& h) { h.PaySkill(); }},
                                       {"QhSelect", [](Hero& h) { QhSelect(h.engine(), h.id); }},
                                       {"QhRun", [](Hero& h) { h.QhRun(); }},
                                       {"QhPremium", [](Hero& h) { h.QhPremium(); }},
                                       {"QhPay", [](Hero& h) { h.QhRun(); }},
                                       {"UpBtnDes", [](Hero& h) { h.UpBtnDes(); }},
                                       {"Potion", [](Hero& h) { h.ChoosePotion(); }},
                                       {"UpLv", [](Hero& h) { h.UpLv(); }},
                                       {"UnlockHero", [](Hero& h) { h.UnlockHero(); }},
                                       {"SkillTree", [](Hero&) { core::SayNotBuilt(); }},
                                       {"Features", [](Hero&) { core::SayNotBuilt(); }}});
  return taps;
}

void Hero::OnTap() {
  Taps().Run(*this, type);
}

void Hero::CreateUser(Engine& engine, int id) {
  Node* page = SceneNode(engine, "User");
  if (!page) return;
  SettleOwed(engine);
  const std::string hero = std::to_string(core::kUnitIdCap.Clamp(id));
  if (Node* qh = page->Find("Qh")) qh->SetShown(false);
  engine.Panels().Open(*page);
  SetHeroOn(page, "Btn", hero);
  SetHeroOn(page, "Left", hero);
  SetHeroOn(page, "Right", hero);
  if (Node* picture = page->Find("Frame/Image"))
    if (auto* image = picture->Get<platform::Image>()) image->SetSprite("Img/Bg/User/" + hero);
  RefunshUser(engine, *page, hero);
  hero_kit::RefTop();
}

void Hero::ShowChosen(Engine& engine) {
  std::optional<Json> save = StaticSave::Read(engine.store());
  CreateUser(engine, save ? StaticSave::Chosen(*save, StaticSave::Unit::kHero).value_or(1) : 1);
}

void Hero::SaveUser() {
  platform::Store& store = engine().store();
  std::optional<Json> save = StaticSave::Read(store);
  if (!save) return;
  if (!Record(*save, id)) return Say("英雄需解锁后才能选择");
  (*save)["def_user"] = id;
  StaticSave::Write(store, *save);
  if (Node* page = SceneNode(engine(), "User")) engine().Panels().Close(*page);
}

void Hero::UnlockHero() {
  platform::Store& store = engine().store();
  std::optional<Json> save = StaticSave::Read(store);
  const Json* row = hero_kit::TableRow("user", id);
  if (!save || !row) return;
  // An owned hero keeps its levels and enhancements.
  if (Record(*save, id)) return Say("该英雄已解锁");
  if (const int64_t stage = LockingStage(*save, *row))
    return Say("第" + std::to_string(stage) + "关通关后解锁");
  (*save)["user"][id] = NewRecord(id);
  StaticSave::Write(store, *save);
  CreateUser(engine(), hero_kit::IdNum(id));
}

void Hero::UpBtnDes() {
  Engine& e = engine();
  std::optional<Json> save = StaticSave::Read(e.store());
  Node* panel = SceneNode(e, "User/UpLv");
  Node* list_node = panel ? panel->Find("Box/List") : nullptr;
  auto* list = list_node ? list_node->Get<core::ListView>() : nullptr;
  const Tool* tool = Tool::Instance;
  if (!save || !list || !tool || !tool->equipJob) return;
  e.Panels().Open(*panel);
  SetText(panel, "Box/Text", "");
  SetHeroOn(panel, "Box/Btn", id);
  if (Node* btn = panel->Find("Box/Btn"))
    if (Hero* use = btn->Get<Hero>()) use->typetr.clear();
  const Json materials = tool->equipJob->value("20000", Json::object());
  Json potions = Json::array();
  const Json ba = save->value("ba", Json::object());
  for (const auto& [material, count] : ba.items()) {
    const Json row = materials.value(material, Json::object());
    const int64_t have = hero_kit::Num(count);
    if (have > 0 && Int(row, "type") == 3)
      potions.push_back(
          {{"id", material}, {"ico", hero_kit::Text(row.value("ico", Json(0)))}, {"count", have}});
  }
  const std::string hero = id;
  list->mark = [](Node& tile, bool chosen) {
    if (auto* image = tile.Get<platform::Image>())
      image->SetTint(chosen ? Tool::GetColor(kPotionQuality) : kWhite);
  };
  list->Bind(std::move(potions), [hero](Node& tile, const Json& potion, int) {
    const std::string material = potion["id"].get<std::string>();
    tile.SetName(material);
    if (Node* icon = tile.Find("Icon"))
      if (auto* image = icon->Get<platform::Image>())
        image->SetSprite("Img/Bg/b1/" + potion["ico"].get<std::string>());
    SetText(&tile, "Num", std::to_string(potion["count"].get<int64_t>()));
    if (Hero* entry = tile.Get<Hero>()) {
      entry->id = hero;
      entry->num = hero_kit::IdNum(material);
    }
  });
}

void Hero::ChoosePotion() {
  Node* list_node = node()->Parent();
  auto* list = list_node ? list_node->Get<core::ListView>() : nullptr;
  const Tool* tool = Tool::Instance;
  Node* panel = SceneNode(engine(), "User/UpLv");
  if (!list || !tool || !tool->equipJob || !panel) return;
  list->Select(list->IndexOf(*node()));
  const std::string material = std::to_string(num);
  const Json row = tool->equipJob->value("20000", Json::object()).value(material, Json::object());
  SetText(panel, "Box/Text", hero_kit::Text(row.value("describe", Json(""))));
  if (Node* btn = panel->Find("Box/Btn"))
    if (Hero* use = btn->Get<Hero>()) use->typetr = material;
}

void Hero::UpLv() {
  platform::Store& store = engine().store();
  Tool* tool = Tool::Instance;
  std::optional<Json> save = StaticSave::Read(store);
  if (!tool || !save) return;
  if (typetr.empty()) return Say("请选择升级所需要的药剂");
  Json& ba = (*save)["ba"];
  const int64_t count = Int(ba, typetr.c_str());
  if (count <= 0) return Say("该药剂已用完");
  Json* record = Record(*save, id);
  if (!record) return Say("英雄需解锁后才能选择");
  const int lv = core::kUnitLevelCap.Clamp(Int(*record, "lv", 1));
  if (lv >= core::kUnitLevelCap.high) return Say("等级已到上限");
  ba[typetr] = count - 1;
  const int potion = hero_kit::IdNum(typetr);
  if (potion == kLevelPotion) {
    (*record)["lv"] = lv + 1;
    if (lv + 1 >= core::kUnitLevelCap.high) (*record)["exp"] = 0;
    tool->UpTalent(1, 4, false);
  }
  for (auto [material, exp] : kPotionExp)
    if (material == potion) tool->AddExp(*save, exp, id, 1);
  StaticSave::Write(store, *save);
  if (Node* entry = SceneNode(engine(), "User/UpLv/Box/List/" + typetr))
    SetText(entry, "Num", std::to_string(count - 1));
  CreateUser(engine(), hero_kit::IdNum(id));
}

namespace {
// The home screen's hero tab opens the chosen hero.
[[maybe_unused]] const bool registered = platform::RegisterPanel<Hero>("Hero", [] {
  core::HomeMenu::Taps().Set("Heroes",
                             [](core::HomeMenu& menu) { Hero::ShowChosen(menu.engine()); });
});
}  // namespace

}  // namespace meta
