#include "server/StaticRefusals.h"

#include <cstddef>
#include <iterator>

namespace server {

namespace {

struct TextRow {
  Refusal refusal;
  const char* text;
};

// In the order of the kinds, so that a kind is its row's index.
constexpr TextRow kTexts[] = {
    {Refusal::kNetwork, "网络连接错误"},
    {Refusal::kBusy, "服务器繁忙，请稍后再试"},
    {Refusal::kToken, "登录已失效，请重新登录"},
    {Refusal::kElsewhere,
     "您已在其他设备登陆，如需登陆请退出游戏从新进入。本机的进度已保留，再次登录此账号时可以恢复"
     "。"},
    {Refusal::kAccountGone, "账号已不存在，将用本机存档重新开始"},
    {Refusal::kOldVersion, "请更新到最新版本"},
    {Refusal::kServerFault, "服务器出错，请稍后再试"},
    {Refusal::kMalformed, "数据错误"},
    {Refusal::kInFlight, "请稍候"},
    {Refusal::kShortMasonry, "砖石不足"},
    {Refusal::kShortTalent, "强化石不足"},
    {Refusal::kNameTaken, "账号已存在"},
    {Refusal::kNotRegistered, "注册失败，请检查账号密码或稍后再试"},
    {Refusal::kWrongPassword, "登录失败账号或密码错误"},
    {Refusal::kNoCloudCopy, "未找到加载数据"},
    {Refusal::kUploadedToday, "更新数据每日只能进行一次更新"},
    {Refusal::kVideosToday, "今日观看次数已用完"},
};

// An endpoint's own refusals, by the first field of its answer.
struct CodeRow {
  std::string_view endpoint;
  std::string_view code;
  Refusal refusal;
};

constexpr CodeRow kCodes[] = {
    {"upmasonry", "3", Refusal::kShortMasonry},    {"savetalent", "2", Refusal::kShortTalent},
    {"formalzc", "2", Refusal::kNameTaken},        {"formalzc", "3", Refusal::kNotRegistered},
    {"formallogin", "1", Refusal::kWrongPassword}, {"zdmember", "1", Refusal::kNoCloudCopy},
    {"refusernew", "2", Refusal::kUploadedToday},  {"savenum", "0", Refusal::kVideosToday},
};

constexpr bool EveryKindInOrder() {
  for (size_t i = 0; i < std::size(kTexts); ++i) {
    if (kTexts[i].refusal != static_cast<Refusal>(i)) return false;
  }
  return std::size(kTexts) == static_cast<size_t>(Refusal::kVideosToday) + 1;
}
static_assert(EveryKindInOrder(), "one text per refusal, in the enum's order");

}  // namespace

const char* StaticRefusals::Text(Refusal refusal) {
  return kTexts[static_cast<size_t>(refusal)].text;
}

Refusal StaticRefusals::Of(std::string_view endpoint, const platform::HttpReply& reply) {
  if (reply.network_error) return Refusal::kNetwork;
  if (reply.status == 503) return Refusal::kBusy;
  if (reply.status == 401) return Refusal::kToken;
  if (reply.status < 200 || reply.status >= 300) return Refusal::kServerFault;
  const std::string_view code =
      std::string_view(reply.body).substr(0, reply.body.find_first_of("_|"));
  for (const CodeRow& row : kCodes) {
    if (row.endpoint == endpoint && row.code == code) return row.refusal;
  }
  return Refusal::kMalformed;
}

}  // namespace server
