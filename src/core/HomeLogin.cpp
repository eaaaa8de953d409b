#include "core/HomeLogin.h"

#include <utility>

#include "core/Prompt.h"
#include "core/SaveRepair.h"
#include "core/StaticSave.h"
#include "platform/Engine.h"
#include "platform/Registrations.h"
#include "platform/Widgets.h"

namespace core {

HomeLogin* HomeLogin::Instance = nullptr;
bool HomeLogin::open_login = false;

// If a newer HomeLogin has already taken over Instance, its tap hook must stay. Otherwise the hook
// has to go, as it holds a bare pointer to this node's sound source.
HomeLogin::~HomeLogin() {
  if (Instance != this) return;
  Instance = nullptr;
  if (node() && node()->engine()) engine().SetTapHook(nullptr);
}

const platform::Fields& HomeLogin::Declared() {
  static const platform::Fields fields =
      platform::Fields().Add("prompt", &HomeLogin::prompt_path_, "Prompt");
  return fields;
}

void HomeLogin::Start() {
  Instance = this;
  // Taps of the login panel click like everywhere else.
  if (auto* click = node()->Get<platform::SoundSource>())
    engine().SetTapHook([click] { click->Play(); });
  if (platform::Node* box = node()->FindOrNull(prompt_path_)) def_prompt_ = box->Handle();
  if (SaveRepair::Tell(*this)) return;
  if (SaveRepair::Detect(engine().store())) {
    SaveRepair::Show(*this);
    return;
  }
  if (!engine().store().HasKey("user_system")) UserInitialization(engine().store());
  if (std::exchange(open_login, false)) {
    Login();
    return;
  }
  engine().LoadScene("AttHome");
}

void HomeLogin::Login() {
  if (platform::Node* panel = node()->Find("Login"))
    engine().Panels().Open(*panel, platform::PanelStack::OnBack::kStays);
}

// Without a prompt node of its own, the text goes to the one Start found under `prompt_path_`.
void HomeLogin::NoText(const std::string& text, platform::Node* prompt) {
  ShowPrompt(*this, prompt ? prompt : def_prompt_.Get(), text, 3);
}

// The field order is the order of the stored text, which the server receives unchanged.
Json HomeLogin::InitialDocument() {
  Json doc = Json::object();
  doc["mer_loc"] = 2;
  // The JSON library reads a braced list of pairs that start with a string as an object, and other
  // lists as arrays: `sk` becomes {"322":1} while `fea` becomes [5].
  doc["mer"] = {{"1", {{"exp", 0}, {"lv", 1}, {"sk", {{"322", 1}}}, {"fea", {5}}}}};
  doc["mer_sk_def"] = Json::object();
  doc["user_sk_def"] = Json::object();
  doc["user"] = {{"1",
                  {{"exp", 0},
                   {"lv", 1},
                   {"sk", {{"1", 1}}},
                   {"att", 0},
                   {"def", 0},
                   {"life", 0},
                   {"neng", 0},
                   {"fea", {1}}}}};
  doc["vip"] = 0;
  doc["lv"] = 1;
  doc["lv2"] = 1;
  doc["def_user"] = 1;
  doc["def_mer"] = 1;
  doc["max_skill"] = 6;
  doc["money"] = 0;
  doc["def_sk"] = {{"1", 309}, {"2", 310}};
  doc["sk"] = {{"309", 1}, {"310", 1}, {"311", 1}};
  doc["tal"] = Json::object();
  doc["diff2"] = 1;
  doc["diff"] = 1;
  doc["back_num"] = 20;
  // These keys enter the document in the order listed, between "back_num" and "back", so
  // reordering the list changes the stored text.
  for (const char* key : {"equip", "mer_equip", "mer_equip_lv", "equip_lv", "ba"})
    doc[key] = Json::object();
  doc["back"] = Json::array();
  doc["stone"] = 0;
  doc["task"] = Json::object();
  doc["ln_lv"] = 0;
  doc["ln_exp"] = 0;
  doc["ln_task"] = 0;
  doc["holy"] = Json::object();
  doc["achieve"] = Json::object();
  doc["resource"] = {{"1", 1}};
  return doc;
}

void HomeLogin::UserInitialization(platform::Store& store) {
  StaticSave::Write(store, InitialDocument());
}

namespace {
[[maybe_unused]] const bool registered = platform::RegisterPanel<HomeLogin>("HomeLogin");
}  // namespace

}  // namespace core
