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

}  // namespace

void BtnUp::Load(const platform::Json& f) {
  type = f.value("type", type);
}

void BtnUp::OnTap() {
  AttRunLv* run = AttRunLv::Instance;
  if (!run || !run->RunOn() || !node()->ShownInTree()) return;
  platform::Store& store = engine().store();
  // The tile stands in the slot node: "Y1/Btn" → "Y1".
  platform::Node* slot = node()->Parent();
  switch (type) {
    case 17:
      type = 0;
      run->OverBoss(2);
      break;
    case 18:
    case 19:
      AddPotion(store, type == 18 ? "m1" : "m2", type == 18 ? "m_max1" : "m_max2");
      type = 0;
      run->UserRef();
      run->Calculation(slot, 0);
      break;
    case 0:
      break;
    default:
      // Its choice panel is not in the game yet: say so and let the run go on in that slot,
      // rather than leave a tile that can never be cleared.
      type = 0;
      if (core::Tool* tool = core::Tool::Instance) tool->NoText("该功能即将开放");
      run->Calculation(slot, 0);
      break;
  }
}

}  // namespace battle
