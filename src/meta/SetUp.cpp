#include "meta/SetUp.h"

#include <algorithm>
#include <cmath>

#include "core/HomeMenu.h"
#include "core/Prompt.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "meta/HeroKit.h"
#include "platform/Engine.h"
#include "platform/Registrations.h"
#include "platform/Widgets.h"
#include "server/StaticCloud.h"

namespace meta {

using core::StaticSave;
using platform::Node;
using server::StaticCloud;

namespace {

constexpr const char* kSettings = "arrange";
constexpr int kSaleSetting = 3;  // "arr3": the automatic sale; the others are volumes

std::string Key(int num) {
  return "arr" + std::to_string(num);
}

int64_t Field(const Json& setting, const char* name) {
  return StaticSave::ToInt(setting.value(name, Json(0))).value_or(0);
}

// One row of the panel: the value (a quality name or a percent) and the on/off picture.
void ShowRow(Node& panel, int num, const Json& setting) {
  Node* row = panel.FindOrNull("Arr" + std::to_string(num));
  if (!row) return;
  const int64_t n = Field(setting, "num");
  hero_kit::SetText(row, "Text",
                    num == kSaleSetting ? core::Tool::GetColorText(static_cast<int>(n))
                                        : std::to_string(SetUp::GetArrvolume(setting)) + "%");
  Node* image = row->FindOrNull("Image");
  if (auto* picture = image ? image->Get<platform::Image>() : nullptr)
    picture->SetSprite("Img/Bg/kgt/" + std::to_string(Field(setting, "type") == 0 ? 0 : 1));
}

Json Settings(const platform::Store& store) {
  Json arrange = StaticSave::Read(store, kSettings).value_or(Json::object());
  return arrange.is_object() ? arrange : Json::object();
}

}  // namespace

const platform::Fields& SetUp::Declared() {
  static const platform::Fields fields = platform::Fields()
                                             .Kind("type", &SetUp::type, Taps())
                                             .Add("num", &SetUp::num, 0)
                                             .Add("setUpTra", &SetUp::set_up_tra, kPanel);
  return fields;
}

platform::Actions<SetUp>& SetUp::Taps() {
  // The daily sign-in and the reward videos come with their own features.
  static platform::Actions<SetUp> taps(
      "SetUp", {{"SignIn", [](SetUp&) { core::SayNotBuilt(); }},
                {"OpenSetUp", [](SetUp& s) { OpenSetUp(s.engine(), s.set_up_tra); }},
                {"ClickArrange", [](SetUp& s) { s.ClickArrange(); }},
                {"Lower", [](SetUp& s) { s.LeftOrRight(1); }},
                {"Raise", [](SetUp& s) { s.LeftOrRight(2); }},
                {"Video", [](SetUp&) { core::SayNotBuilt(); }},
                {"Upload",
                 [](SetUp&) {
                   if (core::Tool* tool = core::Tool::Instance) tool->DownUser(1);
                 }},
                {"Download", [](SetUp& s) {
                   if (core::Tool* tool = core::Tool::Instance) tool->OpenLoad();
                   s.LoadUser();
                 }}});
  return taps;
}

void SetUp::OnTap() {
  Taps().Run(*this, type);
}

void SetUp::OpenSetUp(platform::Engine& engine, const std::string& panel_path) {
  Node* scene = engine.Scene();
  Node* panel = scene ? scene->FindOrNull(panel_path) : nullptr;
  if (!panel) return;
  hero_kit::SetText(panel, "User/Username", "用户名：" + engine.store().GetString("username"));
  const Json arrange = Settings(engine.store());
  for (int p = 1; p <= kSaleSetting; ++p) ShowRow(*panel, p, arrange.value(Key(p), Json::object()));
  if (core::Tool* tool = core::Tool::Instance)
    hero_kit::SetText(panel, "Sign/Text",
                      "签到可获得" + std::to_string(tool->GetSignMasonry()) + "砖石");
  engine.Panels().Open(*panel);
}

void SetUp::ClickArrange() {
  Change([](Json& setting, bool) { setting["type"] = Field(setting, "type") == 0 ? 1 : 0; });
}

void SetUp::LeftOrRight(int ltype) {
  Change([ltype](Json& setting, bool sale) {
    const int64_t n = Field(setting, "num");
    setting["num"] = ltype == 1 ? std::max<int64_t>(n - 1, sale ? 1 : 0)
                                : std::min<int64_t>(n + 1, sale ? 5 : 3);
  });
}

void SetUp::Change(const std::function<void(Json& setting, bool sale)>& edit) {
  platform::Store& store = engine().store();
  Json arrange = Settings(store);
  Json& setting = arrange[Key(num)];
  if (!setting.is_object()) setting = Json::object();
  edit(setting, num == kSaleSetting);
  StaticSave::Write(store, arrange, kSettings);
  if (Node* panel = hero_kit::SceneNode(engine(), set_up_tra)) ShowRow(*panel, num, setting);
  // The click volume follows at once; the music waits for the next battle.
  if (num == 1)
    if (core::Tool* tool = core::Tool::Instance) tool->ArrangeClickAudio();
}

int SetUp::GetArrvolume(const Json& setting) {
  return static_cast<int>(std::lround(core::Tool::StepVolume(Field(setting, "num")) * 100));
}

void SetUp::LoadUser() {
  load_.Start(LoadUserRun());
}

platform::Routine SetUp::LoadUserRun() {
  platform::FormFields form = StaticCloud::Form(engine().store());
  platform::HttpReply reply = co_await load_.Post("zdmember", std::move(form));
  const std::string refused = StaticCloud::Adopt(engine().store(), reply);
  core::Tool* tool = core::Tool::Instance;
  // With no Tool the reply is still adopted; only the display is skipped.
  if (!tool) co_return;
  if (refused.empty()) {
    tool->RefreshTop();
  } else {
    tool->NoText(refused);
  }
  tool->CloseLoad();
}

namespace {
// The home screen's 设置 button and the gear open the panel.
[[maybe_unused]] const bool registered = platform::RegisterPanel<SetUp>("SetUp", [] {
  core::HomeMenu::Taps().Set(
      "SetUp", [](core::HomeMenu& menu) { SetUp::OpenSetUp(menu.engine(), SetUp::kPanel); });
});
}  // namespace

}  // namespace meta
