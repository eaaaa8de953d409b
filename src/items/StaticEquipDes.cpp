#include "core/ListView.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "items/Equip.h"
#include "items/ItemValue.h"
#include "items/StaticEquip.h"
#include "items/TileText.h"
#include "platform/Engine.h"

namespace items {

using platform::Node;

std::function<std::string(int, int)> StaticEquip::skill_des;

namespace {

constexpr const char* kSkillPanel = "Equips/SkillDes";

void Show(Node& panel, const char* button, bool shown) {
  if (Node* b = panel.Find(std::string("Box/Btn/") + button)) b->SetShown(shown);
}

}  // namespace

void StaticEquip::DecEquip(Equip& tile, Node& panel, int type) {
  platform::Engine& engine = tile.engine();
  const core::Tool* tool = core::Tool::Instance;
  std::optional<Json> save = core::StaticSave::Read(engine.store());
  if (!tool || !tool->equipJob || !tool->userJob || !save) return;
  const bool mer = engine.store().GetInt("eq_mer") == 2;
  const int lv =
      type == 2
          ? IdOf(Member(Member(*save, mer ? "mer_equip_lv" : "equip_lv"), std::to_string(tile.num)))
          : 0;
  std::optional<Described> d = DecEquipRun(tile.eq, lv, Member(*save, mer ? "mer_equip" : "equip"),
                                           *tool->equipJob, *tool->userJob);
  Node* center = panel.Find("Box/Center");
  auto* lines = center ? center->Get<core::ListView>() : nullptr;
  if (!d || !lines) return;
  engine.Panels().Open(panel);
  SetLabel(panel.Find("Box/Name"), d->name);
  // The read-only view of the run's loot has no skill panel to open.
  const bool skill_panel = engine.Scene()->FindOrNull(kSkillPanel) != nullptr;
  lines->Bind(static_cast<int>(d->lines.size()),
              [lines = d->lines, skill_panel](Node& line, int i) {
                SetLabel(line.Find("Text"), lines[i].text);
                Node* des = line.FindOrNull("Des");
                Equip* button = des ? des->Get<Equip>() : nullptr;
                if (!button) return;
                des->SetShown(skill_panel && lines[i].skill != 0);
                button->num = lines[i].skill;
                button->lv = lines[i].skill_lv;
              });
  if (type == 1 || type == 2) {
    for (const char* b : {"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8"})
      if (Node* n = panel.Find(std::string("Box/Btn/") + b))
        if (Equip* button = n->Get<Equip>()) button->equipClass = tile.node()->Handle();
    for (const char* b : {"A1", "A4", "A6", "A8"}) Show(panel, b, type == 1);
    Show(panel, "A7", type == 2);
  }
  const bool sockets = tile.eq.contains("hole") && type != 3;
  Show(panel, "A2", sockets);
  Show(panel, "A5", sockets);
  Show(panel, "A3", tile.eq.contains("suit"));
  SetLabel(panel.Find("Box/Btn/A6"), IdOf(Member(tile.eq, "lock")) == 1 ? "解锁" : "上锁");
}

void Equip::SkillDes() {
  Node* panel = engine().Scene()->FindOrNull(kSkillPanel);
  const core::Tool* tool = core::Tool::Instance;
  if (!panel || !tool || !tool->userJob || num == 0) return;
  const Json& name = Member(Member(Member(*tool->userJob, "skill"), std::to_string(num)), "name");
  engine().Panels().Open(*panel);
  SetLabel(panel->Find("Box/Name"), name.is_string() ? name.get<std::string>() : "");
  SetLabel(panel->Find("Box/Lv"), "等级：" + std::to_string(lv));
  SetLabel(panel->Find("Box/Des"), StaticEquip::skill_des ? StaticEquip::skill_des(num, lv) : "");
}

}  // namespace items
