#pragma once
#include <functional>
#include <vector>

#include "platform/Json.h"

namespace skills {

// The run skills offered between waves, drawn from the four tiers of `att_public_skill`.
class SkillOffer {
 public:
  SkillOffer() = delete;

  struct Card {
    int id = 0;
    int price = 0;  // run gold; 0 when free
    bool operator==(const Card&) const = default;
  };
  // A whole number from `lo` up to, not including, `hi`.
  using Random = std::function<int(int lo, int hi)>;

  // `num1` ids of tier 0 (price 100), `num2` of tier 1 (200), `num3` of tier 3 with 5 chances in
  // 100, else of tier 2 (300); the shop (type 2) offers one of each instead 3 times in 11, a
  // free choice (type 1) costs nothing. No id comes twice: a tier that runs out of ids not yet
  // drawn gives fewer cards.
  static std::vector<Card> Draw(const platform::Json& tiers, int num1, int num2, int num3, int type,
                                const Random& random);
};

}  // namespace skills
