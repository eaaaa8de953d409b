#include <functional>

#include "core/ListView.h"
#include "core/StaticSave.h"
#include "core/TalkSelect.h"
#include "core/Tool.h"
#include "items/Equip.h"
#include "items/ItemValue.h"
#include "items/ScreenCommit.h"
#include "items/StaticEquip.h"
#include "items/StaticSockets.h"
#include "items/TileText.h"

namespace items {

using platform::Node;
using screen::Commit;
using screen::ScenePath;

namespace {

constexpr const char* kList = "Equips/Back";
constexpr const char* kCombining = "Equips/Conflate";

const Json& Tables() {
  static const Json none = Json::object();
  const core::Tool* tool = core::Tool::Instance;
  return tool && tool->equipJob ? *tool->equipJob : none;
}

const Json& MaterialRow(int id) {
  return Member(Member(Tables(), "20000"), std::to_string(id));
}

std::string Text(const Json& v) {
  return v.is_string() ? v.get<std::string>() : "";
}

std::string Icon(int id) {
  return "Img/Bg/b1/" + KeyOf(Member(MaterialRow(id), "ico"));
}

// The materials of `type` (every one for 0) the save holds at least one of, in key order.
std::vector<std::pair<int, int>> Owned(const Json& save, int type) {
  std::vector<std::pair<int, int>> out;
  for (const auto& [id, count] : Member(save, "ba").items()) {
    const int n = IdOf(count), material = IdOf(Json(id));
    if (n > 0 && (type == 0 || IdOf(Member(MaterialRow(material), "type")) == type))
      out.emplace_back(material, n);
  }
  return out;
}

void BindMaterials(platform::Engine& engine, Node& list_node, int type, platform::TapKind kind,
                   const platform::NodeHandle& item_tile) {
  auto* list = list_node.Get<core::ListView>();
  std::optional<Json> save = core::StaticSave::Read(engine.store());
  if (!list || !save) return;
  list->Bind(static_cast<int>(Owned(*save, type).size()),
             [owned = Owned(*save, type), kind, item_tile](Node& tile, int i) {
               SetSprite(tile.Find("Icon"), Icon(owned[i].first));
               SetLabel(tile.Find("Num"), std::to_string(owned[i].second));
               if (Equip* e = tile.Get<Equip>()) {
                 e->type = kind;
                 e->num = owned[i].first;
                 e->equipClass = item_tile;
               }
             });
}

// What a piece shows before it is used: a suit stone its suit by pieces, a gem or rune its text.
std::string Preview(int material, int use) {
  if (use == 2)
    return core::Tool::GetColor(7, Text(Member(MaterialRow(material), "name"))) + "\r\n" +
           Text(Member(MaterialRow(material), "describe"));
  const Json& suit = Member(Member(Tables(), "2"), std::to_string(material));
  std::string text = core::Tool::GetColor(8, Text(Member(suit, "name")));
  for (const Json& level : Member(suit, "lv"))
    text +=
        "\r\n(" + std::to_string(IdOf(Member(level, "num"))) + "件)" +
        StaticEquip::EquipDecString(IdOf(Member(level, "type")), IdOf(Member(level, "add_type")),
                                    IdOf(Member(level, "add_num")), KeyOf(Member(level, "id")));
  return text;
}

using ItemOp = std::function<StaticSockets::Outcome(Json& doc, const StaticSockets::Where& where,
                                                    const Json& shown, const Json& table)>;

// Changes the item of the button's tile, found where the tile says and as it shows it; once
// stored, the tile shows the new record and the detail panel is drawn again. True when done.
bool ChangeItem(const Equip& button, const ItemOp& op) {
  Equip* tile = button.Tile();
  if (!tile) return false;
  const Json shown = tile->eq;
  const StaticSockets::Where where{tile->ispos, tile->num, screen::Mer(tile->engine())};
  const StaticSockets::Outcome o = Commit(
      tile->engine(), [&](Json& doc, const Json& table) { return op(doc, where, shown, table); });
  if (!o.done) return false;
  tile->eq = o.item;
  if (Node* panel = ScenePath(tile->engine(), "Equips/EquDes"))
    StaticEquip::DecEquip(*tile, *panel, tile->ispos);
  return true;
}

}  // namespace

void Equip::MaterialList(int material_type, const std::string& tile_action) {
  Node* panel = ScenePath(engine(), kList);
  Node* list = panel ? panel->Find("Box/Backs") : nullptr;
  if (!list) return;
  engine().Panels().Open(*panel);
  SetLabel(panel->Find("Box/Title"), material_type == 2   ? "选择套装石"
                                     : material_type == 1 ? "选择宝石或符文"
                                                          : "材料");
  SetLabel(panel->Find("Box/Name"), "");
  BindMaterials(engine(), *list, material_type, Equip::Taps().Named(engine(), tile_action),
                equipClass);
}

platform::Routine Equip::FusionAsk(int use_of) {
  const int material = num;
  const platform::Pending<bool> asked = core::TalkSelect::Ask(*this, Preview(material, use_of));
  if (!co_await asked) co_return;
  const bool done = ChangeItem(*this, [&](Json& doc, const StaticSockets::Where& where,
                                          const Json& shown, const Json& table) {
    return StaticSockets::Fusion(doc, where, shown, material, use_of, table);
  });
  if (!done) co_return;
  if (Node* panel = ScenePath(engine(), kList)) engine().Panels().Close(*panel);
}

platform::Routine Equip::ResetAsk() {
  std::string text = "重置会清除当前镶嵌的所有宝石和符文\r\n重置孔需消耗";
  for (int gem : StaticSockets::kResetCost)
    text += "\r\n" + Text(Member(MaterialRow(gem), "name")) + "*1";
  const platform::Pending<bool> asked = core::TalkSelect::Ask(*this, text);
  if (!co_await asked) co_return;
  ChangeItem(*this, [](Json& doc, const StaticSockets::Where& where, const Json& shown,
                       const Json& table) {
    return StaticSockets::ResetSockets(doc, where, shown, table);
  });
}

void Equip::MaterialText() {
  const Json& row = MaterialRow(num);
  SetLabel(ScenePath(engine(), std::string(kList) + "/Box/Name"),
           Text(Member(row, "name")) + "\r\n" + Text(Member(row, "describe")));
}

void Equip::OpenCombining() {
  Node* panel = ScenePath(engine(), kCombining);
  Node* list = panel ? panel->Find("Box/Backs") : nullptr;
  if (!list) return;
  engine().Panels().Open(*panel);
  for (const char* side : {"Box/Left", "Box/Right"})
    if (Node* n = panel->Find(side)) n->SetShown(false);
  if (Node* button = panel->Find("Box/Btn"))
    if (Equip* combine = button->Get<Equip>()) combine->num = 0;
  BindMaterials(engine(), *list, 1, Equip::Taps().Named(engine(), "CombinePick"), {});
}

void Equip::CombinePick() {
  if (StaticSockets::TopGrade(num)) {
    if (core::Tool* tool = core::Tool::Instance) tool->NoText("该物品已到最高等级");
    return;
  }
  Node* panel = ScenePath(engine(), kCombining);
  if (!panel) return;
  const std::pair<const char*, int> sides[] = {{"Box/Left", num}, {"Box/Right", num + 1}};
  for (auto [side, material] : sides) {
    Node* n = panel->Find(side);
    if (!n) continue;
    n->SetShown(true);
    SetSprite(n->Find("Icon"), Icon(material));
    SetLabel(n->Find("Name"), Text(Member(MaterialRow(material), "name")));
  }
  if (Node* button = panel->Find("Box/Btn"))
    if (Equip* combine = button->Get<Equip>()) combine->num = num;
}

void Equip::Combine() {
  const int material = num;
  const StaticSockets::Outcome o = Commit(engine(), [&](Json& doc, const Json& table) {
    return StaticSockets::Combine(doc, material, table);
  });
  if (!o.done) return;
  if (Node* list = ScenePath(engine(), std::string(kCombining) + "/Box/Backs"))
    BindMaterials(engine(), *list, 1, Equip::Taps().Named(engine(), "CombinePick"), {});
}

}  // namespace items
