#include "server/Login.h"

#include "core/Home.h"
#include "core/HomeLogin.h"
#include "core/Prompt.h"
#include "core/StaticKeptSave.h"
#include "core/StaticSave.h"
#include "core/TalkSelect.h"
#include "platform/Engine.h"
#include "platform/Registrations.h"
#include "platform/Widgets.h"
#include "server/ServerAction.h"
#include "server/StaticRefusals.h"
#include "server/StaticServer.h"

namespace server {

using platform::HttpReply;
using platform::Node;
using platform::NodeHandle;

namespace {

// The jobs belong to the screen's action, not to the button: they speak through the button
// while it is there.
Login* ButtonOf(const NodeHandle& button) {
  Node* node = button.Get();
  return node ? node->Get<Login>() : nullptr;
}

void Say(const NodeHandle& button, const char* text) {
  if (Login* login = ButtonOf(button)) login->noText(text);
}

// A busy server did nothing with the request, so the very same one may go again: a few times,
// each after a longer pause.
constexpr int kBusyRetries = 2;

platform::FormFields FormOf(platform::Store& store, bool registering, const std::string& name,
                            const std::string& password) {
  platform::FormFields form = {{"username", name}, {"password", password}};
  if (registering) {
    if (!store.HasKey("user_system")) core::HomeLogin::UserInitialization(store);
    form.emplace_back("usersave", store.GetString("user_system"));
  } else if (const std::string token = store.GetString("logintime"); !token.empty()) {
    // A token this device still holds for the name lets it in while guesses from elsewhere hold
    // the name's count; the server compares it only with that name's own tokens.
    form.emplace_back("logintime", token);
  }
  return form;
}

void AdoptRegistration(platform::Engine& engine, const NodeHandle& button, const std::string& name,
                       const HttpReply& reply) {
  const std::vector<std::string> f = StaticServer::Split(reply.body, '|');
  if (!StaticServer::Accepted(reply) || f[0] != "1" || f.size() < 2 || f[1].empty()) {
    Say(button, StaticRefusals::TextOf("formalzc", reply));
    return;
  }
  engine.store().SetString("username", name);
  engine.store().SetString("logintime", f[1]);
  core::Home::arrival_prompt = "注册成功，您的账号：" + name;
  engine.LoadScene("AttHome");
}

// Whether the reply signed the device in; the whole reply is checked before the local save is
// replaced by the server's copy.
bool AdoptSignIn(platform::Store& store, const NodeHandle& button, const std::string& name,
                 const HttpReply& reply) {
  const std::vector<std::string> f = StaticServer::Split(reply.body, '|');
  std::optional<int64_t> masonry = f.size() == 4 ? StaticServer::ToInt(f[1]) : std::nullopt;
  if (!StaticServer::Accepted(reply) || f[0] != "2" || !masonry ||
      !StaticServer::IsSaveDocument(f[2]) || f[3].empty()) {
    Say(button, StaticRefusals::TextOf("formallogin", reply));
    return false;
  }
  store.SetString("username", name);
  store.SetInt("masonry", *masonry);
  store.SetString("user_system", f[2]);
  store.SetString("logintime", f[3]);
  store.DeleteKey(kSignInPending);
  return true;
}

// The kept progress or the cloud copy, on buttons that say which.
platform::Pending<bool> AskRestore(core::HomeLogin& scene, const std::string& offer) {
  platform::Pending<bool> restore = core::TalkSelect::Ask(scene, offer);
  for (auto [button, text] : {std::pair{"TalkSelect/Box/Btn1/Text", "恢复本机"},
                              std::pair{"TalkSelect/Box/Btn2/Text", "用云存档"}}) {
    Node* node = scene.engine().Scene()->FindOrNull(button);
    if (auto* label = node ? node->Get<platform::Label>() : nullptr) label->SetText(text);
  }
  return restore;
}

// A registration or a sign-in.
platform::Routine Send(platform::Engine* engine, const ServerAction* action, NodeHandle button,
                       bool registering, std::string name, std::string password) {
  platform::Store& store = engine->store();
  if (!registering) store.SetString(kSignInPending, name);
  const platform::FormFields form = FormOf(store, registering, name, password);
  const char* endpoint = registering ? "formalzc" : "formallogin";
  HttpReply reply;
  for (int retries = 0;; ++retries) {
    reply = co_await action->Post(endpoint, form);
    if (!StaticServer::Busy(reply) || retries == kBusyRetries) break;
    Say(button, kRetryingText);
    co_await platform::Wait{StaticServer::BusyPause(retries)};
  }
  if (reply.network_error || StaticServer::Busy(reply)) {
    Say(button, StaticRefusals::TextOf(endpoint, reply));
    co_return;
  }
  if (registering) {
    AdoptRegistration(*engine, button, name, reply);
    co_return;
  }
  if (!AdoptSignIn(store, button, name, reply)) co_return;
  if (std::optional<std::string> offer = core::StaticKeptSave::Offer(store, name);
      offer && core::HomeLogin::Instance) {
    platform::Pending<bool> restore = AskRestore(*core::HomeLogin::Instance, *offer);
    if (co_await restore) core::StaticKeptSave::Restore(store);
  }
  engine->LoadScene("AttHome");
}

}  // namespace

const platform::Fields& Login::Declared() {
  static const platform::Fields fields = platform::Fields()
                                             .Kind("type", &Login::type, Taps())
                                             .Add("username", &Login::username, "")
                                             .Add("pwd", &Login::pwd, "")
                                             .Add("defPrompt", &Login::defPrompt, "");
  return fields;
}

platform::Actions<Login>& Login::Taps() {
  static platform::Actions<Login> taps("Login", {{"Nothing", [](Login&) {}},
                                                 {"Register", [](Login& l) { l.UserLogin(true); }},
                                                 {"SignIn", [](Login& l) { l.UserLogin(false); }}});
  return taps;
}

void Login::Start() {
  if (Node* box = engine().Scene()->Find(defPrompt)) prompt_ = box->Handle();
}

void Login::noText(const std::string& text, Node* prompt) {
  core::ShowPrompt(*this, prompt ? prompt : prompt_.Get(), text, 3);
}

void Login::OnTap() {
  Taps().Run(*this, type);
}

void Login::UserLogin(bool registering) {
  auto text_of = [this](const std::string& path) {
    Node* n = engine().Scene()->Find(path);
    auto* field = n ? n->Get<platform::InputField>() : nullptr;
    return field ? field->text() : std::string();
  };
  const std::string name = text_of(username), password = text_of(pwd);
  // The server's own rules, so that what it would refuse never leaves the device.
  if (const char* fault = StaticServer::CredentialFault(name, password)) {
    noText(fault);
    return;
  }
  ServerAction& action = ScreenAction::Of(*engine().Scene());
  const NodeHandle button = node()->Handle();
  action.Start(Send(&engine(), &action, button, registering, name, password));
}

namespace {
[[maybe_unused]] const bool registered = platform::RegisterPanel<Login>("Login");
}  // namespace

}  // namespace server
