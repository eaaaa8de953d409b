// The shared services' jobs with the game server: uploads, the wipe, video credits and every
// change of the two server-held balances. Forms are built as locals before each co_await:
// g++ 12 miscompiles braced temporaries inside a co_await expression. Each job is owned by the
// Tool that started it.
#include "server/ToolJobs.h"

#include "core/Home.h"
#include "core/StaticSave.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "server/StaticServer.h"

namespace server {

using core::Home;
using core::StaticSave;
using core::Tool;
using platform::HttpReply;
using platform::Json;
using platform::Node;
using platform::NodeHandle;
using platform::Routine;

namespace {

void RefTop() {
  if (Home* home = Home::Instance) home->RefTop();
}

void SetAdLabel(platform::Engine& engine, const std::string& row, const std::string& text);

Routine Refunsh(Tool* tool, int type) {
  platform::Store& store = tool->engine().store();
  platform::FormFields form = {{"username", store.GetString("username")},
                               {"usersave", store.GetString("user_system")}};
  HttpReply reply = co_await StaticServer::Send(tool->engine(), "refusernew", std::move(form));
  if (reply.network_error || type != 1) co_return;
  platform::LogDebug("refusernew: " + reply.body);
  const char* prompt = reply.body == "1"   ? "更新成功"
                       : reply.body == "2" ? "更新数据每日只能进行一次更新"
                                           : "更新失败";
  tool->NoText(prompt);
  tool->CloseLoad();
}

Routine DelCacheRun(Tool* tool, int type) {
  platform::Store& store = tool->engine().store();
  platform::FormFields form = {{"username", store.GetString("username")},
                               {"usersave", store.GetString("user_system")},
                               {"type", std::to_string(type)}};
  HttpReply reply = co_await StaticServer::Send(tool->engine(), "savememberlog", std::move(form));
  platform::LogDebug("savememberlog: " + reply.body);
  // Only a save the server confirms as stored may be wiped here.
  if (reply.network_error || reply.status < 200 || reply.status >= 300 || reply.body != "1")
    co_return;
  store.DeleteAll();
}

Routine SaveUserNum(Tool* tool, int64_t type) {
  platform::Store& store = tool->engine().store();
  platform::FormFields form = {{"username", store.GetString("username")},
                               {"type", std::to_string(type)}};
  HttpReply reply = co_await StaticServer::Send(tool->engine(), "savenum", std::move(form));
  if (reply.network_error) {
    tool->NoText("网络连接错误");
    co_return;
  }
  const std::vector<std::string> f = StaticServer::Split(reply.body, '_');
  std::optional<int64_t> today = f.size() == 3 ? StaticServer::ToInt(f[1]) : std::nullopt;
  std::optional<int64_t> total = f.size() == 3 ? StaticServer::ToInt(f[2]) : std::nullopt;
  std::optional<Json> save = StaticSave::Read(store);
  if (today && total && save) {
    if (f[0] == "1") {
      const std::string count = std::to_string(*today);
      if (type == 3) {
        Tool::AddMoney(*save, 1500);
        SetAdLabel(tool->engine(), "Arr6", "观看广告获得1500金币  " + count + "/5");
      } else if (type == 2) {
        tool->UpMasonry(nullptr, "2", tool->GetSignMasonry(), 1, 0);
        SetAdLabel(
            tool->engine(), "Arr5",
            "观看广告获得" + std::to_string(tool->GetSignMasonry()) + "砖石  " + count + "/5");
      } else if (type == 1) {
        SetAdLabel(tool->engine(), "Arr4", "观看广告获得1强化石  " + count + "/5");
        tool->UpTalent(nullptr, 1, 3, false);
      }
    }
    store.SetInt("ad_count", *total);
    Tool::VideoAchievements(*save, *total);
    StaticSave::Write(store, *save);
  }
  tool->CloseLoad();
  RefTop();
}

Routine UpTalentRun(Tool* tool, NodeHandle tr, int talent_num, int type, bool isref) {
  platform::Store& store = tool->engine().store();
  platform::FormFields form = {{"username", store.GetString("username")},
                               {"type", std::to_string(type)},
                               {"num", std::to_string(talent_num)}};
  HttpReply reply = co_await StaticServer::Send(tool->engine(), "savetalent", std::move(form));
  if (reply.network_error) {
    tool->NoText("数据错误");
    co_return;
  }
  const std::vector<std::string> f = StaticServer::Split(reply.body, '_');
  if (f.size() != 2) co_return;
  if (f[0] == "2") {
    tool->NoText("强化石不足");
    tool->CloseLoad();
    co_return;
  }
  // Only an explicit acceptance with the new balance pays for what the continuation does.
  std::optional<int64_t> balance = StaticServer::ToInt(f[1]);
  if (f[0] != "1" || !balance) co_return;
  if (Node* node = tr.Get()) Tool::RunTalentContinuation(type, node);
  store.SetInt("talent", *balance);
  if (!isref) RefTop();
  tool->CloseLoad();
}

Routine UpMasonryRun(Tool* tool, NodeHandle tr, std::string json, int masonry, int type,
                     int untype) {
  platform::Store& store = tool->engine().store();
  platform::FormFields form = {{"username", store.GetString("username")},
                               {"type", std::to_string(type)},
                               {"json", json},
                               {"masonry", std::to_string(masonry)}};
  HttpReply reply = co_await StaticServer::Send(tool->engine(), "upmasonry", std::move(form));
  const std::vector<std::string> f = StaticServer::Split(reply.body, '_');
  std::optional<int64_t> balance = f.size() >= 3 ? StaticServer::ToInt(f[1]) : std::nullopt;
  std::optional<int64_t> spent = f.size() >= 3 ? StaticServer::ToInt(f[2]) : std::nullopt;
  if (!reply.network_error && f[0] == "1" && balance && spent) {
    store.SetInt("masonry", *balance);
    if (untype != 0) {
      if (Node* node = tr.Get()) Tool::RunMasonryContinuation(untype, node);
    }
    store.SetInt("masonry_count", *spent);
    // Parsed afresh: the continuation's own writes must survive.
    if (std::optional<Json> save = StaticSave::Read(store)) {
      Tool::SpendingAchievements(*save, *spent);
      StaticSave::Write(store, *save);
    }
  } else if (!reply.network_error && f[0] == "3") {
    tool->NoText("砖石不足");
  } else {
    tool->NoText("数据错误");
  }
  RefTop();
  tool->CloseLoad();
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
  jobs.down_user = [](Tool& tool, int type) { tool.StartRoutine(Refunsh(&tool, type)); };
  jobs.del_cache = [](Tool& tool, int type) { tool.StartRoutine(DelCacheRun(&tool, type)); };
  jobs.adsave = [](Tool& tool) {
    tool.StartRoutine(SaveUserNum(&tool, tool.engine().store().GetInt("adtype")));
  };
  jobs.up_talent = [](Tool& tool, Node* tr, int talent_num, int type, bool isref) {
    tool.StartRoutine(
        UpTalentRun(&tool, tr ? tr->Handle() : NodeHandle(), talent_num, type, isref));
  };
  jobs.up_masonry = [](Tool& tool, Node* tr, const std::string& json, int masonry, int type,
                       int untype) {
    tool.StartRoutine(
        UpMasonryRun(&tool, tr ? tr->Handle() : NodeHandle(), json, masonry, type, untype));
  };
  return jobs;
}

}  // namespace server
