// The mercenary page: browse the four, choose one for the runs, its position, its level and its
// skills, all paid in gold on the device.
#include "meta/Mercenary.h"

#include <algorithm>

#include "core/Home.h"
#include "core/HomeMenu.h"
#include "core/ListView.h"
#include "core/SaveCaps.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "items/TileText.h"
#include "meta/StaticMercenary.h"
#include "platform/Engine.h"
#include "platform/Registrations.h"
#include "platform/Widgets.h"

namespace meta {

using core::StaticSave;
using core::Tool;
using items::SetLabel;
using items::SetSprite;
using platform::Engine;
using platform::Json;
using platform::Node;
using Outcome = StaticMercenary::Outcome;

namespace {

// The page's buttons that act for the mercenary shown.
constexpr const char* kPageButtons[] = {"Mercenary/Left",          "Mercenary/Right",
                                        "Mercenary/BottomBtn/Btn", "Mercenary/BottomBtn/Loc",
                                        "Mercenary/LvCenter/Qh",   "Mercenary/LvCenter/Up",
                                        "Mercenary/UpExp/Btn"};

Node* SceneNode(Engine& engine, const std::string& path) {
  Node* scene = engine.Scene();
  return scene ? scene->Find(path) : nullptr;
}

void Show(Node* at, bool shown) {
  if (at) at->SetShown(shown);
}

void Close(Engine& engine, Node* panel) {
  if (panel) engine.Panels().Close(*panel);
}

std::string IdText(const Json& v) {
  return v.is_string() ? v.get<std::string>() : v.dump();
}

const Json& Table(const char* section) {
  static const Json empty = Json::object();
  const Tool* tool = Tool::Instance;
  if (!tool || !tool->userJob || !tool->userJob->contains(section)) return empty;
  return (*tool->userJob)[section];
}

const Json& Row(const char* section, const std::string& id) {
  static const Json none;
  const Json& table = Table(section);
  auto it = table.find(id);
  return it != table.end() ? *it : none;
}

// Applies a rule to the save as it is at this moment, stores it when it changed and says what
// the rule had to say.
bool Apply(Engine& engine, const std::function<Outcome(Json& save)>& rule) {
  Tool* tool = Tool::Instance;
  std::optional<Json> save = StaticSave::Read(engine.store());
  if (!tool || !tool->userJob || !save) return false;
  const Outcome o = rule(*save);
  if (o.done) StaticSave::Write(engine.store(), *save);
  if (!o.prompt.empty()) tool->NoText(o.prompt);
  return o.done;
}

void RefreshTop() {
  if (core::Home* home = core::Home::Instance) home->RefTop();
}

std::string Number(const Json& v) {
  return v.is_number_integer() ? std::to_string(v.get<int64_t>()) : v.dump();
}

std::string Described(int id, int level, int type) {
  return Mercenary::skill_des ? Mercenary::skill_des(id, level, type) : "";
}

// The page's labels for mercenary `id` from the save as it is now.
void RefunshMer(Engine& engine, const std::string& id) {
  std::optional<Json> save = StaticSave::Read(engine.store());
  const Json& row = Row("mercenary", id);
  if (!save || !row.is_object()) return;
  const Json* record = StaticMercenary::Record(*save, id);
  const int lv = StaticMercenary::Level(record);
  const int exp = StaticMercenary::Exp(record);
  Json feature = row.value("feature", Json());
  if (record && record->contains("fea") && (*record)["fea"].is_array() && !(*record)["fea"].empty())
    feature = (*record)["fea"][0];
  Show(SceneNode(engine, "Mercenary/BtnDes"), !record);
  Show(SceneNode(engine, "Mercenary/BottomBtn"), record);
  if (!record) SetLabel(SceneNode(engine, "Mercenary/BtnDes"), row.value("des", std::string()));
  const bool chosen = record && StaticSave::ChosenKey(*save, StaticSave::Unit::kMercenary) == id;
  Show(SceneNode(engine, "Mercenary/Center/Frame/Chosen"), chosen);
  SetLabel(SceneNode(engine, "Mercenary/Name"), row.value("name", std::string()));
  const Json& fea = Row("feature", IdText(feature));
  SetLabel(SceneNode(engine, "Mercenary/Feature/FeatureText"),
           fea.is_object()
               ? fea.value("name", std::string()) + ":" + fea.value("des", std::string())
               : "");
  const char* stats[] = {"att", "def", "life"};
  for (int i = 0; i < 3; ++i)
    SetLabel(SceneNode(engine, "Mercenary/Center/Img" + std::to_string(i + 1) + "/Image"),
             std::to_string(StaticMercenary::Stat(row, stats[i], lv)));
  SetLabel(SceneNode(engine, "Mercenary/LvCenter/Lv"), "等级：" + std::to_string(lv));
  const int need = Tool::UpExp(lv);
  SetLabel(SceneNode(engine, "Mercenary/LvCenter/Exp/Num"),
           std::to_string(exp) + "/" + std::to_string(need));
  if (Node* fill = SceneNode(engine, "Mercenary/LvCenter/Exp/Fill"))
    if (auto* image = fill->Get<platform::Image>())
      image->SetFill(need > 0 ? std::clamp(static_cast<float>(exp) / need, 0.0f, 1.0f) : 0);
}

void ShowChosen(Engine& engine) {
  const std::optional<Json> save = StaticSave::Read(engine.store());
  if (save)
    Mercenary::OpenMercenary(engine, StaticSave::ChosenKey(*save, StaticSave::Unit::kMercenary));
}

// One tile of the skill list: what the skill does at the level learned, its price, and whether
// it can be learned now.
struct SkillTile {
  std::string mer_id;
  Json record;    // the mercenary's record, null when it is not owned
  Json switched;  // the save's `mer_sk_def`

  void operator()(Node& tile, const Json& entry, int) const {
    const std::string id = entry["id"].get<std::string>();
    const int opens = entry["opens"].get<int>();
    const Json& row = entry["row"];
    tile.SetName(id);
    const Json* owned = record.is_object() ? &record : nullptr;
    const int k = StaticMercenary::SkillLevel(owned, id);
    const int max_lv = std::max(StaticSave::ToInt(row.value("max_lv", Json(1))).value_or(1), 1);
    const int skill = StaticSave::ToInt(Json(id)).value_or(0);
    if (Node* icon = tile.FindOrNull("Icon"))
      SetSprite(icon, "Img/Bg/ico/" + Number(row.value("ico", Json(0))));
    const bool passive = row.value("type", Json(0)) == Json(2);
    SetLabel(tile.FindOrNull("Name"),
             row.value("name", std::string()) + (passive ? "\r\n(被动)" : "\r\n(主动)"));
    std::string des = k > 0 ? Described(skill, k, 3) : Described(skill, 1, 1);
    if (row.contains("life")) des = "生命低于" + Number(row["life"]) + "%时触发\r\n" + des;
    SetLabel(tile.FindOrNull("Des"), des);
    SetLabel(tile.FindOrNull("Lv"), "Lv" + std::to_string(k) + "/" + std::to_string(max_lv));
    SetLabel(tile.FindOrNull("Money"), std::to_string(StaticMercenary::SkillPrice(k)));
    const bool open = owned && StaticMercenary::Level(owned) >= opens;
    Show(tile.FindOrNull("Te"), !open);
    Show(tile.FindOrNull("Btn"), open);
    if (open) {
      Node* btn = tile.FindOrNull("Btn");
      SetLabel(btn, k == 0 ? "学习" : k >= max_lv ? "已满级" : "升级");
      if (Mercenary* m = btn ? btn->Get<Mercenary>() : nullptr) {
        m->skill_id = id;
        m->mer_id = mer_id;
      }
    } else {
      SetLabel(tile.FindOrNull("Te"), std::to_string(opens) + "级解锁");
    }
    Show(tile.FindOrNull("Ismer"), row.contains("all"));
    if (Node* sw = tile.FindOrNull("Ismer/Btn"); sw && row.contains("all")) {
      SetSprite(sw, switched.contains(id) ? "Img/Bg/kgt/1" : "Img/Bg/kgt/0");
      if (Mercenary* m = sw->Get<Mercenary>()) {
        m->skill_id = id;
        m->mer_id = mer_id;
      }
    }
  }
};

}  // namespace

const platform::Fields& Mercenary::Declared() {
  static const platform::Fields fields = platform::Fields()
                                             .Kind("type", &Mercenary::type, Taps())
                                             .Add("skill_id", &Mercenary::skill_id, "")
                                             .Add("mer_id", &Mercenary::mer_id, "");
  return fields;
}

platform::Actions<Mercenary>& Mercenary::Taps() {
  static platform::Actions<Mercenary> taps(
      "Mercenary", {{"Nothing", [](Mercenary&) {}},
                    {"Show", [](Mercenary& m) { ShowChosen(m.engine()); }},
                    {"SaveMer", [](Mercenary& m) { m.SaveMer(); }},
                    {"MerSkillList", [](Mercenary& m) { MerSkillList(m.engine(), m.mer_id); }},
                    {"Prev", [](Mercenary& m) { m.Step(-1); }},
                    {"Next", [](Mercenary& m) { m.Step(1); }},
                    {"UpSkill", [](Mercenary& m) { m.UpSkill(); }},
                    {"LocationDes",
                     [](Mercenary& m) {
                       const std::optional<Json> save = StaticSave::Read(m.engine().store());
                       Node* panel = SceneNode(m.engine(), "Mercenary/Location");
                       if (!save || !panel) return;
                       m.engine().Panels().Open(*panel);
                       SetLabel(panel->Find("Qw"), StaticMercenary::LocationText(*save));
                     }},
                    {"LocationSave", [](Mercenary& m) { m.LocationSave(); }},
                    {"UpExpDes", [](Mercenary& m) { m.UpExpDes(); }},
                    {"UpExpRun", [](Mercenary& m) { m.UpExpRun(); }},
                    {"IsMer", [](Mercenary& m) { m.IsMer(); }}});
  return taps;
}

void Mercenary::OnTap() {
  Taps().Run(*this, type);
}

void Mercenary::OpenMercenary(Engine& engine, const std::string& id) {
  Node* page = SceneNode(engine, "Mercenary");
  if (!page || !Row("mercenary", id).is_object()) return;
  engine.Panels().Open(*page);
  Close(engine, SceneNode(engine, "Mercenary/UpExp"));
  Close(engine, SceneNode(engine, "Mercenary/Location"));
  for (const char* path : kPageButtons)
    if (Node* n = SceneNode(engine, path))
      if (Mercenary* m = n->Get<Mercenary>()) m->mer_id = id;
  SetSprite(page->Find("Center/Frame/Portrait"), "Img/Bg/Mercenary/" + id);
  RefunshMer(engine, id);
  RefreshTop();  // what the page sells is paid in gold
}

void Mercenary::MerSkillList(Engine& engine, const std::string& id) {
  Node* panel = SceneNode(engine, "Mercenary/Talent");
  Node* skills = SceneNode(engine, "Mercenary/Talent/Skills");
  auto* list = skills ? skills->Get<core::ListView>() : nullptr;
  const std::optional<Json> save = StaticSave::Read(engine.store());
  const Json& row = Row("mercenary", id);
  if (!panel || !list || !save || !row.is_object()) return;
  const Json* record = StaticMercenary::Record(*save, id);
  Json entries = Json::array();
  const Json by_level = row.value("skill", Json::object());
  for (const auto& [opens, skill] : by_level.items()) {
    const Json& skill_row = Row("skill", IdText(skill));
    const std::optional<int> lv = StaticSave::ToInt(Json(opens));
    if (skill_row.is_object() && lv)
      entries.push_back({{"id", IdText(skill)}, {"opens", *lv}, {"row", skill_row}});
  }
  engine.Panels().Open(*panel);
  list->Bind(std::move(entries),
             SkillTile{id, record ? *record : Json(), save->value("mer_sk_def", Json::object())});
}

void Mercenary::Step(int by) {
  const int id = StaticSave::ToInt(Json(mer_id)).value_or(1) + by;
  OpenMercenary(engine(), std::to_string(core::kUnitIdCap.Clamp(id)));
}

void Mercenary::SaveMer() {
  const std::string id = mer_id;
  if (!Apply(engine(), [&](Json& save) { return StaticMercenary::Choose(save, id); })) return;
  Close(engine(), SceneNode(engine(), "Mercenary"));
}

void Mercenary::UpSkill() {
  const std::string id = mer_id;
  const std::string skill = skill_id;
  Engine& e = engine();
  if (!Apply(e, [&](Json& save) {
        return StaticMercenary::RaiseSkill(save, Row("mercenary", id), Row("skill", skill), id,
                                           skill);
      }))
    return;
  RefreshTop();
  MerSkillList(e, id);  // this tile is gone after the redraw
}

void Mercenary::LocationSave() {
  const std::string value = skill_id;
  if (!Apply(engine(), [&](Json& save) { return StaticMercenary::SetLocation(save, value); }))
    return;
  Close(engine(), SceneNode(engine(), "Mercenary/Location"));
}

void Mercenary::UpExpDes() {
  const std::optional<Json> save = StaticSave::Read(engine().store());
  Node* panel = SceneNode(engine(), "Mercenary/UpExp");
  if (!save || !panel || !Tool::Instance) return;
  const Json* record = StaticMercenary::Record(*save, mer_id);
  if (!record) {
    Tool::Instance->NoText("角色解锁后可升级");
    return;
  }
  engine().Panels().Open(*panel);
  SetLabel(panel->Find("Money"), std::to_string(StaticMercenary::LevelPrice(record)));
  if (Node* btn = panel->Find("Btn"))
    if (Mercenary* m = btn->Get<Mercenary>()) m->mer_id = mer_id;
}

void Mercenary::UpExpRun() {
  const std::string id = mer_id;
  if (!Apply(engine(), [&](Json& save) { return StaticMercenary::BuyLevel(save, id); })) return;
  UpExpDes();
  RefunshMer(engine(), id);
  RefreshTop();
}

void Mercenary::IsMer() {
  const std::string id = mer_id;
  const std::string skill = skill_id;
  if (!Apply(engine(), [&](Json& save) {
        return StaticMercenary::SwitchLowest(save, Row("skill", skill), id, skill);
      }))
    return;
  const std::optional<Json> save = StaticSave::Read(engine().store());
  const bool on = save && save->value("mer_sk_def", Json::object()).contains(skill);
  SetSprite(node(), on ? "Img/Bg/kgt/1" : "Img/Bg/kgt/0");
}

namespace {
// The home screen's mercenary button shows the chosen one.
[[maybe_unused]] const bool registered = platform::RegisterPanel<Mercenary>("Mercenary", [] {
  core::HomeMenu::Taps().Set("Mercenaries",
                             [](core::HomeMenu& menu) { ShowChosen(menu.engine()); });
});
}  // namespace

}  // namespace meta
