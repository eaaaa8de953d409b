#include "meta/SetUp.h"

#include "core/Tool.h"
#include "platform/Engine.h"
#include "server/StaticServer.h"

namespace meta {

using server::StaticServer;

void SetUp::LoadUser() {
  load_.Start(LoadUserRun());
}

platform::Routine SetUp::LoadUserRun() {
  platform::Store& store = engine().store();
  platform::FormFields form = {{"username", store.GetString("username")}};
  platform::HttpReply reply = co_await load_.Post("zdmember", std::move(form));
  core::Tool* tool = core::Tool::Instance;
  auto prompt = [tool](const char* text) {
    if (tool) tool->NoText(text);
  };
  const std::vector<std::string> f = StaticServer::Split(reply.body, '|');
  std::optional<int64_t> masonry = f.size() == 3 ? StaticServer::ToInt(f[1]) : std::nullopt;
  if (reply.network_error) {
    prompt("连接异常");
  } else if (f[0] == "1") {
    prompt("未找到加载数据");
  } else if (f[0] == "2" && masonry && StaticServer::IsSaveDocument(f[2])) {
    store.SetInt("masonry", *masonry);
    store.SetString("user_system", f[2]);
    if (tool) tool->RefreshTop();
  } else {
    prompt("系统错误请联系开发者");
  }
  if (tool) tool->CloseLoad();
}

}  // namespace meta
