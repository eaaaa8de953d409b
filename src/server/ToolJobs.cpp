// The shared services' jobs with the game server: uploads, the wipe, video credits and every
// change of the two server-held balances. Forms are built as locals before each co_await:
// g++ 12 miscompiles braced temporaries inside a co_await expression.
#include <map>

#include "core/Home.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "server/StaticServer.h"

namespace core {

using platform::HttpReply;
using platform::NodeHandle;
using platform::Routine;
using server::StaticServer;

namespace {

std::map<int, Tool::Continuation>& MasonryContinuations() {
  static std::map<int, Tool::Continuation> table;
  return table;
}

std::map<int, Tool::Continuation>& TalentContinuations() {
  static std::map<int, Tool::Continuation> table;
  return table;
}

void RunContinuation(const std::map<int, Tool::Continuation>& table, int key, Node* tr) {
  auto it = table.find(key);
  if (it != table.end() && it->second) it->second(tr);
}

void RefTop() {
  if (Home* home = Home::Instance) home->RefTop();
}

void SetAdLabel(platform::Engine& engine, const std::string& row, const std::string& text);

}  // namespace

void Tool::RegisterMasonryContinuation(int untype, Continuation fn) {
  MasonryContinuations()[untype] = std::move(fn);
}

void Tool::RegisterTalentContinuation(int type, Continuation fn) {
  TalentContinuations()[type] = std::move(fn);
}

void Tool::VideoAchievements(Json& save, int64_t ad_count) {
  const std::pair<int64_t, const char*> steps[] = {
      {50, "9"}, {200, "10"}, {500, "11"}, {1000, "12"}};
  for (auto [threshold, id] : steps)
    if (ad_count >= threshold) save["achieve"][id] = 1;
}

void Tool::SpendingAchievements(Json& save, int64_t masonry_count) {
  const std::pair<int64_t, const char*> steps[] = {
      {5000, "13"}, {10000, "14"}, {30000, "15"}, {50000, "16"}, {100000, "17"}};
  for (auto [threshold, id] : steps)
    if (masonry_count >= threshold) save["achieve"][id] = 1;
}

void Tool::DownUser(int type) {
  StartRoutine(Refunsh(type));
}

Routine Tool::Refunsh(int type) {
  platform::Store& store = engine().store();
  platform::FormFields form = {{"username", store.GetString("username")},
                               {"usersave", store.GetString("user_system")}};
  HttpReply reply = co_await StaticServer::Send(engine(), "refusernew", std::move(form));
  if (reply.network_error || type != 1) co_return;
  platform::LogDebug("refusernew: " + reply.body);
  const char* prompt = reply.body == "1"   ? "更新成功"
                       : reply.body == "2" ? "更新数据每日只能进行一次更新"
                                           : "更新失败";
  NoText(prompt);
  CloseLoad();
}

void Tool::DelCache(int type) {
  StartRoutine(DelCacheRun(type));
}

Routine Tool::DelCacheRun(int type) {
  platform::Store& store = engine().store();
  platform::FormFields form = {{"username", store.GetString("username")},
                               {"usersave", store.GetString("user_system")},
                               {"type", std::to_string(type)}};
  HttpReply reply = co_await StaticServer::Send(engine(), "savememberlog", std::move(form));
  platform::LogDebug("savememberlog: " + reply.body);
  // Only a save the server confirms as stored may be wiped here.
  if (reply.network_error || reply.status < 200 || reply.status >= 300 || reply.body != "1")
    co_return;
  store.DeleteAll();
}

void Tool::Adsave() {
  StartRoutine(SaveUserNum(engine().store().GetInt("adtype")));
}

Routine Tool::SaveUserNum(int64_t type) {
  platform::Store& store = engine().store();
  platform::FormFields form = {{"username", store.GetString("username")},
                               {"type", std::to_string(type)}};
  HttpReply reply = co_await StaticServer::Send(engine(), "savenum", std::move(form));
  if (reply.network_error) {
    NoText("网络连接错误");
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
        AddMoney(*save, 1500);
        SetAdLabel(engine(), "Arr6", "观看广告获得1500金币  " + count + "/5");
      } else if (type == 2) {
        UpMasonry(nullptr, "2", GetSignMasonry(), 1, 0);
        SetAdLabel(engine(), "Arr5",
                   "观看广告获得" + std::to_string(GetSignMasonry()) + "砖石  " + count + "/5");
      } else if (type == 1) {
        SetAdLabel(engine(), "Arr4", "观看广告获得1强化石  " + count + "/5");
        UpTalent(nullptr, 1, 3, false);
      }
    }
    store.SetInt("ad_count", *total);
    VideoAchievements(*save, *total);
    StaticSave::Write(store, *save);
  }
  CloseLoad();
  RefTop();
}

void Tool::UpTalent(Node* tr, int talent_num, int type, bool isref) {
  StartRoutine(UpTalentRun(tr ? tr->Handle() : NodeHandle(), talent_num, type, isref));
}

Routine Tool::UpTalentRun(NodeHandle tr, int talent_num, int type, bool isref) {
  platform::Store& store = engine().store();
  platform::FormFields form = {{"username", store.GetString("username")},
                               {"type", std::to_string(type)},
                               {"num", std::to_string(talent_num)}};
  HttpReply reply = co_await StaticServer::Send(engine(), "savetalent", std::move(form));
  if (reply.network_error) {
    NoText("数据错误");
    co_return;
  }
  const std::vector<std::string> f = StaticServer::Split(reply.body, '_');
  if (f.size() != 2) co_return;
  if (f[0] == "2") {
    NoText("强化石不足");
    CloseLoad();
    co_return;
  }
  // Only an explicit acceptance with the new balance pays for what the continuation does.
  std::optional<int64_t> balance = StaticServer::ToInt(f[1]);
  if (f[0] != "1" || !balance) co_return;
  if (Node* node = tr.Get()) RunContinuation(TalentContinuations(), type, node);
  store.SetInt("talent", *balance);
  if (!isref) RefTop();
  CloseLoad();
}

void Tool::UpMasonry(Node* tr, const std::string& json, int masonry, int type, int untype) {
  StartRoutine(UpMasonryRun(tr ? tr->Handle() : NodeHandle(), json, masonry, type, untype));
}

Routine Tool::UpMasonryRun(NodeHandle tr, std::string json, int masonry, int type, int untype) {
  platform::Store& store = engine().store();
  platform::FormFields form = {{"username", store.GetString("username")},
                               {"type", std::to_string(type)},
                               {"json", json},
                               {"masonry", std::to_string(masonry)}};
  HttpReply reply = co_await StaticServer::Send(engine(), "upmasonry", std::move(form));
  const std::vector<std::string> f = StaticServer::Split(reply.body, '_');
  std::optional<int64_t> balance = f.size() >= 3 ? StaticServer::ToInt(f[1]) : std::nullopt;
  std::optional<int64_t> spent = f.size() >= 3 ? StaticServer::ToInt(f[2]) : std::nullopt;
  if (!reply.network_error && f[0] == "1" && balance && spent) {
    store.SetInt("masonry", *balance);
    if (untype != 0) {
      if (Node* node = tr.Get()) RunContinuation(MasonryContinuations(), untype, node);
    }
    store.SetInt("masonry_count", *spent);
    // Parsed afresh: the continuation's own writes must survive.
    if (std::optional<Json> save = StaticSave::Read(store)) {
      SpendingAchievements(*save, *spent);
      StaticSave::Write(store, *save);
    }
  } else if (!reply.network_error && f[0] == "3") {
    NoText("砖石不足");
  } else {
    NoText("数据错误");
  }
  RefTop();
  CloseLoad();
}

namespace {
// The reward-video rows of the settings panel; their buttons' counts come with that panel.
void SetAdLabel(platform::Engine& engine, const std::string& row, const std::string& text) {
  Node* scene = engine.Scene();
  Node* label = scene ? scene->FindOrNull("SetUp/HomeSetUp/" + row + "/Yx") : nullptr;
  if (auto* l = label ? label->GetInChildren<platform::Label>() : nullptr) l->SetText(text);
}
}  // namespace

}  // namespace core
