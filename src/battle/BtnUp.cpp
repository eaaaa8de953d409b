#include "battle/BtnUp.h"

#include <string>
#include <vector>

#include "battle/AttRunLv.h"
#include "battle/AudioAtt.h"
#include "battle/StaticChoice.h"
#include "battle/StaticEvent.h"
#include "core/Tool.h"
#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/Registrations.h"
#include "platform/Store.h"

namespace battle {

namespace {

constexpr int kClickSound = 8;  // the battle sound of its buttons

// The tile's slot: "Y1/Btn" → "Y1".
platform::Node* Slot(BtnUp& tile) {
  return tile.node()->Parent();
}

// One more potion of a kind ("m1" life, "m2" energy). With that kind full the tile stays, for
// after the next drink, rather than giving nothing.
void Potion(BtnUp& tile, const std::string& key, const std::string& cap, const char* full) {
  platform::Store& store = tile.engine().store();
  if (store.GetInt(key) >= store.GetInt(cap)) {
    if (core::Tool* tool = core::Tool::Instance) tool->NoText(full);
    return;
  }
  store.AddInt(key, 1);
  tile.type = platform::TapKind::Nothing();
  AttRunLv::Instance->UserRef();
  StaticChoice::Continue(Slot(tile));
}

// The armed targeted skill is called off: nothing is spent, no cooldown starts.
void CancelAim(BtnUp& button) {
  AttRunLv& run = *AttRunLv::Instance;
  run.attSkillid = 0;
  run.Skills().CancelAim();
  if (platform::Node* panel = button.engine().Scene()->FindOrNull("SkillDes"))
    button.engine().Panels().Close(*panel);
}

// A tile that opens a skill offer: free (type 1) or the shop (type 2).
void Offer(BtnUp& tile, int type) {
  tile.type = platform::TapKind::Nothing();
  if (platform::Node* list = StaticChoice::Hq(Slot(tile), type))
    AttRunLv::Instance->Skills().OfferSkills(*list, 2, 1, 0, type);
}

void Events(BtnUp& tile, const std::vector<int>& ids) {
  tile.type = platform::TapKind::Nothing();
  StaticChoice::EventSelect(Slot(tile), ids);
}

}  // namespace

platform::Actions<BtnUp>& BtnUp::Taps() {
  static platform::Actions<BtnUp> taps(
      "BtnUp", {{"Nothing", [](BtnUp&) {}},
                {"OverBoss",
                 [](BtnUp& tile) {
                   tile.type = platform::TapKind::Nothing();
                   AttRunLv::Instance->OverBoss(2);
                 }},
                {"LifePotion",
                 [](BtnUp& tile) { Potion(tile, "m1", "m_max1", "生命药剂已满，饮用后再拾取"); }},
                {"EnergyPotion",
                 [](BtnUp& tile) { Potion(tile, "m2", "m_max2", "魔力药剂已满，饮用后再拾取"); }},
                {"CancelAim", CancelAim},
                {"AttributeCards", StaticChoice::Sxsx},
                {"FreeSkill", [](BtnUp& tile) { Offer(tile, 1); }},
                {"SkillShop", [](BtnUp& tile) { Offer(tile, 2); }},
                {"BossReward",
                 [](BtnUp& tile) {
                   Events(tile, {1, 3, 4});
                 }},
                {"Event",
                 [](BtnUp& tile) {
                   Events(tile, StaticEvent::RandomEvents(core::Tool::Instance->GetRandom(1, 6)));
                 }},
                {"EventOption", [](BtnUp& b) { StaticEvent::EventRun(b.id, b.tran.Get()); }},
                {"Teleport", StaticChoice::Transmit},
                {"GoldMine", StaticChoice::AddJk},
                {"SelectCard", [](BtnUp& card) { StaticChoice::Select(card, false); }},
                {"SelectUpgrade", [](BtnUp& entry) { StaticChoice::Select(entry, true); }},
                {"Confirm", StaticChoice::Runqd},
                {"CloseForGold", [](BtnUp& b) { StaticChoice::CloseThis(b, true); }},
                {"Close", [](BtnUp& b) { StaticChoice::CloseThis(b, false); }},
                {"ShopRefresh", StaticChoice::RefShop},
                {"ShopBuy", StaticChoice::PayShop},
                {"LoadHome", [](BtnUp& b) { b.engine().LoadScene("AttHome"); }},
                {"RunDrops", [](BtnUp&) { StaticChoice::OverEquip(); }}});
  return taps;
}

const platform::Fields& BtnUp::Declared() {
  static const platform::Fields fields = platform::Fields()
                                             .Kind("type", &BtnUp::type, Taps())
                                             .Add("id", &BtnUp::id, 0)
                                             .Add("threetype", &BtnUp::threetype, 0)
                                             .Add("num", &BtnUp::num, 0);
  return fields;
}

void BtnUp::OnTap() {
  AttRunLv* run = AttRunLv::Instance;
  if (!run || !node()->ShownInTree()) return;
  // The home button and the loot list serve the result panel too, after the run.
  const bool after_run =
      Taps().Is(engine(), type, "LoadHome") || Taps().Is(engine(), type, "RunDrops");
  if (!after_run && !run->RunOn()) return;
  AudioAtt::Pay(kClickSound);
  Taps().Run(*this, type);
}

namespace {
[[maybe_unused]] const bool registered = platform::RegisterPanel<BtnUp>("BtnUp");
}  // namespace

}  // namespace battle
