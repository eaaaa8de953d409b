// The shared services' jobs with the game server: uploads, the wipe, video credits and every
// change of the two server-held balances. Forms are built as locals before each co_await:
// g++ 12 miscompiles braced temporaries inside a co_await expression. The uploads end with the
// scene of the Tool that started them; whatever pays runs through StaticPaidJobs.
#include "server/ToolJobs.h"

#include "core/Home.h"
#include "core/StaticKeptSave.h"
#include "core/StaticSave.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "server/PaidJobs.h"
#include "server/ServerAction.h"
#include "server/StaticRefusals.h"
#include "server/StaticServer.h"

namespace server {

using core::Home;
using core::StaticSave;
using core::Tool;
using platform::HttpReply;
using platform::Json;
using platform::Node;
using platform::Pending;
using platform::Routine;

namespace {

// The guarded jobs of one scene's Tool, kept on its node so that they end with it: one upload
// and one wipe at a time.
class ToolActions : public platform::Component {
 public:
  static ToolActions& Of(Tool& tool) {
    ToolActions* actions = tool.node()->Get<ToolActions>();
    return actions ? *actions : *tool.node()->Add<ToolActions>();
  }
  ServerAction upload{*this};
  ServerAction wipe{*this};
};

void RefTop() {
  if (Home* home = Home::Instance) home->RefTop();
}

// A prompt on the scene showing when the reply comes, which need not be the one that asked.
void Say(platform::Engine& engine, const char* text) {
  Tool* tool = Tool::Instance;
  if (tool && &tool->engine() == &engine) tool->NoText(text);
}

// The fields after the code, all integers; empty when one is not.
std::vector<int64_t> Numbers(const std::vector<std::string>& f) {
  std::vector<int64_t> out;
  for (size_t i = 1; i < f.size(); ++i) {
    std::optional<int64_t> v = StaticServer::ToInt(f[i]);
    if (!v) return {};
    out.push_back(*v);
  }
  return out;
}

void SetAdLabel(platform::Engine& engine, const std::string& row, const std::string& text);

Routine Refunsh(Tool* tool, const ServerAction* action, int type) {
  platform::Store& store = tool->engine().store();
  platform::FormFields form = {{"username", store.GetString("username")},
                               {"usersave", store.GetString("user_system")}};
  const Overlay overlay = type == 1 ? Overlay::kShown : Overlay::kQuiet;  // 2: after a run
  HttpReply reply = co_await action->Post("refusernew", std::move(form), overlay);
  if (reply.network_error || type != 1) co_return;
  platform::LogDebug("refusernew: " + reply.body);
  const bool stored = StaticServer::Accepted(reply) && reply.body == "1";
  tool->NoText(stored ? "更新成功" : StaticRefusals::TextOf("refusernew", reply));
}

Routine DelCacheRun(Tool* tool, const ServerAction* action, int type) {
  platform::Store& store = tool->engine().store();
  platform::FormFields form = {{"username", store.GetString("username")},
                               {"usersave", store.GetString("user_system")},
                               {"type", std::to_string(type)}};
  HttpReply reply = co_await action->Post("savememberlog", std::move(form));
  platform::LogDebug("savememberlog: " + reply.body);
  // Only a save the server confirms as stored may be wiped here.
  if (reply.network_error || reply.status < 200 || reply.status >= 300 || reply.body != "1")
    co_return;
  // Locked out by a login elsewhere, the device keeps its progress for when the player is back.
  if (type == 2) {
    core::StaticKeptSave::WipeKeepingAside(store);
  } else {
    store.DeleteAll();
  }
}

bool ApplyTalent(platform::Engine& engine, const HttpReply& reply, bool isref) {
  if (reply.network_error) return false;  // the exchange said why
  // Only an explicit acceptance with the new balance pays for what the caller does next.
  const std::vector<std::string> f = StaticServer::Split(reply.body, '_');
  std::optional<int64_t> balance =
      f.size() == 2 && f[0] == "1" ? StaticServer::ToInt(f[1]) : std::nullopt;
  if (!StaticServer::Accepted(reply) || !balance) {
    Say(engine, StaticRefusals::TextOf("savetalent", reply));
    return false;
  }
  engine.store().SetInt("talent", *balance);
  if (!isref) RefTop();
  return true;
}

bool ApplyMasonry(platform::Engine& engine, const HttpReply& reply) {
  platform::Store& store = engine.store();
  const std::vector<std::string> f = StaticServer::Split(reply.body, '_');
  const std::vector<int64_t> n =
      f.size() >= 3 ? Numbers({f[0], f[1], f[2]}) : std::vector<int64_t>();
  const bool accepted = StaticServer::Accepted(reply) && f[0] == "1" && n.size() == 2;
  if (accepted) {
    store.SetInt("masonry", n[0]);
    store.SetInt("masonry_count", n[1]);
    if (std::optional<Json> save = StaticSave::Read(store)) {
      Tool::SpendingAchievements(*save, n[1]);
      StaticSave::Write(store, *save);
    }
  } else if (!reply.network_error) {
    Say(engine, StaticRefusals::TextOf("upmasonry", reply));
  }
  RefTop();
  return accepted;
}

Pending<bool> ChangeTalent(platform::Engine& engine, int talent_num, int type, bool isref,
                           const std::string& receipt) {
  StaticPaidJobs::Job job;
  job.endpoint = "savetalent";
  job.form = {{"type", std::to_string(type)}, {"num", std::to_string(talent_num)}};
  job.tapped = type == 1 || type == 2;  // debits; every other reason is a credit
  job.apply = [isref](platform::Engine& e, const HttpReply& reply) {
    return ApplyTalent(e, reply, isref);
  };
  job.receipt = receipt;
  return StaticPaidJobs::Run(engine, std::move(job));
}

Pending<bool> ChangeMasonry(platform::Engine& engine, const std::string& json, int masonry,
                            int type, const std::string& receipt) {
  StaticPaidJobs::Job job;
  job.endpoint = "upmasonry";
  job.form = {{"type", std::to_string(type)}, {"json", json}, {"masonry", std::to_string(masonry)}};
  job.tapped = type != 1;  // 1 credits
  job.apply = ApplyMasonry;
  job.receipt = receipt;
  return StaticPaidJobs::Run(engine, std::move(job));
}

// What a reward video credits: gold at once, premium currency and stones by an exchange of their
// own. `sign_masonry` is the premium reward as the player saw it offered.
void CreditVideo(platform::Engine& engine, Json& save, int64_t type, int sign_masonry,
                 const std::string& count) {
  if (type == 3) {
    Tool::AddMoney(save, 1500);
    SetAdLabel(engine, "Arr6", "观看广告获得1500金币  " + count + "/5");
  } else if (type == 2) {
    ChangeMasonry(engine, "2", sign_masonry, 1, "");
    SetAdLabel(engine, "Arr5",
               "观看广告获得" + std::to_string(sign_masonry) + "砖石  " + count + "/5");
  } else if (type == 1) {
    SetAdLabel(engine, "Arr4", "观看广告获得1强化石  " + count + "/5");
    ChangeTalent(engine, 1, 3, false, "");
  }
}

bool ApplyVideo(platform::Engine& engine, const HttpReply& reply, int64_t type, int sign_masonry) {
  platform::Store& store = engine.store();
  if (reply.network_error) return false;  // the exchange said why
  const std::vector<std::string> f = StaticServer::Split(reply.body, '_');
  const std::vector<int64_t> n = f.size() == 3 ? Numbers(f) : std::vector<int64_t>();
  std::optional<Json> save = StaticSave::Read(store);
  const bool counted = StaticServer::Accepted(reply) && n.size() == 2 && save;
  const bool credited = counted && f[0] == "1";
  if (!credited) Say(engine, StaticRefusals::TextOf("savenum", reply));
  if (credited) CreditVideo(engine, *save, type, sign_masonry, std::to_string(n[0]));
  if (counted) {
    store.SetInt("ad_count", n[1]);
    Tool::VideoAchievements(*save, n[1]);
    StaticSave::Write(store, *save);
  }
  RefTop();
  return credited;
}

// The reward-video rows of the settings panel; their buttons' counts come with that panel.
void SetAdLabel(platform::Engine& engine, const std::string& row, const std::string& text) {
  Node* scene = engine.Scene();
  Node* label = scene ? scene->FindOrNull("SetUp/HomeSetUp/" + row + "/Yx") : nullptr;
  if (auto* l = label ? label->GetInChildren<platform::Label>() : nullptr) l->SetText(text);
}
}  // namespace

Tool::ServerJobs StaticToolJobs::Jobs() {
  Tool::ServerJobs jobs;
  jobs.down_user = [](Tool& tool, int type) {
    ServerAction& upload = ToolActions::Of(tool).upload;
    upload.Start(Refunsh(&tool, &upload, type));
  };
  jobs.del_cache = [](Tool& tool, int type) {
    ServerAction& wipe = ToolActions::Of(tool).wipe;
    wipe.Start(DelCacheRun(&tool, &wipe, type));
  };
  jobs.adsave = [](Tool& tool) {
    const int64_t type = tool.engine().store().GetInt("adtype");
    const int sign_masonry = tool.GetSignMasonry();
    StaticPaidJobs::Job job;
    job.endpoint = "savenum";
    job.form = {{"type", std::to_string(type)}};
    job.apply = [type, sign_masonry](platform::Engine& e, const HttpReply& reply) {
      return ApplyVideo(e, reply, type, sign_masonry);
    };
    StaticPaidJobs::Run(tool.engine(), std::move(job));
  };
  jobs.up_talent = [](Tool& tool, int talent_num, int type, bool isref,
                      const std::string& receipt) {
    return ChangeTalent(tool.engine(), talent_num, type, isref, receipt);
  };
  jobs.up_masonry = [](Tool& tool, const std::string& json, int masonry, int type,
                       const std::string& receipt) {
    return ChangeMasonry(tool.engine(), json, masonry, type, receipt);
  };
  return jobs;
}

}  // namespace server
