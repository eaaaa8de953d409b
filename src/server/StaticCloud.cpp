#include "server/StaticCloud.h"

#include "server/StaticServer.h"

namespace server {

platform::FormFields StaticCloud::Form(const platform::Store& store) {
  return {{"username", store.GetString("username")}};
}

std::string StaticCloud::Adopt(platform::Store& store, const platform::HttpReply& reply) {
  if (reply.network_error) return "连接异常";
  if (StaticServer::Busy(reply)) return kBusyText;
  const std::vector<std::string> f = StaticServer::Split(reply.body, '|');
  if (f[0] == "1") return "未找到加载数据";
  std::optional<int64_t> masonry = f.size() == 3 ? StaticServer::ToInt(f[1]) : std::nullopt;
  if (f[0] != "2" || !masonry || !StaticServer::IsSaveDocument(f[2])) return "系统错误请联系开发者";
  store.SetInt("masonry", *masonry);
  store.SetString("user_system", f[2]);
  return "";
}

}  // namespace server
