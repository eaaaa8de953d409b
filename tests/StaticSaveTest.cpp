#include "core/StaticSave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using core::StaticSave;
using platform::Json;

// A view is the document it was peeked from for as long as it is held: the store rewritten and
// peeked again in between (which parses anew) changes neither its content nor its lifetime.
TEST(StaticSavePeek, AHeldViewOutlivesRewritesAndLaterPeeks) {
  auto store = platform::MakeMemoryStore();
  store->SetString("user_system", R"({"tal": {"24": 2}})");
  StaticSave::View first = StaticSave::Peek(*store);
  ASSERT_TRUE(first);
  EXPECT_EQ(StaticSave::Peek(*store), first) << "unchanged text is not parsed again";

  store->SetString("user_system", R"({"tal": {"24": 5}, "lv": 3})");
  StaticSave::View second = StaticSave::Peek(*store);
  store->SetString("user_system", "not json");
  EXPECT_FALSE(StaticSave::Peek(*store));
  store->DeleteKey("user_system");
  EXPECT_FALSE(StaticSave::Peek(*store));

  EXPECT_EQ(first->dump(), R"({"tal":{"24":2}})");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->dump(), R"({"tal":{"24":5},"lv":3})");
}

TEST(StaticSavePeek, KeysAreCachedApart) {
  auto store = platform::MakeMemoryStore();
  store->SetString("user_system", R"({"a": 1})");
  store->SetString("skillauto", R"({"b": 2})");
  StaticSave::View save = StaticSave::Peek(*store);
  StaticSave::View automatic = StaticSave::Peek(*store, "skillauto");
  ASSERT_TRUE(save && automatic);
  EXPECT_TRUE(save->contains("a"));
  EXPECT_TRUE(automatic->contains("b"));
  store->SetString("skillauto", "[1]");  // not an object
  EXPECT_FALSE(StaticSave::Peek(*store, "skillauto"));
  EXPECT_EQ(StaticSave::Peek(*store), save);
}

// Numbers of a save beyond what an int holds are clamped, never wrapped.
TEST(StaticSaveToInt, ClampsToTheIntRange) {
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  const struct {
    Json value;
    std::optional<int> want;
  } cases[] = {
      {Json(7), 7},
      {Json("-12"), -12},
      {Json(2.9), 2},
      {Json(int64_t{1} << 31), kMax},
      {Json(std::numeric_limits<int64_t>::max()), kMax},
      {Json(std::numeric_limits<uint64_t>::max()), kMax},
      {Json(std::numeric_limits<int64_t>::min()), kMin},
      {Json(1e300), kMax},
      {Json(-1e300), kMin},
      {Json("2147483648"), kMax},
      {Json("-9999999999"), kMin},
      {Json(std::nan("")), std::nullopt},
      {Json("12a"), std::nullopt},
      {Json(nullptr), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(StaticSave::ToInt(c.value), c.want) << c.value.dump();
}

}  // namespace
