#include "skills/SkillList.h"

#include <algorithm>
#include <string>
#include <vector>

#include "battle/AttRunLv.h"
#include "battle/SkillBook.h"
#include "battle/StaticUser.h"
#include "battle/UserBtn.h"
#include "core/ListView.h"
#include "core/Tool.h"
#include "platform/Engine.h"
#include "platform/Widgets.h"
#include "skills/RunSkillSystem.h"
#include "skills/Skill.h"
#include "skills/StaticSkill.h"

namespace skills {

using battle::SkillBook;
using battle::SkillDef;
using platform::Node;

namespace {

constexpr const char* kPanel = "UserDes";

// An empty path gives the panel itself. Without a scene, a panel or the child the result is null,
// so callers need one test only.
Node* Panel(platform::Engine& engine, const char* path = "") {
  Node* scene = engine.Scene();
  Node* panel = scene ? scene->FindOrNull(kPanel) : nullptr;
  return panel && *path ? panel->FindOrNull(path) : panel;
}

void SetLabel(Node* n, const std::string& text) {
  if (auto* label = n ? n->Get<platform::Label>() : nullptr) label->SetText(text);
}

battle::UserBtn* DelButton(platform::Engine& engine) {
  Node* n = Panel(engine, "DesSkill/Del");
  return n ? n->Get<battle::UserBtn>() : nullptr;
}

// No skill chosen: no name, no text, nothing to delete.
void ClearChoice(platform::Engine& engine) {
  SetLabel(Panel(engine, "DesSkill/Name"), "");
  SetLabel(Panel(engine, "DesSkill/Des"), "");
  if (battle::UserBtn* del = DelButton(engine)) del->id = 0;
}

bool ClassSkill(int id) {
  const auto ids = StaticSkill::GetUserSkill();
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// A skill of the bar, as the list shows it.
struct Held {
  int id, lv;
};

// A tile named by its skill: tapping it shows the skill's description.
void SkillTile(Node& n, const Held& skill) {
  const SkillDef* row = SkillBook::Current().Find(skill.id);
  auto* b = n.Get<battle::UserBtn>();
  if (!row || !b) return;
  n.SetName(std::to_string(skill.id));
  b->id = skill.id;
  b->num = skill.lv;
  if (Node* icon = n.FindOrNull("Icon"))
    if (auto* image = icon->Get<platform::Image>())
      image->SetSprite("Img/Bg/ico/" + std::to_string(row->ico));
}

// The question is built before the co_await: g++ 12 miscompiles temporaries inside one.
platform::Routine AskDelete(int id) {
  // The question names the skill: the list behind the dialogue is dimmed.
  const SkillDef* row = SkillBook::Current().Find(id);
  const std::string text = "是否确定删除技能" + (row ? "「" + row->name + "」" : std::string());
  platform::Pending<bool> asked = battle::StaticUser::TaskText(1, text, id);
  const bool yes = co_await asked;
  if (yes) StaticSkillList::DelSkill(id);
}

}  // namespace

void StaticSkillList::Register() {
  auto& taps = battle::UserBtn::Taps();
  taps.Set("DesSkills", DesSkills);
  taps.Set("DesSkill", DesSkill);
  taps.Set("DelSkillText", DelSkillText);
}

void StaticSkillList::DesSkills(battle::UserBtn& button) {
  platform::Engine& engine = button.engine();
  Node* panel = Panel(engine);
  Node* skills = Panel(engine, "Skills");
  auto* list = skills ? skills->Get<core::ListView>() : nullptr;
  if (!panel || !list) return;
  engine.Panels().Open(*panel);
  if (Node* sw = Panel(engine, "DesSkill/SkillAuto")) sw->SetShown(false);
  ClearChoice(engine);
  // With nothing chosen the button only says to choose.
  if (battle::UserBtn* del = DelButton(engine)) del->node()->SetShown(true);
  std::vector<Held> held;
  for (const Skill* slot : RunSkillSystem::Slots(battle::AttRunLv::Instance->SkillBar()))
    held.push_back({slot->id, slot->lv});
  const int count = static_cast<int>(held.size());
  list->Bind(count, [held = std::move(held)](Node& n, int i) { SkillTile(n, held[i]); });
}

void StaticSkillList::DesSkill(battle::UserBtn& button) {
  platform::Engine& engine = button.engine();
  const SkillDef* row = SkillBook::Current().Find(button.id);
  if (!row) return;
  SetLabel(Panel(engine, "DesSkill/Name"), row->name);
  SetLabel(Panel(engine, "DesSkill/Des"), StaticSkill::SkillDes(*row, button.num, 1));
  if (Node* sw = Panel(engine, "DesSkill/SkillAuto")) {
    sw->SetShown(row->type == 1 || row->type == 3);
    battle::UserBtn::DesSkillAuto(engine, row->id);
  }
  if (battle::UserBtn* del = DelButton(engine)) {
    // For a class skill the button is hidden and its id set to 0, so an id left from an earlier
    // choice cannot be deleted in its place.
    const bool deletable = !ClassSkill(row->id);
    del->node()->SetShown(deletable);
    del->id = deletable ? row->id : 0;
  }
}

void StaticSkillList::DelSkillText(battle::UserBtn& button) {
  if (button.id <= 0) {
    if (core::Tool* tool = core::Tool::Instance) tool->NoText("请选择要删除的技能");
    return;
  }
  battle::AttRunLv& run = *battle::AttRunLv::Instance;
  run.StartRoutine(AskDelete(button.id));
}

void StaticSkillList::DelSkill(int id) {
  battle::AttRunLv* run = battle::AttRunLv::Instance;
  if (!run || !run->RunOn() || ClassSkill(id)) return;
  platform::Engine& engine = run->engine();
  // The armed skill goes with its slot: nothing may wait for a tap on its behalf.
  if (run->attSkillid == id) {
    run->attSkillid = 0;
    run->Skills().CancelAim();
    if (Node* des = engine.Scene()->FindOrNull("SkillDes")) engine.Panels().Close(*des);
  }
  if (!run->Skills().RemoveSkill(id)) return;
  if (Node* n = Panel(engine, ("Skills/" + std::to_string(id)).c_str())) n->Destroy();
  ClearChoice(engine);
}

}  // namespace skills
