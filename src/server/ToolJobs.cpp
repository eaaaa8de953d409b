// The shared services' jobs with the game server: uploads, the wipe, video credits and every
// change of the two server-held balances. Forms are built as locals before each co_await:
// g++ 12 miscompiles braced temporaries inside a co_await expression. Each job ends with the
// scene of the Tool that started it.
#include "server/ToolJobs.h"

#include "core/Home.h"
#include "core/StaticSave.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "server/ServerAction.h"
#include "server/StaticServer.h"

namespace server {

using core::Home;
using core::StaticSave;
using core::Tool;
using platform::HttpReply;
using platform::Json;
using platform::Node;
using platform::Pending;
using platform::Promise;
using platform::Routine;

namespace {

// The guarded jobs of one scene's Tool, kept on its node so that they end with it: one upload,
// one wipe and one video credit at a time.
class ToolActions : public platform::Component {
 public:
  // Creates the component on first use and returns the same one afterwards, so a later tap meets
  // the running job's guard and not a fresh action.
  static ToolActions& Of(Tool& tool) {
    ToolActions* actions = tool.node()->Get<ToolActions>();
    return actions ? *actions : *tool.node()->Add<ToolActions>();
  }
  ServerAction upload{*this};
  ServerAction wipe{*this};
  ServerAction video{*this};
};

void RefTop() {
  if (Home* home = Home::Instance) home->RefTop();
}

void SetAdLabel(platform::Engine& engine, const std::string& row, const std::string& text);

Routine Refunsh(Tool* tool, const ServerAction* action, int type) {
  platform::Store& store = tool->engine().store();
  platform::FormFields form = {{"username", store.GetString("username")},
                               {"usersave", store.GetString("user_system")}};
  HttpReply reply = co_await action->Post("refusernew", std::move(form));
  // Only type 1 reports the outcome; other types upload without a prompt.
  if (reply.network_error || type != 1) co_return;
  platform::LogDebug("refusernew: " + reply.body);
  const char* prompt = reply.body == "1"   ? "更新成功"
                       : reply.body == "2" ? "更新数据每日只能进行一次更新"
                                           : "更新失败";
  tool->NoText(prompt);
  tool->CloseLoad();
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
  // Takes username and logintime along with the save, so the next account check treats the device
  // as one without an account.
  store.DeleteAll();
}

// Credits a watched video. The reply has three fields: a status, today's count and the total. For
// "1_3_40" the row shows 3/5, ad_count becomes 40 and the reward chosen by type is given.
Routine SaveUserNum(Tool* tool, const ServerAction* action, int64_t type) {
  platform::Store& store = tool->engine().store();
  platform::FormFields form = {{"username", store.GetString("username")},
                               {"type", std::to_string(type)}};
  HttpReply reply = co_await action->Post("savenum", std::move(form));
  if (reply.network_error) {
    tool->NoText("网络连接错误");
    co_return;
  }
  const std::vector<std::string> f = StaticServer::Split(reply.body, '_');
  std::optional<int64_t> today = f.size() == 3 ? StaticServer::ToInt(f[1]) : std::nullopt;
  std::optional<int64_t> total = f.size() == 3 ? StaticServer::ToInt(f[2]) : std::nullopt;
  // Read after the reply, so that changes made to the save while the request was under way are not
  // overwritten by an old copy.
  std::optional<Json> save = StaticSave::Read(store);
  if (today && total && save) {
    // Any other status gives no reward, but the total and its achievements are still stored.
    if (f[0] == "1") {
      const std::string count = std::to_string(*today);
      if (type == 3) {
        // Coins live in the save, so this reward only reaches the store with the Write below.
        Tool::AddMoney(*save, 1500);
        SetAdLabel(tool->engine(), "Arr6", "观看广告获得1500金币  " + count + "/5");
      } else if (type == 2) {
        // Masonry and talent are held by the server, so these two rewards go out as requests of
        // their own instead of changing the save.
        tool->UpMasonry("2", tool->GetSignMasonry(), 1);
        SetAdLabel(
            tool->engine(), "Arr5",
            "观看广告获得" + std::to_string(tool->GetSignMasonry()) + "砖石  " + count + "/5");
      } else if (type == 1) {
        SetAdLabel(tool->engine(), "Arr4", "观看广告获得1强化石  " + count + "/5");
        tool->UpTalent(1, 3, false);
      }
    }
    store.SetInt("ad_count", *total);
    Tool::VideoAchievements(*save, *total);
    StaticSave::Write(store, *save);
  }
  tool->CloseLoad();
  RefTop();
}

// The balance jobs deliver `done` only on an acceptance; every other end fails it (false).
Routine UpTalentRun(Tool* tool, Promise<bool> done, int talent_num, int type, bool isref) {
  platform::Store& store = tool->engine().store();
  platform::FormFields form = {{"username", store.GetString("username")},
                               {"type", std::to_string(type)},
                               {"num", std::to_string(talent_num)}};
  HttpReply reply = co_await StaticServer::Send(tool->engine(), "savetalent", std::move(form));
  if (reply.network_error) {
    tool->NoText("数据错误");
    co_return;
  }
  // For "1_25" the new balance 25 is stored as talent and done is delivered; a first field of "2"
  // reports a shortage and stores nothing.
  const std::vector<std::string> f = StaticServer::Split(reply.body, '_');
  if (f.size() != 2) co_return;
  if (f[0] == "2") {
    tool->NoText("强化石不足");
    tool->CloseLoad();
    co_return;
  }
  // Only an explicit acceptance with the new balance pays for what the caller does next.
  std::optional<int64_t> balance = StaticServer::ToInt(f[1]);
  if (f[0] != "1" || !balance) co_return;
  store.SetInt("talent", *balance);
  if (!isref) RefTop();
  tool->CloseLoad();
  // Set last, so that the stored balance and the closed overlay are in place before the waiting
  // caller goes on.
  done.Set(true);
}

// Takes json by value because the string must outlive the first suspension. Unlike the guarded
// jobs, this one and UpTalentRun send directly through StaticServer, so several can be under way,
// each with its own promise.
Routine UpMasonryRun(Tool* tool, Promise<bool> done, std::string json, int masonry, int type) {
  platform::Store& store = tool->engine().store();
  platform::FormFields form = {{"username", store.GetString("username")},
                               {"type", std::to_string(type)},
                               {"json", json},
                               {"masonry", std::to_string(masonry)}};
  HttpReply reply = co_await StaticServer::Send(tool->engine(), "upmasonry", std::move(form));
  const std::vector<std::string> f = StaticServer::Split(reply.body, '_');
  // Three or more fields are needed, as in "1_900_350": masonry becomes 900 and masonry_count 350.
  // A shorter reply leaves both values empty and cannot be accepted.
  std::optional<int64_t> balance = f.size() >= 3 ? StaticServer::ToInt(f[1]) : std::nullopt;
  std::optional<int64_t> spent = f.size() >= 3 ? StaticServer::ToInt(f[2]) : std::nullopt;
  const bool accepted = !reply.network_error && f[0] == "1" && balance && spent;
  if (accepted) {
    store.SetInt("masonry", *balance);
    store.SetInt("masonry_count", *spent);
    // A save that cannot be read loses only the achievement update; both numbers are already
    // stored.
    if (std::optional<Json> save = StaticSave::Read(store)) {
      Tool::SpendingAchievements(*save, *spent);
      StaticSave::Write(store, *save);
    }
  } else if (!reply.network_error && f[0] == "3") {
    tool->NoText("砖石不足");
  } else {
    tool->NoText("数据错误");
  }
  // Runs on failure too, so the home display follows the store and the overlay closes whatever the
  // answer was.
  RefTop();
  tool->CloseLoad();
  if (accepted) done.Set(true);
}

// The reward-video rows of the settings panel; their buttons' counts come with that panel.
void SetAdLabel(platform::Engine& engine, const std::string& row, const std::string& text) {
  Node* scene = engine.Scene();
  Node* label = scene ? scene->FindOrNull("SetUp/HomeSetUp/" + row + "/Yx") : nullptr;
  if (auto* l = label ? label->GetInChildren<platform::Label>() : nullptr) l->SetText(text);
}
}  // namespace

// Binds each Tool hook to a routine above. Uploads, wipes and video credits go through a
// ServerAction, which refuses a repeat while one runs; the balance changes start on the Tool
// itself and report through done.
Tool::ServerJobs StaticToolJobs::Jobs() {
  Tool::ServerJobs jobs;
  jobs.down_user = [](Tool& tool, int type) {
    ServerAction& upload = ToolActions::Of(tool).upload;
    // The routine can hold raw pointers because it belongs to a component on the tool's own node
    // and ends with it.
    upload.Start(Refunsh(&tool, &upload, type));
  };
  jobs.del_cache = [](Tool& tool, int type) {
    ServerAction& wipe = ToolActions::Of(tool).wipe;
    wipe.Start(DelCacheRun(&tool, &wipe, type));
  };
  jobs.adsave = [](Tool& tool) {
    ServerAction& video = ToolActions::Of(tool).video;
    // adtype is read once here, so a later change cannot alter which reward this job gives.
    video.Start(SaveUserNum(&tool, &video, tool.engine().store().GetInt("adtype")));
  };
  jobs.up_talent = [](Tool& tool, Pending<bool> done, int talent_num, int type, bool isref) {
    tool.StartRoutine(UpTalentRun(&tool, Promise<bool>(done), talent_num, type, isref));
  };
  jobs.up_masonry = [](Tool& tool, Pending<bool> done, const std::string& json, int masonry,
                       int type) {
    tool.StartRoutine(UpMasonryRun(&tool, Promise<bool>(done), json, masonry, type));
  };
  return jobs;
}

}  // namespace server
