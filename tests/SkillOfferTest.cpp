// Drawing the between-wave skill offers from the tiers.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/Json.h"
#include "skills/SkillOffer.h"

namespace {

using platform::Json;
using skills::SkillOffer;

// Answers the draws in order (0 once they run out): a fixed path through the offer.
struct Rolls {
  std::vector<int> values;
  size_t at = 0;
  int calls = 0;
  // The returned function keeps a pointer to this object, so the Rolls must outlive every draw
  // made with it.
  SkillOffer::Random Fn() {
    return [this](int lo, int hi) {
      ++calls;
      const int v = at < values.size() ? values[at++] : lo;
      // The upper bound is exclusive. A scripted roll outside the range Draw asks for fails here,
      // which reveals a script that has fallen out of step with the draws.
      EXPECT_GE(v, lo);
      EXPECT_LT(v, hi);
      return v;
    };
  }
};

// Rolls are listed in the order Draw asks for them, and want is compared in order too, each card
// as id and price.
struct Case {
  const char* name;
  Json tiers;
  int num1, num2, num3, type;
  std::vector<int> rolls;
  std::vector<SkillOffer::Card> want;
};

// Each roll is an index into the ids still left in the tier. In the first case 0 takes 301, the
// next 0 takes 305, now first, and 1 takes 304 from tier 1. In the shop an extra roll comes first:
// 2 gives one of each and 3 the asked numbers. Before a card from the top tiers another roll picks
// the tier, so 100 leads to tier 2 and 313.
TEST(SkillOffer, DrawsDistinctIdsAndOffersFewerWhenATierRunsOut) {
  const Json four = Json::parse("[[301,305,307],[302,304],[313,316],[303]]");
  const std::vector<Case> cases = {
      {"free choice: two of tier 0, one of tier 1",
       four,
       2,
       1,
       0,
       1,
       {0, 0, 1},
       {{301, 0}, {305, 0}, {304, 0}}},
      {"priced: tier 3 on a roll below 6",
       four,
       0,
       2,
       1,
       3,
       {1, 0, 5, 0},
       {{304, 200}, {302, 200}, {303, 300}}},
      {"priced: tier 2 otherwise", four, 0, 0, 1, 3, {6, 1}, {{316, 300}}},
      {"shop: one of each 3 times in 11",
       four,
       2,
       1,
       0,
       2,
       {2, 1, 0, 100, 0},
       {{305, 100}, {302, 200}, {313, 300}}},
      {"shop: the asked numbers otherwise",
       four,
       2,
       1,
       0,
       2,
       {3, 0, 0, 0},
       {{301, 100}, {305, 100}, {302, 200}}},
      {"a tier of one id gives one card",
       Json::parse("[[301],[302],[],[]]"),
       3,
       2,
       0,
       1,
       {},
       {{301, 0}, {302, 0}}},
      {"ids repeated in a tier count once",
       Json::parse("[[301,301,301],[302],[],[]]"),
       2,
       0,
       0,
       1,
       {},
       {{301, 0}}},
      {"an id of an earlier tier is not drawn again",
       Json::parse("[[301,302],[301,302],[],[]]"),
       2,
       2,
       0,
       1,
       {},
       {{301, 0}, {302, 0}}},
      {"an empty or missing tier gives nothing",
       Json::parse("[[],[302]]"),
       2,
       1,
       1,
       1,
       {0, 6},
       {{302, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rolls rolls{c.rolls};
    EXPECT_EQ(SkillOffer::Draw(c.tiers, c.num1, c.num2, c.num3, c.type, rolls.Fn()), c.want);
  }
}

TEST(SkillOffer, NeverRepeatsAnIdWhateverTheRolls) {
  // 301, 305, 313 and 303 or their neighbours overlap between tiers, so a repeat could come from
  // another tier as well as from the same one.
  const Json tiers = Json::parse("[[301,305,307,308],[302,301],[313,305],[303,313]]");
  for (int seed = 0; seed < 200; ++seed) {
    unsigned state = static_cast<unsigned>(seed) * 2654435761u + 1;
    const SkillOffer::Random random = [&state](int lo, int hi) {
      state = state * 1103515245u + 12345u;
      // The higher bits of the state are scaled into lo up to, but not including, hi. An empty
      // range would divide by zero, so Draw must not ask for one.
      return lo + static_cast<int>((state >> 16) % static_cast<unsigned>(hi - lo));
    };
    const std::vector<SkillOffer::Card> got = SkillOffer::Draw(tiers, 4, 2, 2, 2, random);
    std::set<int> ids;
    for (const SkillOffer::Card& c : got) EXPECT_TRUE(ids.insert(c.id).second) << c.id;
    // Four from tier 0 use up 301, which leaves only 302 in tier 1, and two more come from the
    // upper tiers: 4 + 1 + 2 = 7.
    EXPECT_LE(got.size(), 7u);
  }
}

}  // namespace
