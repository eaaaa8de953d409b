#include "battle/BtnUp.h"

#include <algorithm>
#include <string>

#include "battle/AttRunLv.h"
#include "core/Tool.h"
#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/Store.h"

namespace battle {

namespace {

// One more potion of a kind ("m1" life, "m2" energy), never above its cap.
void AddPotion(platform::Store& store, const std::string& key, const std::string& cap) {
  const int64_t now = store.GetInt(key), most = store.GetInt(cap);
  store.SetInt(key, now < most ? now + 1 : most);
}

// The run goes on in the tile's slot: "Y1/Btn" → "Y1".
void Continue(BtnUp& tile) {
  AttRunLv::Instance->Calculation(tile.node()->Parent(), 0);
}

void Potion(BtnUp& tile, const std::string& key, const std::string& cap) {
  AddPotion(tile.engine().store(), key, cap);
  tile.type = 0;
  AttRunLv::Instance->UserRef();
  Continue(tile);
}

// The armed targeted skill is called off: nothing is spent, no cooldown starts.
void CancelAim(BtnUp& button) {
  AttRunLv& run = *AttRunLv::Instance;
  run.attSkillid = 0;
  run.Skills().CancelAim();
  if (platform::Node* panel = button.engine().Scene()->FindOrNull("SkillDes"))
    panel->SetShown(false);
}

// Its choice panel is not in the game yet: say so and let the run go on in that slot, rather
// than leave a tile that can never be cleared.
void NotBuilt(BtnUp& tile) {
  tile.type = 0;
  if (core::Tool* tool = core::Tool::Instance) tool->NoText("该功能即将开放");
  Continue(tile);
}

}  // namespace

platform::Actions<BtnUp>& BtnUp::Taps() {
  static platform::Actions<BtnUp> taps(
      "BtnUp", {{"Nothing", [](BtnUp&) {}},
                {"OverBoss",
                 [](BtnUp& tile) {
                   tile.type = 0;
                   AttRunLv::Instance->OverBoss(2);
                 }},
                {"LifePotion", [](BtnUp& tile) { Potion(tile, "m1", "m_max1"); }},
                {"EnergyPotion", [](BtnUp& tile) { Potion(tile, "m2", "m_max2"); }},
                {"CancelAim", CancelAim},
                {"AttributeCards", NotBuilt},
                {"FreeSkill", NotBuilt},
                {"BossReward", NotBuilt},
                {"Event", NotBuilt},
                {"SkillShop", NotBuilt},
                {"Teleport", NotBuilt},
                {"GoldMine", NotBuilt}});
  return taps;
}

const platform::Fields& BtnUp::Declared() {
  static const platform::Fields fields = platform::Fields().Kind("type", &BtnUp::type, 0, Taps());
  return fields;
}

void BtnUp::OnTap() {
  AttRunLv* run = AttRunLv::Instance;
  if (!run || !run->RunOn() || !node()->ShownInTree()) return;
  Taps().Run(*this, type);
}

}  // namespace battle
