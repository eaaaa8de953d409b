#include "battle/UserBtn.h"

#include <string>

#include "battle/AttRunLv.h"
#include "battle/AttrSheet.h"
#include "battle/Enemy.h"
#include "battle/User.h"
#include "core/StaticSave.h"
#include "core/TalkSelect.h"
#include "core/Tool.h"
#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/Registrations.h"
#include "platform/Routine.h"
#include "platform/Store.h"
#include "platform/Widgets.h"

namespace battle {

using platform::Json;
using platform::Node;

bool UserBtn::dev_buttons = false;

namespace {

Node* SceneNode(const platform::Component& c, const char* path) {
  Node* scene = c.engine().Scene();
  return scene ? scene->FindOrNull(path) : nullptr;
}

void SetLabel(Node* n, const std::string& text) {
  if (auto* label = n ? n->Get<platform::Label>() : nullptr) label->SetText(text);
}

void SetSprite(Node* n, const std::string& sprite) {
  if (auto* image = n ? n->Get<platform::Image>() : nullptr) image->SetSprite(sprite);
}

// An on/off switch of the sheet "Img/Bg/kgt".
void ShowSwitch(Node* n, bool on) {
  SetSprite(n, on ? "Img/Bg/kgt/1" : "Img/Bg/kgt/0");
}

void DesAttrbute(UserBtn& b) {
  Node* panel = SceneNode(b, "DesText");
  const User* hero = AttRunLv::Instance->Hero();
  if (!panel || !hero) return;
  const AttrSheet sheet = AttrSheet::Of(*hero);
  SetLabel(panel->FindOrNull("Text1"), sheet.text1);
  SetLabel(panel->FindOrNull("Text2"), sheet.text2);
  b.engine().Panels().Open(*panel);
}

// One tap beside "属性" must not end a run: the player is asked first. The question is the
// run's, so it dies with the battle; the answer counts only while the run still goes on.
platform::Routine AskSurrender() {
  platform::Pending<bool> asked =
      core::TalkSelect::Ask(*AttRunLv::Instance, "确定投降吗？本次冒险将以失败结束");
  const bool yes = co_await asked;
  AttRunLv* run = AttRunLv::Instance;
  if (!yes || !run || !run->RunOn()) co_return;
  run->ShowSlots(false);
  if (Enemy* boss = run->BossEnemy()) boss->node()->Parent()->SetShown(false);
  run->GameOver(1);
}

void Surrender(UserBtn&) {
  AttRunLv::Instance->StartRoutine(AskSurrender());
}

void TestKills(UserBtn& b) {
  if (!UserBtn::dev_buttons) return;
  b.engine().store().AddInt("lvnum", 49);
  AttRunLv::Instance->RefTop();
}

// Like TestKills, this tests dev_buttons itself, so a test button that does end up in a scene
// stays inert while the flag is off.
void TestStrike(UserBtn&) {
  if (!UserBtn::dev_buttons) return;
  if (Enemy* boss = AttRunLv::Instance->BossEnemy()) boss->GetInjury(1000000000, 1, 0, nullptr);
}

void AutomaticDes(UserBtn& b) {
  core::Tool* tool = core::Tool::Instance;
  if (!tool) return;
  platform::Store& store = b.engine().store();
  if (store.GetInt("automatic") == 1) {
    tool->CloseAutomatic();
    return;
  }
  Node* panel = SceneNode(b, "Automatic");
  if (!panel) return;
  b.engine().Panels().Open(*panel);
  if (Node* talk = panel->FindOrNull("TalkSelect")) talk->SetShown(true);
  tool->CloseLoad();
  ShowSwitch(panel->FindOrNull("TalkSelect/Arr1"), store.GetInt("automatic1") == 1);
  ShowSwitch(panel->FindOrNull("TalkSelect/Arr2"), store.GetInt("automatic2") == 1);
}

// Flips one option: id 2 works on "automatic2", where 1 becomes 0 and any other value becomes 1.
// The ids are limited to 1 and 2 because those are the keys AutomaticDes reads for Arr1 and Arr2.
void AutomaticDeploy(UserBtn& b) {
  if (b.id != 1 && b.id != 2) return;
  platform::Store& store = b.engine().store();
  const std::string key = "automatic" + std::to_string(b.id);
  const bool on = store.GetInt(key) != 1;
  store.SetInt(key, on ? 1 : 0);
  ShowSwitch(b.node(), on);
}

// Id 1 confirms and starts automatic play; any other id just closes the panel and stores nothing.
void AutomaticRun(UserBtn& b) {
  Node* panel = SceneNode(b, "Automatic");
  if (b.id != 1) {
    if (panel) panel->SetShown(false);
    return;
  }
  b.engine().store().SetInt("automatic", 1);
  SetSprite(SceneNode(b, "Top/Automatic/Image"), "Img/Bg/bg/109");
  if (Node* talk = panel ? panel->FindOrNull("TalkSelect") : nullptr) talk->SetShown(false);
}

void AutoHint(UserBtn&) {
  if (core::Tool* tool = core::Tool::Instance) tool->NoText("设为自动仅在自动模式下生效");
}

void SkillAutoBtn(UserBtn& b) {
  platform::Store& store = b.engine().store();
  Json skillauto = core::StaticSave::Value(store, "skillauto", Json::object());
  const std::string key = std::to_string(b.id);
  if (skillauto.contains(key)) {
    skillauto.erase(key);
  } else {
    skillauto[key] = 1;
  }
  store.SetString("skillauto", skillauto.dump());
  UserBtn::DesSkillAuto(b.engine(), b.id);
}

void DiffDes(UserBtn& b) {
  Node* note = SceneNode(b, "Top/LvDes");
  if (!note) return;
  // A second tap, on the badge or on the note, puts the note away again.
  if (note->Shown()) {
    b.engine().Panels().Close(*note);
    return;
  }
  if (b.engine().store().GetInt("runlv_diff") == 3)
    SetLabel(note->FindOrNull("Text"), "噩梦：英雄所有抗性降低30%，受到的伤害提高10%");
  b.engine().Panels().Open(*note);
}

// Set by the skills library (the skill list); until then such a button says so.
void NoSkills(UserBtn&) {
  if (core::Tool* tool = core::Tool::Instance) tool->NoText("该功能即将开放");
}

}  // namespace

void UserBtn::DesSkillAuto(platform::Engine& engine, int id) {
  Node* scene = engine.Scene();
  Node* sw = scene ? scene->FindOrNull("UserDes/DesSkill/SkillAuto/Btn") : nullptr;
  if (!sw) return;
  const core::StaticSave::View skillauto = core::StaticSave::Peek(engine.store(), "skillauto");
  ShowSwitch(sw, skillauto && skillauto->is_object() && skillauto->contains(std::to_string(id)));
  // The one switch node serves whichever skill is displayed. Handing it the id makes the next
  // SkillAutoBtn tap change the same skill whose state was just drawn.
  if (auto* b = sw->Get<UserBtn>()) b->id = id;
}

platform::Actions<UserBtn>& UserBtn::Taps() {
  static platform::Actions<UserBtn> taps("UserBtn", {{"Nothing", [](UserBtn&) {}},
                                                     {"DesSkills", NoSkills},
                                                     {"DesAttrbute", DesAttrbute},
                                                     {"DesSkill", NoSkills},
                                                     {"DelSkillText", NoSkills},
                                                     {"Surrender", Surrender},
                                                     {"TestKills", TestKills},
                                                     {"TestStrike", TestStrike},
                                                     {"AutomaticDes", AutomaticDes},
                                                     {"AutomaticDeploy", AutomaticDeploy},
                                                     {"AutomaticRun", AutomaticRun},
                                                     {"AutoHint", AutoHint},
                                                     {"SkillAutoBtn", SkillAutoBtn},
                                                     {"DiffDes", DiffDes}});
  return taps;
}

const platform::Fields& UserBtn::Declared() {
  static const platform::Fields fields = platform::Fields()
                                             .Kind("type", &UserBtn::type, Taps())
                                             .Add("id", &UserBtn::id, 0)
                                             .Add("num", &UserBtn::num, 0);
  return fields;
}

// The instance is tested before RunOn() is called on it, and the actions behind Run count on it
// being there. ShownInTree also covers a button hidden through one of its parents.
void UserBtn::OnTap() {
  AttRunLv* run = AttRunLv::Instance;
  if (!run || !run->RunOn() || !node()->ShownInTree()) return;
  Taps().Run(*this, type);
}

namespace {
[[maybe_unused]] const bool registered = platform::RegisterPanel<UserBtn>("UserBtn");
}  // namespace

}  // namespace battle
