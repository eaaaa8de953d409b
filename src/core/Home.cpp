#include "core/Home.h"

#include <algorithm>
#include <utility>

#include "core/Prompt.h"
#include "core/SaveRepair.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "platform/Engine.h"
#include "platform/Registrations.h"
#include "platform/Widgets.h"

namespace core {

using platform::Label;
using platform::Node;

Home* Home::Instance = nullptr;
Home::Hooks Home::hooks;
std::string Home::arrival_prompt;

Home::~Home() {
  if (Instance == this) Instance = nullptr;
}

void Home::Start() {
  Instance = this;
  platform::Store& store = engine().store();
  // A save replaced by a login or a cloud load can be unplayable too: the first scene repairs.
  if (SaveRepair::Detect(store)) {
    engine().LoadScene("HomeLogin");
    return;
  }
  const bool resuming = store.GetInt("isrun") == 1;
  if (resuming) engine().LoadScene("Att");
  if (!store.HasKey("task")) store.SetString("task", "{}");
  boolhome = false;
  // A scene handing over to the battle would drop the reply and its new-day flag.
  if (!resuming) UserLogin();
  StartRoutine(LoadTalent());
  isref = false;
  if (std::optional<Json> save = StaticSave::Read(store)) StaticSave::Write(store, *save);
  RefTop();
  if (!arrival_prompt.empty())
    ShowPrompt(*this, engine().Scene()->Find("Prompt"), std::exchange(arrival_prompt, {}), 3);
}

platform::Routine Home::LoadTalent() {
  std::optional<Json> table = co_await engine().LoadJsonInBackground("Json/Talent.json");
  if (table) talent = std::move(table);
}

void Home::SetIsRef(bool on) {
  isref = on;
  if (on) SetUpdating(true);
}

void Home::SetBoolHome(bool on) {
  boolhome = on;
  if (on) SetUpdating(true);
}

void Home::Update(float) {
  Tool* tool = Tool::Instance;
  if (isref && tool && tool->userJob) {
    tool->RefDay();
    isref = false;
  }
  if (boolhome && tool && tool->taskJob) {
    boolhome = false;
    if (Node* home = engine().Scene()->Find("Home")) home->SetShown(false);
    HomeRewardCheck();
  }
  if (!isref && !boolhome) SetUpdating(false);
}

// The home rewards come with the guide panel; until then no reward is due and the home panel
// comes back at once.
void Home::HomeRewardCheck() {
  if (Node* home = engine().Scene()->Find("Home")) home->SetShown(true);
}

namespace {
void SetLabel(Node* at, const std::string& text) {
  if (!at) return;
  if (Label* label = at->GetInChildren<Label>()) label->SetText(text);
}

// The account button names the account once there is one, in a size that fits its width.
void ShowAccount(Node* at, const std::string& name) {
  Label* label = at ? at->GetInChildren<Label>() : nullptr;
  if (!label || name.empty()) return;
  size_t chars = 0;
  for (unsigned char c : name) chars += (c & 0xC0) != 0x80;
  label->SetText(name);
  label->SetFontSize(
      static_cast<int>(std::clamp<size_t>(108 / std::max<size_t>(chars, 1), 11, 22)));
}
}  // namespace

void Home::UserLogin() {
  if (hooks.user_login) hooks.user_login(*this);
}

void Home::RefTop() {
  Node* scene = engine().Scene();
  if (!scene || node()->Dying()) return;
  platform::Store& store = engine().store();
  SetLabel(scene->Find("Top/Masonry"), std::to_string(store.GetInt("masonry")));
  std::optional<Json> save = StaticSave::Read(store);
  if (save && save->contains("money")) SetLabel(scene->Find("Top/Money"), (*save)["money"].dump());
  SetLabel(scene->Find("Top/Stone"), std::to_string(store.GetInt("talent")));
  ShowAccount(scene->Find("Home/AccountBtn/Text"), store.GetString("username"));
}

void Home::EquipList() {
  if (hooks.equip_list) hooks.equip_list(*this);
}

void Home::BackList(int p) {
  if (hooks.back_list) hooks.back_list(*this, p);
}

namespace {
[[maybe_unused]] const bool registered = platform::RegisterPanel<Home>("Home");
}  // namespace

}  // namespace core
