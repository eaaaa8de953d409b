#include "battle/StaticRun.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace battle {

namespace {
constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kMax = std::numeric_limits<int32_t>::max();

int Mul(int a, int64_t b) {
  // Both factors fit in 32 bits, so the product fits in 64.
  return StaticRun::Sat(static_cast<int64_t>(a) * std::clamp(b, kMin, kMax));
}
int Add(int a, int64_t b) {
  // The addend may span twice the 32-bit range so that it can still outweigh an opposite a: -100
  // plus 3000000000 saturates at the maximum, which a single-range clamp would miss.
  return StaticRun::Sat(static_cast<int64_t>(a) + std::clamp(b, 2 * kMin, 2 * kMax));
}
}  // namespace

int StaticRun::Sat(int64_t v) {
  return static_cast<int>(std::clamp(v, kMin, kMax));
}

int StaticRun::TruncSat(double v) {
  // NaN fails both comparisons below, and casting it or a value outside int's range is undefined
  // behaviour, so these cases return before the cast.
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(kMax)) return static_cast<int>(kMax);
  if (v <= static_cast<double>(kMin)) return static_cast<int>(kMin);
  return static_cast<int>(v);
}

double StaticRun::EnemyFactor(int lvnum, bool dungeon, int runlv) {
  double b = lvnum;
  if (dungeon) b = 4 * b;
  if (runlv > 1) b += b * (runlv - 1) * 0.3;
  return b;
}

StaticRun::Stats StaticRun::EnemyScale(int life, int att, int def, int lvnum, bool dungeon,
                                       int runlv, int diff, bool waveboss) {
  const double b = EnemyFactor(lvnum, dungeon, runlv);
  // The shares come from the truncated factor, while gold keeps the fraction. A factor of 320
  // gives an ordinary enemy 64 life, 29 attack and 21 defence before the multipliers.
  const int B = TruncSat(b);
  const int c = waveboss ? B / 2 : B / 5;
  const int d = waveboss ? B / 8 : B / 11;
  Stats s;
  s.life = Mul(Add(life, c), 2);
  s.att = Add(att, d);
  s.def = Add(def, B / 15);
  if (diff > 1) {
    s.life = Mul(s.life, 4 * static_cast<int64_t>(diff - 1));
    s.att = Mul(s.att, 3 * static_cast<int64_t>(diff - 1));
    s.def = Mul(s.def, 3 * static_cast<int64_t>(diff - 1));
  }
  if (diff == 2) {
    s.life = Mul(s.life, 3);
    s.att = Add(s.att, s.att / 3);
    s.def = Add(s.def, s.def / 3);
  } else if (diff == 3) {
    s.life = Mul(s.life, 8);
    s.att = Add(s.att, s.att / 2);
    s.def = Add(s.def, s.def / 2);
  }
  s.gold = b / 20 + 6;
  return s;
}

StaticRun::Stats StaticRun::BossScale(int life, int att, int def, int lvnum, int runlv, int diff,
                                      bool dungeon, int bossnum) {
  double c = lvnum;
  if (runlv > 1) c += (runlv - 1) * 0.5 * c;
  const int C = TruncSat(c);
  const int e = dungeon ? (bossnum == 2 ? 6 : 4) : 2;
  const int m = dungeon ? 2 : 1;
  Stats s;
  s.life = Mul(Add(life, C / 3), e);
  s.att = Mul(Add(att, C / 11), m);
  s.def = Mul(Add(def, C / 15), m);
  if (diff > 1) {
    auto raise = [diff](int v, int a) {
      // Multiplying before dividing applies the factor 1.5 in integers: at difficulty 2, life 1001
      // becomes 1501, plus 3000 is 4501, and the later factor 5 makes 22505.
      const int64_t scaled = static_cast<int64_t>(v) * (diff - 1) * 15 / 10;
      return Sat(scaled + static_cast<int64_t>(diff) * a - a);
    };
    s.life = raise(s.life, 3000);
    s.att = raise(s.att, 200);
    s.def = raise(s.def, 180);
  }
  if (diff == 3) {
    s.life = Mul(s.life, 15);
    s.att = Mul(s.att, 2);
    s.def = Mul(s.def, 2);
  } else if (diff == 2) {
    s.life = Mul(s.life, 5);
    s.att = Add(s.att, s.att / 3);
    s.def = Add(s.def, s.def / 3);
  }
  s.gold = c / 10 + 5;
  return s;
}

StaticRun::Stats StaticRun::InfiniteStats(int infinite1, int infinite2, int n) {
  Stats s{5000, 100, 100, 0};
  const int64_t steps = static_cast<int64_t>(infinite1) + static_cast<int64_t>(infinite2) * n;
  // Each step compounds a truncated 20 %: life goes 5000, 6000, 7200 and attack 100, 120, 144.
  auto raise = [](int v) { return Add(v, static_cast<int64_t>(v) * 20 / 100); };
  for (int64_t i = 0; i < steps; ++i) {
    // Once all three are pinned at the limit, further steps change nothing.
    if (s.life == kMax && s.att == kMax && s.def == kMax) break;
    s.life = raise(s.life);
    s.att = raise(s.att);
    s.def = raise(s.def);
  }
  return s;
}

StaticRun::Stats StaticRun::ResourceStats(double lv_num, int max_num) {
  double ad = lv_num * 33 + max_num * 25;
  double life = (lv_num * 1000 + max_num * 500) * 2;
  // The level counts twice, in the base and as the number of rounds: lv_num 1 at level 2 starts
  // life at 4000, and two rounds of 5 % make 4410.
  for (int i = 0; i < max_num; ++i) {
    ad += (lv_num + 4) * ad / 100;
    life += (lv_num + 4) * life / 100;
  }
  return Stats{TruncSat(life), TruncSat(ad), TruncSat(ad), 0};
}

int StaticRun::KillTarget(int table_max_num, int diff) {
  return diff > 1 ? 300 : table_max_num;
}

StaticRun::Tile StaticRun::ChoiceTile(int type, int draw) {
  if (type == 1) return {"选择BOSS奖励", "Img/Bg/Equip/100", 255, 255, 132, "BossReward"};
  if (type == 3) return {"前往通关BOSS", "Img/Bg/Equip/Axe", 255, 0, 0, "OverBoss"};
  switch (draw) {
    case 1:
    case 7:
      return {"升级一项属性", "Img/Bg/Equip/2", 214, 168, 27, "AttributeCards"};
    case 2:
      return {"获取一个技能", "Img/Bg/Equip/1x", 171, 155, 106, "FreeSkill"};
    case 3:
      return {"技能商城", "Img/Bg/Equip/700", 224, 183, 60, "SkillShop"};
    case 4:
    case 8:
      return {"事件", "Img/Bg/Equip/300", 214, 168, 27, "Event"};
    case 5:
      return {"获得生命药剂", "Img/Bg/Equip/Potion", 255, 73, 73, "LifePotion"};
    case 6:
      return {"获得魔力药剂", "Img/Bg/Equip/Potion", 79, 91, 202, "EnergyPotion"};
    default:
      return {"次元传送", "Img/Bg/Equip/Scroll", 250, 178, 107, "Teleport"};
  }
}

}  // namespace battle
