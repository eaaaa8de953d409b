/*
 * Draws the cards of one skill offer. Each tier is first reduced to the valid ids not drawn yet,
 * then cards are picked from it at random without putting any back. The tiers add to one shared
 * list, which keeps an id listed in two tiers from coming up twice. The same random sequence gives
 * the same offer only while the order of the random calls stays as it is.
 */
#include "skills/SkillOffer.h"

#include <algorithm>

#include "battle/TableValue.h"

namespace skills {

namespace {

// The ids of `tier` not in `drawn`, each once.
std::vector<int> Left(const platform::Json& tiers, size_t tier,
                      const std::vector<SkillOffer::Card>& drawn) {
  std::vector<int> left;
  // A missing or malformed tier counts as empty and gives no cards.
  if (!tiers.is_array() || tier >= tiers.size() || !tiers[tier].is_array()) return left;
  for (const platform::Json& v : tiers[tier]) {
    const int id = battle::TableInt(v);
    const auto same = [id](const SkillOffer::Card& c) { return c.id == id; };
    if (id > 0 && std::ranges::none_of(drawn, same) && std::ranges::count(left, id) == 0)
      left.push_back(id);
  }
  return left;
}

void DrawFrom(const platform::Json& tiers, size_t tier, int count, int price,
              const SkillOffer::Random& random, std::vector<SkillOffer::Card>& drawn) {
  std::vector<int> left = Left(tiers, tier, drawn);
  for (int i = 0; i < count && !left.empty(); ++i) {
    const int at = random(0, static_cast<int>(left.size()));
    drawn.push_back({left[static_cast<size_t>(at)], price});
    left.erase(left.begin() + at);
  }
}

}  // namespace

std::vector<SkillOffer::Card> SkillOffer::Draw(const platform::Json& tiers, int num1, int num2,
                                               int num3, int type, const Random& random) {
  // The roll gives 0 to 10, and 0, 1 and 2 hit. It is made for type 2 only, so other types use up
  // no random number here.
  if (type == 2 && random(0, 11) < 3) num1 = num2 = num3 = 1;
  const bool free = type == 1;
  std::vector<Card> drawn;
  DrawFrom(tiers, 0, num1, free ? 0 : 100, random, drawn);
  DrawFrom(tiers, 1, num2, free ? 0 : 200, random, drawn);
  // The roll gives 1 to 100, and 1 to 5 pick index 3. The price is the same for either tier, and
  // num3 of 0 skips the roll.
  if (num3 > 0) DrawFrom(tiers, random(1, 101) < 6 ? 3 : 2, num3, free ? 0 : 300, random, drawn);
  return drawn;
}

}  // namespace skills
