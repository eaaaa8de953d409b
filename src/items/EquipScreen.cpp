#include <algorithm>
#include <functional>

#include "core/Home.h"
#include "core/ListView.h"
#include "core/StaticSave.h"
#include "core/TalkSelect.h"
#include "core/Tool.h"
#include "items/Equip.h"
#include "items/ItemValue.h"
#include "items/ScreenCommit.h"
#include "items/StaticBackpack.h"
#include "items/StaticEquip.h"
#include "items/TileText.h"
#include "platform/Engine.h"

namespace items {

using platform::Node;
using Outcome = StaticBackpack::Outcome;
using screen::Commit;
using screen::Mer;
using screen::Redraw;
using screen::ScenePath;

namespace {

// The receipt of a backpack place paid in premium: set when the server accepts, cleared when
// the place is given, so a place paid while the screen was gone is still given.
constexpr const char* kOwedRoom = "owed_back_room";

void CloseDetail(platform::Engine& engine) {
  if (Node* panel = ScenePath(engine, "Equips/EquDes")) engine.Panels().Close(*panel);
}

}  // namespace

namespace screen {

Outcome Commit(platform::Engine& engine, const Op& op) {
  core::Tool* tool = core::Tool::Instance;
  std::optional<Json> save = core::StaticSave::Read(engine.store());
  if (!tool || !tool->equipJob || !save) return {};
  Outcome o = op(*save, *tool->equipJob);
  if (o.done) core::StaticSave::Write(engine.store(), *save);
  if (!o.prompt.empty()) tool->NoText(o.prompt);
  return o;
}

bool Mer(const platform::Engine& engine) {
  return engine.store().GetInt("eq_mer") == 2;
}

Node* ScenePath(platform::Engine& engine, const std::string& path) {
  return engine.Scene() ? engine.Scene()->Find(path) : nullptr;
}

void Redraw(int page) {
  core::Home* home = core::Home::Instance;
  if (!home) return;
  home->RefTop();
  home->EquipList();
  home->BackList(page > 0 ? page : home->page);
}

}  // namespace screen

void Equip::Zb() {
  Equip* tile = Tile();
  if (!tile) return;
  const bool mer = Mer(engine());
  const Outcome o = Commit(engine(), [&](Json& doc, const Json& table) {
    return StaticBackpack::Wear(doc, mer, tile->num, tile->eq, table);
  });
  if (!o.done) return;
  CloseDetail(engine());
  Redraw(1);
}

void Equip::Xz() {
  Equip* tile = Tile();
  if (!tile) return;
  const bool mer = Mer(engine());
  const Outcome o = Commit(engine(), [&](Json& doc, const Json&) {
    return StaticBackpack::TakeOff(doc, mer, tile->num, tile->eq);
  });
  if (!o.done) return;
  CloseDetail(engine());
  Redraw(1);
}

platform::Routine Equip::SellEquipDec() {
  const Equip* asked_for = Tile();
  if (!asked_for) co_return;
  const Json item = asked_for->eq;
  const int index = asked_for->num;
  const core::Tool* tool = core::Tool::Instance;
  if (!tool || !tool->equipJob) co_return;
  const int64_t price = StaticBackpack::SalePrice(item, *tool->equipJob);
  const platform::Pending<bool> asked =
      core::TalkSelect::Ask(*this, "出售可获得" + std::to_string(price) + "金币");
  if (!co_await asked) co_return;
  const Outcome o = Commit(engine(), [&](Json& doc, const Json& table) {
    return StaticBackpack::Sell(doc, index, item, table);
  });
  if (!o.done) co_return;
  CloseDetail(engine());
  Redraw();
}

void Equip::OneEquip() {
  Node* all = ScenePath(engine(), "Equips/Sell/All");
  Equip* sell = all ? all->Get<Equip>() : nullptr;
  if (!sell) return;
  sell->num = num == 1 ? std::max(sell->num - 1, 1) : std::min(sell->num + 1, 5);
  SetLabel(ScenePath(engine(), "Equips/Sell/Lv"), core::Tool::GetColorText(sell->num));
}

void Equip::OneSellEquip() {
  const int threshold = num;
  const Outcome o = Commit(engine(), [&](Json& doc, const Json& table) {
    return StaticBackpack::SellBelow(doc, threshold, table);
  });
  if (o.done) Redraw(1);
}

void Equip::LockRun() {
  Equip* tile = Tile();
  if (!tile) return;
  const Outcome o = Commit(engine(), [&](Json& doc, const Json&) {
    return StaticBackpack::Lock(doc, tile->num, tile->eq);
  });
  if (!o.done) return;
  tile->eq = o.item;  // the tile shows the record as stored now
  if (Node* panel = ScenePath(engine(), "Equips/EquDes")) StaticEquip::DecEquip(*tile, *panel, 1);
}

platform::Routine Equip::PayBack() {
  platform::Store& store = engine().store();
  core::Tool* tool = core::Tool::Instance;
  std::optional<Json> save = core::StaticSave::Read(store);
  if (!tool || !save) co_return;
  if (!store.HasKey(kOwedRoom)) {
    if (StaticBackpack::BackNum(*save) >= StaticBackpack::kMaxBackNum) {
      tool->NoText("背包升级已达上限");
      co_return;
    }
    const StaticBackpack::Price price = StaticBackpack::GetBackNum(StaticBackpack::BackNum(*save));
    const platform::Pending<bool> asked = core::TalkSelect::Ask(
        *this, "购买需消耗" + std::to_string(price.amount) + (price.premium ? "砖石" : "金币"));
    if (!co_await asked) co_return;
    if (!price.premium) {
      if (Commit(engine(), [](Json& doc, const Json&) {
            return StaticBackpack::BuyRoom(doc, true);
          }).done)
        Redraw();
      co_return;
    }
    const platform::Pending<bool> paid =
        tool->UpMasonry("3", static_cast<int>(price.amount), 2, kOwedRoom);
    if (!co_await paid) co_return;
  }
  // Paid: the place is given now, the cap checked again (it may have been reached meanwhile).
  // A place the cap no longer allows stays owed: the receipt is kept rather than the payment lost.
  std::optional<Json> paid_save = core::StaticSave::Read(store);
  if (paid_save && StaticBackpack::BackNum(*paid_save) >= StaticBackpack::kMaxBackNum) {
    tool->NoText("背包已达上限，已付的砖石记录在案，不会丢失");
    co_return;
  }
  Commit(engine(), [](Json& doc, const Json&) { return StaticBackpack::BuyRoom(doc, false); });
  store.DeleteKey(kOwedRoom);
  Redraw();
}

void Equip::DesUpEquip() {
  platform::Engine& e = engine();
  const core::Tool* tool = core::Tool::Instance;
  std::optional<Json> save = core::StaticSave::Read(e.store());
  Node* panel = ScenePath(e, "Equips/UpEquip");
  if (!tool || !tool->equipJob || !save || !panel) return;
  const int slot = num;
  const int lv =
      IdOf(Member(Member(*save, Mer(e) ? "mer_equip_lv" : "equip_lv"), std::to_string(slot)));
  const StaticBackpack::Enhancement cost = StaticBackpack::UpEquipJob(lv, *save, *tool->equipJob);
  e.Panels().Open(*panel);
  SetLabel(panel->Find("Box/Text"), "当前等级：" + std::to_string(lv) + "级  已强化：" +
                                        std::to_string(10 * lv) + "%\r\n强化成功率：" +
                                        PlainNumber(cost.odds) + "%");
  SetLabel(panel->Find("Box/Money/Num"), std::to_string(cost.money));
  struct Need {
    std::string icon, text;
  };
  std::vector<Need> needs;
  const Json& materials = Member(*tool->equipJob, "20000");
  for (const auto& [id, count] : cost.back.items()) {
    const Json& row = Member(materials, id);
    needs.push_back({"Img/Bg/b1/" + KeyOf(Member(row, "ico")),
                     std::to_string(IdOf(Member(Member(*save, "ba"), id))) + "/" +
                         std::to_string(IdOf(count)) + "\r\n" + KeyOf(Member(row, "name"))});
  }
  if (Node* backs = panel->Find("Box/Backs"))
    if (auto* list = backs->Get<core::ListView>())
      list->Bind(static_cast<int>(needs.size()), [needs](Node& tile, int i) {
        SetSprite(tile.Find("Icon"), needs[i].icon);
        SetLabel(tile.Find("Text"), needs[i].text);
      });
  if (Node* confirm = panel->Find("Box/Btn"))
    if (Equip* button = confirm->Get<Equip>()) button->num = slot;
}

void Equip::UpEquipRun() {
  core::Tool* tool = core::Tool::Instance;
  if (!tool) return;
  const bool mer = Mer(engine());
  const int slot = num;
  const int roll = tool->GetRandom(1, 101);
  const Outcome o = Commit(engine(), [&](Json& doc, const Json& table) {
    return StaticBackpack::Enhance(doc, mer, slot, roll, table);
  });
  if (!o.done) return;
  DesUpEquip();
  Redraw();
}

void Equip::SwitchUnit() {
  platform::Store& store = engine().store();
  const bool to_mer = store.GetInt("eq_mer") != 2;
  store.SetInt("eq_mer", to_mer ? 2 : 1);
  SetLabel(node(), to_mer ? "切换英雄" : "切换佣兵");
  CloseDetail(engine());
  if (core::Home* home = core::Home::Instance) home->EquipList();
}

}  // namespace items

namespace items {

namespace {

constexpr const char* kDropDetail = "GameOver/Equips/EquDes";
constexpr const char* kDropText = "GameOver/Equips/EqText";

void Hide(platform::Engine& engine, const char* path) {
  if (Node* n = ScenePath(engine, path)) engine.Panels().Close(*n);
}

}  // namespace

void Equip::EqText() {
  const core::Tool* tool = core::Tool::Instance;
  Node* box = ScenePath(engine(), kDropText);
  if (!tool || !tool->equipJob || !box) return;
  Hide(engine(), kDropDetail);
  std::string text;
  if (use == 2) {
    // An artifact fragment: the artifact's name and what it gives.
    const Json& artifact = Member(Member(*tool->equipJob, "3000"), std::to_string(num));
    std::string gives;
    for (const auto& [code, value] : Member(artifact, "spe").items()) {
      if (!value.is_number()) continue;
      if (!gives.empty()) gives += ",";
      gives += StaticEquip::GetTypeText(IdOf(Json(code)), value.get<double>(), "");
    }
    text = "<color=#C58C72>" + KeyOf(Member(artifact, "name")) + "碎片</color>\r\n" + gives;
  } else {
    const Json& material = Member(Member(*tool->equipJob, "20000"), std::to_string(num));
    text = KeyOf(Member(material, "name")) + "\r\n" + KeyOf(Member(material, "describe"));
  }
  engine().Panels().Open(*box);
  SetLabel(box->Find("Text"), text);
}

void Equip::EqDetail() {
  Hide(engine(), kDropText);
  if (Node* panel = ScenePath(engine(), kDropDetail)) StaticEquip::DecEquip(*this, *panel, 3);
}

}  // namespace items
