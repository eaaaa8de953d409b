#include "server/StaticCloud.h"

#include "server/StaticRefusals.h"
#include "server/StaticServer.h"

namespace server {

platform::FormFields StaticCloud::Form(const platform::Store& store) {
  return {{"username", store.GetString("username")}};
}

std::string StaticCloud::Adopt(platform::Store& store, const platform::HttpReply& reply) {
  const std::vector<std::string> f = StaticServer::Split(reply.body, '|');
  std::optional<int64_t> masonry = f.size() == 3 ? StaticServer::ToInt(f[1]) : std::nullopt;
  if (!StaticServer::Accepted(reply) || f[0] != "2" || !masonry ||
      !StaticServer::IsSaveDocument(f[2])) {
    return StaticRefusals::TextOf("zdmember", reply);
  }
  store.SetInt("masonry", *masonry);
  store.SetString("user_system", f[2]);
  return "";
}

}  // namespace server
