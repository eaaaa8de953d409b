#include "server/AccountCheck.h"

#include "core/HomeLogin.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "platform/Engine.h"
#include "server/Login.h"
#include "server/PaidJobs.h"
#include "server/ServerAction.h"
#include "server/ServerConfig.h"
#include "server/StaticRefusals.h"
#include "server/StaticServer.h"

namespace server {

using core::Home;
using core::Tool;
using platform::Node;

namespace {

// The check as an action of the home scene, kept on the home controller's node.
class CheckAction : public platform::Component {
 public:
  ServerAction check{*this};
};

// Shows the message box "YC" and hides the home panel.
void Block(Home& home, const std::string& message) {
  Node* scene = home.engine().Scene();
  if (Node* yc = scene->Find("YC")) {
    home.engine().Panels().Open(*yc, platform::PanelStack::OnBack::kStays);
    if (auto* label = yc->GetInChildren<platform::Label>()) label->SetText(message);
  }
  if (Node* panel = scene->Find("Home")) panel->SetShown(false);
}

// Ends with the home scene. A busy server, or one that made no guest for a device without an
// account, is asked again after a pause: the check changes nothing that a repeat would double.
// An account the server no longer knows (an idle guest it removed) starts again as a new guest
// from this device's save.
platform::Routine Run(Home* home, const ServerAction* action) {
  platform::Store& store = home->engine().store();
  std::string name = store.GetString("username");
  platform::HttpReply reply;
  for (int tries = 0;; ++tries) {
    platform::FormFields form = {{"username", name},
                                 {"usersave", store.GetString("user_system")},
                                 {"masonry", std::to_string(store.GetInt("masonry"))}};
    reply = co_await action->Post("savemembercode", std::move(form), Overlay::kQuiet);
    const bool answered = !reply.network_error && !StaticServer::Busy(reply);
    if (answered && reply.body == "2" && !name.empty()) {
      if (Tool* tool = Tool::Instance)
        tool->NoText(StaticRefusals::Text(Refusal::kAccountGone), nullptr, 3);
      store.SetString("username", "");
      store.SetString("logintime", "");
      name.clear();
      continue;
    }
    if (answered && !(name.empty() && reply.body == "0")) break;
    if (reply.network_error) co_return;
    if (Tool* tool = Tool::Instance) tool->NoText(StaticRefusals::Text(Refusal::kBusy), nullptr, 2);
    co_await platform::Wait{StaticServer::BusyPause(tries)};
  }
  if (reply.body == "2") co_return;
  const std::vector<std::string> f = StaticServer::Split(reply.body, '_');
  Tool* tool = Tool::Instance;
  if (f[0] == "1") {
    Block(*home, "账号" + name + "数据异常，请联系管理员QQ" + ServerConfig::Current().support);
    if (tool) tool->DelCache(3);
    co_return;
  }
  if (f.size() != 13) co_return;
  if (f[11] != kClientVersion) {
    Block(*home, StaticRefusals::Text(Refusal::kOldVersion));
    co_return;
  }
  // Every number is checked before anything is stored.
  std::optional<int64_t> n[13];
  for (int i : {1, 2, 4, 5, 6, 9, 10, 12}) {
    n[i] = StaticServer::ToInt(f[i]);
    if (!n[i]) co_return;
  }
  // Only a device without an account takes the token it is given, over any token it held: the
  // server made a new guest for it, and a stale token kept would block every start and make a
  // guest each time. One that holds a name keeps its own, and an empty field 8 (the server's
  // refusal of a wrong or missing token) never matches it, even when the device's own token is
  // empty too.
  if (name.empty()) store.SetString("logintime", f[8]);
  if (f[8].empty() || f[8] != store.GetString("logintime")) {
    // Our own sign-in whose answer never came may have replaced the token: the player signs in
    // again rather than losing the device's progress to a login elsewhere.
    if (!name.empty() && store.GetString(kSignInPending) == name) {
      core::HomeLogin::open_login = true;
      home->engine().LoadScene("HomeLogin");
      co_return;
    }
    Block(*home, StaticRefusals::Text(Refusal::kElsewhere));
    if (tool) tool->DelCache(2);
    co_return;
  }
  store.DeleteKey(kSignInPending);  // it never reached the server: the token is still ours
  Node* scene = home->engine().Scene();
  if (Node* sz = scene->Find("Top/Sz")) sz->SetShown(true);
  home->SetBoolHome(true);
  if (Node* yc = scene->Find("YC")) yc->SetShown(false);
  if (f[0] == "2") {
    store.SetInt("masonry", *n[1]);
    store.SetInt("talent", *n[12]);
  }
  if (store.GetString("username").empty() && !f[3].empty()) store.SetString("username", f[3]);
  auto set_label = [scene](const char* path, const std::string& text) {
    Node* node = scene->FindOrNull(path);
    if (auto* label = node ? node->GetInChildren<platform::Label>() : nullptr) label->SetText(text);
  };
  const std::string sign = tool ? std::to_string(tool->GetSignMasonry()) : "50";
  set_label("SetUp/HomeSetUp/Arr4/Yx", "观看广告获得1强化石  " + f[6] + "/5");
  set_label("SetUp/HomeSetUp/Arr5/Yx", "观看广告获得" + sign + "砖石  " + f[4] + "/5");
  set_label("SetUp/HomeSetUp/Arr6/Yx", "观看广告获得1500金币  " + f[5] + "/5");
  store.SetInt("masonry_count", *n[10]);
  store.SetInt("ad_count", *n[9]);
  if (f[7] == "1") home->SetIsRef(true);
  home->RefTop();
  StaticPaidJobs::Resume(home->engine());
}

}  // namespace

void StaticAccountCheck::Start(Home& home) {
  CheckAction* action = home.node()->Get<CheckAction>();
  if (!action) action = home.node()->Add<CheckAction>();
  action->check.Start(Run(&home, &action->check));
}

}  // namespace server
