#include <gtest/gtest.h>

#include "gameserver/Form.h"
#include "gameserver/Options.h"
#include "gameserver/Save.h"

namespace {

TEST(Form, DecodesFieldsAndRefusesAmbiguousOrBrokenBodies) {
  auto f = gs::Form::Parse("username=%E6%B8%B8a+b&usersave=%7B%22x%22%3A1%7D&&empty=&flag");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Get("username"), "游a b");
  EXPECT_EQ(f->Get("usersave"), "{\"x\":1}");
  EXPECT_TRUE(f->Has("empty"));
  EXPECT_EQ(f->Get("flag"), "");
  EXPECT_FALSE(f->Has("missing"));
  EXPECT_EQ(f->Get("missing"), "");

  // Besides broken escapes and ambiguity: a NUL or invalid UTF-8 in any key or value, which
  // the two database backends would read differently.
  const char* broken[] = {"a=%",    "a=%4",        "a=%G1",  "%zz=1",    "a=1&a=2",
                          "=value", "a=%%41",      "a=%00b", "a%00=1",   "a=x%FFy",
                          "a=%C3",  "a=%ED%A0%80", "a=\xff", "a=%C0%AF", "k=1&save=%E6"};
  for (const char* body : broken) EXPECT_FALSE(gs::Form::Parse(body)) << body;
  std::string many;
  for (int i = 0; i < 40; ++i) {
    many += 'k';
    many += std::to_string(i);
    many += "=1&";
  }
  EXPECT_FALSE(gs::Form::Parse(many));
  EXPECT_TRUE(gs::Form::Parse(""));
  EXPECT_TRUE(gs::Form::Parse("a=%09%0A%E6%B8%B8"));  // tabs, newlines and Chinese are text
}

TEST(Form, IntegersAreStrict) {
  struct Case {
    const char* text;
    std::optional<int64_t> value;
  } cases[] = {{"0", 0},     {"-7", -7}, {"123456789012345678", 123456789012345678},
               {"", {}},     {"-", {}},  {"1234567890123456789", {}},
               {" 1", {}},   {"1 ", {}}, {"+1", {}},
               {"0x10", {}}, {"1e3", {}}};
  for (const Case& c : cases) EXPECT_EQ(gs::ParseInt(c.text), c.value) << c.text;
}

TEST(Names, CountUtf16UnitsAndRefuseSeparators) {
  EXPECT_EQ(gs::Utf16Length("abc"), 3u);
  EXPECT_EQ(gs::Utf16Length("游客"), 2u);
  EXPECT_EQ(gs::Utf16Length("\xF0\x9F\x98\x80"), 2u);  // one emoji, a surrogate pair
  EXPECT_FALSE(gs::Utf16Length("\xC0\xAF"));           // overlong
  EXPECT_FALSE(gs::Utf16Length("\xED\xA0\x80"));       // a lone surrogate
  EXPECT_FALSE(gs::Utf16Length("\xE6\xB8"));           // cut short
  EXPECT_TRUE(gs::ValidName("ab\xF0\x9F\x98\x80x"));   // 5 units
  EXPECT_FALSE(gs::ValidName("ab\xF0\x9F\x98\x80"));   // 4 units
  EXPECT_FALSE(gs::ValidName(std::string(33, 'a')));
}

TEST(Days, FollowTheConfiguredZone) {
  // 2024-03-07 15:59:59 UTC is 23:59:59 in UTC+8; one second later is the next day there.
  int64_t t = 1709827199;
  EXPECT_EQ(gs::DayNumber(t, 8) + 1, gs::DayNumber(t + 1, 8));
  EXPECT_EQ(gs::DayNumber(t, 0), gs::DayNumber(t + 1, 0));
  EXPECT_EQ(gs::DayNumber(-1, 0), -1);
}

}  // namespace
