// Every way an exchange is turned down reads as its cause, whichever endpoint answered.
#include <gtest/gtest.h>

#include "server/StaticRefusals.h"

namespace {

using server::StaticRefusals;

constexpr long kNoAnswer = -1;

TEST(Refusals, EachReplyKindHasItsText) {
  struct Case {
    const char* endpoint;
    long status;  // kNoAnswer: a network error
    const char* body;
    const char* text;
  };
  const Case cases[] = {
      {"upmasonry", kNoAnswer, "", "网络连接错误"},
      {"formallogin", kNoAnswer, "", "网络连接错误"},
      {"zdmember", kNoAnswer, "", "网络连接错误"},
      {"formallogin", 503, "", "服务器繁忙，请稍后再试"},
      {"upmasonry", 503, "3", "服务器繁忙，请稍后再试"},
      // A refused token's body is the endpoint's catch-all, or even one of its codes.
      {"upmasonry", 401, "0", "登录已失效，请重新登录"},
      {"savetalent", 401, "2_0", "登录已失效，请重新登录"},
      {"refusernew", 401, "0", "登录已失效，请重新登录"},
      {"savenum", 401, "0_0_0", "登录已失效，请重新登录"},
      {"secretrealmcs", 401, "0", "登录已失效，请重新登录"},
      {"upmasonry", 500, "", "服务器出错，请稍后再试"},
      {"formalzc", 400, "", "服务器出错，请稍后再试"},
      {"upmasonry", 200, "3", "砖石不足"},
      {"savetalent", 200, "2_4", "强化石不足"},
      {"formalzc", 200, "2", "账号已存在"},
      {"formalzc", 200, "3", "注册失败，请检查账号密码或稍后再试"},
      {"formallogin", 200, "1", "登录失败账号或密码错误"},
      {"zdmember", 200, "1|", "未找到加载数据"},
      {"refusernew", 200, "2", "更新数据每日只能进行一次更新"},
      {"savenum", 200, "0_5_40", "今日观看次数已用完"},
      // A code means something only on its own endpoint.
      {"savetalent", 200, "3", "数据错误"},
      {"upmasonry", 200, "2_4", "数据错误"},
      {"upmasonry", 200, "<html>502</html>", "数据错误"},
      {"secretrealmcs", 200, "", "数据错误"},
  };
  for (const Case& c : cases) {
    const platform::HttpReply reply{c.status == kNoAnswer, c.status == kNoAnswer ? 0 : c.status,
                                    c.body};
    EXPECT_STREQ(StaticRefusals::TextOf(c.endpoint, reply), c.text)
        << c.endpoint << " " << c.status << " " << c.body;
  }
}

}  // namespace
