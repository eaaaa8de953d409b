#include "battle/Guide.h"

#include <string>

#include "core/StaticSave.h"
#include "platform/Node.h"
#include "platform/Registrations.h"
#include "platform/Widgets.h"

namespace battle {

namespace {

using core::StaticSave;
using platform::Json;
using platform::Node;

constexpr const char* kSettings = "arrange";
constexpr const char* kPanel = "Guide";

struct Hint {
  const char* text;
  float box_y;  // the box stays clear of what the hint is about
};
constexpr Hint kHintTable[Guide::kHints] = {
    {"点击上方的敌人即可攻击。\n击败一波敌人，下一波随之而来。", 800},
    {"右下方是技能栏：点击技能施放，\n消耗能量，冷却结束后可再次使用。", 560},
    {"右上角的按钮开启自动战斗，\n再点一次即可关闭。", 160},
    {"敌人倒下后可能留下奖励格子，\n点击它选择属性、技能或事件。", 800},
};
// The first three come with the battle, the last with the first tile.
constexpr int kAtStart = 3;

int SeenCount(const platform::Store& store) {
  const StaticSave::View settings = StaticSave::Peek(store, kSettings);
  if (!settings || !settings->contains("guide")) return Guide::kHints;
  return StaticSave::ToInt((*settings)["guide"]).value_or(Guide::kHints);
}

}  // namespace

const platform::Fields& Guide::Declared() {
  static const platform::Fields fields = platform::Fields().Kind("type", &Guide::type, Taps());
  return fields;
}

platform::Actions<Guide>& Guide::Taps() {
  static platform::Actions<Guide> taps(
      "Guide", {{"Nothing", [](Guide&) {}},
                {"Next", [](Guide& b) { Seen(b.engine(), SeenCount(b.engine().store()) + 1); }},
                {"Skip", [](Guide& b) { Seen(b.engine(), kHints); }}});
  return taps;
}

void Guide::Start() {
  if (Taps().Is(engine(), type, "Nothing")) ShowDue(engine(), false);
}

void Guide::OnTap() {
  Taps().Run(*this, type);
}

void Guide::TileShown(platform::Engine& engine) {
  ShowDue(engine, true);
}

void Guide::ShowDue(platform::Engine& engine, bool at_tile) {
  Node* panel = engine.Scene() ? engine.Scene()->FindOrNull(kPanel) : nullptr;
  if (!panel) return;
  const int seen = SeenCount(engine.store());
  if (seen >= kHints || (seen < kAtStart) == at_tile) return;
  const Hint& hint = kHintTable[seen];
  if (Node* box = panel->FindOrNull("Box")) box->SetPosition(box->rect().x, hint.box_y);
  if (Node* text = panel->FindOrNull("Box/Text"))
    if (auto* label = text->Get<platform::Label>()) label->SetText(hint.text);
  if (Node* step = panel->FindOrNull("Box/Step"))
    if (auto* label = step->Get<platform::Label>())
      label->SetText(std::to_string(seen + 1) + "/" + std::to_string(kHints));
  engine.Panels().Open(*panel);
}

void Guide::Seen(platform::Engine& engine, int seen) {
  Json settings = StaticSave::Read(engine.store(), kSettings).value_or(Json::object());
  settings["guide"] = seen;
  StaticSave::Write(engine.store(), settings, kSettings);
  // Each hint opens anew: a double tap on one hint's button never passes the next one by.
  if (Node* panel = engine.Scene()->FindOrNull(kPanel)) engine.Panels().Close(*panel);
  ShowDue(engine, false);
}

namespace {
[[maybe_unused]] const bool registered = platform::RegisterPanel<Guide>("Guide");
}  // namespace

}  // namespace battle
