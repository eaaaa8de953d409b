#include "items/StaticEquipList.h"

#include "core/SaveCaps.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "items/Equip.h"
#include "items/TileText.h"
#include "platform/Engine.h"
#include "platform/Widgets.h"

namespace items {

using core::Home;
using core::StaticSave;
using core::Tool;
using platform::Node;

namespace {
std::string Key(const Json& v) {
  // Strings come out without quotes and numbers as their digits, so an id stored as 12 or as "12"
  // finds the same template.
  return v.is_string() ? v.get<std::string>() : v.dump();
}

// "Img/" + the template's ico, or nothing when the item's template is unknown.
std::optional<std::string> ItemPicture(const Json& item) {
  Tool* tool = Tool::Instance;
  if (!tool || !tool->equipJob || !item.is_object() || !item.contains("id")) return std::nullopt;
  const Json& templates = tool->equipJob->value("1", Json::object());
  const std::string id = Key(item["id"]);
  if (!templates.contains(id) || !templates[id].contains("ico")) return std::nullopt;
  return "Img/" + Key(templates[id]["ico"]);
}

std::string QualityFrame(const Json& item) {
  return "Img/Bg/EquipBg/" + (item.contains("qu") ? Key(item["qu"]) : std::string("1"));
}
}  // namespace

void StaticEquipList::EquipList(Home& home) {
  Node* top = home.engine().Scene()->Find("Equips/Top");
  auto* list = top ? top->Get<core::ListView>() : nullptr;
  std::optional<Json> save = StaticSave::Read(home.engine().store());
  if (!list || !save) return;
  const bool mer = home.engine().store().GetInt("eq_mer") == 2;
  Worn worn{save->value(mer ? "mer_equip" : "equip", Json::object()),
            save->value(mer ? "mer_equip_lv" : "equip_lv", Json::object()),
            StaticSave::ToInt(save->value("diff", Json(1))).value_or(1)};
  list->Bind(kSlots, [worn = std::move(worn)](Node& tile, int i) { WornTile(tile, worn, i + 1); });
}

// One worn-item slot, named by its number: the item with its level, or the slot's outline.
void StaticEquipList::WornTile(Node& tile, const Worn& worn, int s) {
  const std::string slot = std::to_string(s);
  tile.SetName(slot);
  Node* eq = tile.Find("Eq");
  auto* equip = eq ? eq->Get<Equip>() : nullptr;
  if (!equip) return;
  if (worn.levels.contains(slot)) {
    Node* badge = tile.Find("Eq/LvNum");
    if (badge) badge->SetShown(true);
    SetLabel(badge, Key(worn.levels[slot]));
  }
  std::optional<std::string> picture =
      worn.items.contains(slot) ? ItemPicture(worn.items[slot]) : std::nullopt;
  if (picture) {
    SetSprite(tile.Find("Eq/Image"), *picture);
    equip->type = Equip::Taps().Named(equip->engine(), "DecEquip");
    equip->eq = worn.items[slot];
    equip->ispos = 2;
    equip->num = s;
    SetSprite(eq, QualityFrame(worn.items[slot]));
  } else {
    SetSprite(tile.Find("Eq/Image"), "Img/Bg/Equip/" + slot);
    equip->type = platform::TapKind::Nothing();
    SetSprite(eq, "Img/Bg/EquipBg/1");
  }
  if (worn.diff > 1) {
    if (Node* btn = tile.Find("Btn")) {
      btn->SetShown(true);
      if (auto* up = btn->Get<Equip>()) up->num = s;
    }
  }
}

core::ListView* StaticEquipList::Backpack(platform::Engine& engine) {
  Node* backs = engine.Scene() ? engine.Scene()->Find("Equips/Bottom/Backs") : nullptr;
  return backs ? backs->Get<core::ListView>() : nullptr;
}

// One backpack place: an item, an empty place, or a place not bought yet (locked).
void StaticEquipList::BackTile(Node& tile, const Json& back, int back_num, int i) {
  auto* equip = tile.Get<Equip>();
  if (!equip) return;
  Node* picture = tile.Find("Image");
  if (i >= back_num) {
    if (picture) picture->SetShown(true);
    equip->type = Equip::Taps().Named(equip->engine(), "PayBack");
  } else if (i < static_cast<int>(back.size())) {
    if (picture) picture->SetShown(true);
    SetSprite(picture, ItemPicture(back[i]).value_or("Img/Bg/Equip/0"));
    equip->type = Equip::Taps().Named(equip->engine(), "DecEquip");
    equip->eq = back[i];
    equip->num = i;
    equip->ispos = 1;
    SetSprite(&tile, QualityFrame(back[i]));
  } else {
    equip->type = platform::TapKind::Nothing();
    SetSprite(&tile, "Img/Bg/EquipBg/1");
  }
}

void StaticEquipList::BackList(Home& home, int p) {
  core::ListView* list = Backpack(home.engine());
  std::optional<Json> save = StaticSave::Read(home.engine().store());
  if (!list || !save) return;
  Json back = save->value("back", Json::array());
  if (!back.is_array()) back = Json::array();
  const int back_num =
      core::kBackpackCap.Clamp(StaticSave::ToInt(save->value("back_num", Json(20))).value_or(20));
  list->on_page = [&home](int page) { home.page = page; };
  list->Bind(
      kPages * list->page_size,
      [back = std::move(back), back_num](Node& tile, int i) { BackTile(tile, back, back_num, i); },
      p);
}

}  // namespace items
