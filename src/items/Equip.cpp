#include "items/Equip.h"

#include "items/StaticEquip.h"
#include "items/StaticEquipList.h"
#include "platform/Engine.h"
#include "platform/Registrations.h"

namespace items {

namespace {

// The backpack's list view keeps its pages within range.
void TurnPage(Equip& button, int step) {
  // Looked up on each tap rather than kept, so no pointer outlives the scene; without a backpack
  // the tap does nothing.
  if (core::ListView* list = StaticEquipList::Backpack(button.engine()))
    list->ShowPage(list->Page() + step);
}

void Detail(Equip& tile) {
  if (platform::Node* panel = tile.engine().Scene()->Find("Equips/EquDes"))
    StaticEquip::DecEquip(tile, *panel, tile.ispos);
}

}  // namespace

platform::Actions<Equip>& Equip::Taps() {
  static platform::Actions<Equip> taps(
      "Equip", {{"Nothing", [](Equip&) {}},
                {"PageBack", [](Equip& e) { TurnPage(e, -1); }},
                {"PageNext", [](Equip& e) { TurnPage(e, 1); }},
                {"DecEquip", Detail},
                {"Zb", [](Equip& e) { e.Zb(); }},
                {"Xz", [](Equip& e) { e.Xz(); }},
                {"SellEquipDec", [](Equip& e) { e.StartRoutine(e.SellEquipDec()); }},
                {"OneEquip", [](Equip& e) { e.OneEquip(); }},
                {"OneSellEquip", [](Equip& e) { e.OneSellEquip(); }},
                {"LockRun", [](Equip& e) { e.LockRun(); }},
                {"PayBack", [](Equip& e) { e.StartRoutine(e.PayBack()); }},
                {"DesUpEquip", [](Equip& e) { e.DesUpEquip(); }},
                {"UpEquipRun", [](Equip& e) { e.UpEquipRun(); }},
                {"SwitchUnit", [](Equip& e) { e.SwitchUnit(); }},
                {"SuitStones", [](Equip& e) { e.MaterialList(2, "SuitText"); }},
                {"SocketStones", [](Equip& e) { e.MaterialList(1, "StoneText"); }},
                {"Materials", [](Equip& e) { e.MaterialList(0, "MaterialText"); }},
                {"SuitText", [](Equip& e) { e.StartRoutine(e.FusionAsk(1)); }},
                {"StoneText", [](Equip& e) { e.StartRoutine(e.FusionAsk(2)); }},
                {"MaterialText", [](Equip& e) { e.MaterialText(); }},
                {"ResetSocketsDec", [](Equip& e) { e.StartRoutine(e.ResetAsk()); }},
                {"Combining", [](Equip& e) { e.OpenCombining(); }},
                {"CombinePick", [](Equip& e) { e.CombinePick(); }},
                {"Combine", [](Equip& e) { e.Combine(); }},
                {"SkillDes", [](Equip& e) { e.SkillDes(); }},
                {"Service", [](Equip& e) { e.OpenService(); }},
                {"ServicePick", [](Equip& e) { e.ServicePick(); }},
                {"ServiceRun", [](Equip& e) { e.StartRoutine(e.ServiceRun()); }},
                // The run's loot tiles: text, item detail.
                {"EqText", [](Equip& e) { e.EqText(); }},
                {"EqDetail", [](Equip& e) { e.EqDetail(); }}});
  return taps;
}

const platform::Fields& Equip::Declared() {
  static const platform::Fields fields = platform::Fields()
                                             .Kind("type", &Equip::type, Taps())
                                             .Add("num", &Equip::num, 0)
                                             .Add("ispos", &Equip::ispos, 0)
                                             .Add("use", &Equip::use, 0)
                                             .Add("lv", &Equip::lv, 0);
  return fields;
}

void Equip::OnTap() {
  Taps().Run(*this, type);
}

Equip* Equip::Tile() const {
  platform::Node* tile = equipClass.Get();
  return tile ? tile->Get<Equip>() : nullptr;
}

namespace {
[[maybe_unused]] const bool registered = platform::RegisterPanel<Equip>("Equip");
}  // namespace

}  // namespace items
