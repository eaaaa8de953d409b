// The run's scaling arithmetic against worked examples.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "battle/StaticRun.h"

using battle::StaticRun;

namespace {

// The cap at which growing stats must stop.
constexpr int kMax = std::numeric_limits<int>::max();

struct EnemyCase {
  const char* what;
  int life, att, def, lvnum;
  bool dungeon;
  int runlv, diff;
  bool waveboss;
  int want_life, want_att, want_def;
  double want_gold;
};

TEST(StaticRun, EnemyScaling) {
  // The bonuses fit b / 5 for life, b / 11 for attack and b / 15 for defence, cut to whole
  // numbers: b = 88 gives 17, 8 and 5. Gold fits 6 + b / 20, so 10.4. Life is doubled after its
  // bonus, hence (100 + 17) * 2 = 234. With lvnum 0 the bonuses vanish and the first refill keeps
  // its attack and defence.
  const EnemyCase cases[] = {
      // b = 55 + 55 × 2 × 0.3 = 88
      {"level 3, normal", 100, 10, 5, 55, false, 3, 1, false, 234, 18, 10, 10.4},
      {"level 3, nightmare", 100, 10, 5, 55, false, 3, 3, false, 14976, 162, 90, 10.4},
      // life (100 + 17) × 2 × 4 × 3, att 18 × 3 + 18, def 10 × 3 + 10
      {"level 3, hard", 100, 10, 5, 55, false, 3, 2, false, 2808, 72, 40, 10.4},
      {"wave boss", 100, 10, 5, 55, false, 3, 1, true, 288, 21, 10, 10.4},
      // dungeon: b = 4 × 10 = 40
      {"dungeon level 1", 30, 10, 2, 10, true, 1, 1, false, 76, 13, 4, 8.0},
      {"first refill", 30, 10, 2, 0, false, 1, 1, false, 60, 10, 2, 6.0},
  };
  for (const auto& c : cases) {
    const auto s = StaticRun::EnemyScale(c.life, c.att, c.def, c.lvnum, c.dungeon, c.runlv, c.diff,
                                         c.waveboss);
    EXPECT_EQ(s.life, c.want_life) << c.what;
    EXPECT_EQ(s.att, c.want_att) << c.what;
    EXPECT_EQ(s.def, c.want_def) << c.what;
    // Gold is a fraction and is compared with a tolerance; the stats are whole numbers and must
    // match exactly.
    EXPECT_NEAR(s.gold, c.want_gold, 1e-9) << c.what;
  }
}

TEST(StaticRun, BossScaling) {
  struct Case {
    const char* what;
    int life, att, def, lvnum, runlv, diff;
    bool dungeon;
    int bossnum, want_life, want_att, want_def;
    double want_gold;
  };
  // The life bonus is a third of c, cut to a whole number: 100 gives 33. Within a dungeon, bossnum
  // 2 multiplies life by 6 and bossnum 3 by 4. The products keep integer order on purpose, as
  // every division cuts: hard attack is 18 * 15 / 10 + 200 = 227, plus 227 / 3 = 75, so 302.
  const Case cases[] = {
      // c = 30: life 2 × (180 + 10), att 16 + 2, def 3 + 2
      {"ordinary final", 180, 16, 3, 30, 1, 1, false, 2, 380, 18, 5, 8.0},
      // c = 50 + 50 = 100 on level 3
      {"ordinary level 3", 180, 16, 3, 50, 3, 1, false, 2, 2 * (180 + 33), 16 + 9, 3 + 6, 15.0},
      {"dungeon mid-boss", 595, 72, 29, 50, 1, 1, true, 3, 4 * (595 + 16), 2 * (72 + 4),
       2 * (29 + 3), 10.0},
      {"dungeon final", 595, 72, 29, 150, 1, 1, true, 2, 6 * (595 + 50), 2 * (72 + 13),
       2 * (29 + 10), 20.0},
      // v × 1 × 15 / 10 + a, then ×5 (life) or + a third
      {"hard final", 180, 16, 3, 30, 1, 2, false, 2, (380 * 15 / 10 + 3000) * 5,
       (18 * 15 / 10 + 200) + (18 * 15 / 10 + 200) / 3,
       (5 * 15 / 10 + 180) + (5 * 15 / 10 + 180) / 3, 8.0},
      {"nightmare final", 180, 16, 3, 30, 1, 3, false, 2, (380 * 2 * 15 / 10 + 6000) * 15,
       (18 * 2 * 15 / 10 + 400) * 2, (5 * 2 * 15 / 10 + 360) * 2, 8.0},
  };
  for (const auto& c : cases) {
    const auto s =
        StaticRun::BossScale(c.life, c.att, c.def, c.lvnum, c.runlv, c.diff, c.dungeon, c.bossnum);
    EXPECT_EQ(s.life, c.want_life) << c.what;
    EXPECT_EQ(s.att, c.want_att) << c.what;
    EXPECT_EQ(s.def, c.want_def) << c.what;
    EXPECT_NEAR(s.gold, c.want_gold, 1e-9) << c.what;
  }
}

TEST(StaticRun, InfiniteBossesGrowByAFifthPerStep) {
  // The arguments are the boss's index, the pass and the number of bosses per pass; growth depends
  // on index + pass * count.
  const auto first = StaticRun::InfiniteStats(0, 0, 12);
  EXPECT_EQ(first.life, 5000);
  EXPECT_EQ(first.att, 100);
  EXPECT_EQ(first.def, 100);
  // The second pass's first boss: raised once per boss of the first pass.
  int life = 5000, att = 100;
  // The raise is cut to a whole number at each step, so a single power of 1.2 would not match:
  // attack goes 100, 120, 144, 172, 206, whereas 100 * 1.2^4 is 207.
  for (int i = 0; i < 12; ++i) {
    life += life * 20 / 100;
    att += att * 20 / 100;
  }
  const auto second = StaticRun::InfiniteStats(0, 1, 12);
  EXPECT_EQ(second.life, life);
  EXPECT_EQ(second.att, att);
  EXPECT_EQ(StaticRun::InfiniteStats(12, 0, 12).life, life) << "the same step count";
  EXPECT_EQ(second.gold, 0);
  // Far into the realm the stats stop at the limit instead of wrapping to negative.
  const auto late = StaticRun::InfiniteStats(3, 9, 12);
  EXPECT_EQ(late.life, kMax);
  EXPECT_EQ(late.att, kMax);
  // More than a million steps must still give the cap, not a wrapped value.
  const auto much_later = StaticRun::InfiniteStats(0, 100000, 12);
  EXPECT_EQ(much_later.def, kMax);
}

TEST(StaticRun, ResourceBosses) {
  // L = 1, level 1: att = def = 58 → +5 %, life (1000 + 500) × 2 → +5 %
  const auto a = StaticRun::ResourceStats(1, 1);
  EXPECT_EQ(a.att, 60);
  EXPECT_EQ(a.def, 60);
  EXPECT_EQ(a.life, 3150);
  // L = 1.5, level 2: 49.5 + 50 = 99.5, raised twice by 5.5 %
  const auto b = StaticRun::ResourceStats(1.5, 2);
  // The raises are applied to the fraction and cut once at the end, unlike the infinite bosses:
  // 99.5 * 1.055 * 1.055 = 110.7 gives 110.
  EXPECT_EQ(b.att, static_cast<int>(99.5 * 1.055 * 1.055));
  EXPECT_EQ(b.life, static_cast<int>((1500 + 1000) * 2 * 1.055 * 1.055));
  EXPECT_EQ(StaticRun::ResourceStats(2, 2000).life, kMax) << "saturates";
}

TEST(StaticRun, KillTargetsAndWaveBosses) {
  EXPECT_EQ(StaticRun::KillTarget(30, 1), 30);
  EXPECT_EQ(StaticRun::KillTarget(30, 2), 300);
  EXPECT_EQ(StaticRun::KillTarget(200, 3), 300);
  EXPECT_FALSE(StaticRun::WaveBossDue(10, 10));
  EXPECT_TRUE(StaticRun::WaveBossDue(10, 11)) << "after the 11th kill";
}

TEST(StaticRun, ChoiceTiles) {
  struct Case {
    int type, draw;
    const char* label;
    std::string action;
  };
  const Case cases[] = {{1, 0, "选择BOSS奖励", "BossReward"},
                        {3, 0, "前往通关BOSS", "OverBoss"},
                        {0, 1, "升级一项属性", "AttributeCards"},
                        {0, 7, "升级一项属性", "AttributeCards"},
                        {0, 2, "获取一个技能", "FreeSkill"},
                        {0, 3, "技能商城", "SkillShop"},
                        {0, 4, "事件", "Event"},
                        {0, 8, "事件", "Event"},
                        {0, 5, "获得生命药剂", "LifePotion"},
                        {0, 6, "获得魔力药剂", "EnergyPotion"},
                        {0, 9, "次元传送", "Teleport"}};
  for (const auto& c : cases) {
    const auto t = StaticRun::ChoiceTile(c.type, c.draw);
    EXPECT_EQ(t.label, c.label) << c.type << "/" << c.draw;
    EXPECT_EQ(t.action, c.action) << c.type << "/" << c.draw;
  }
  const auto potion = StaticRun::ChoiceTile(0, 6);
  EXPECT_EQ(potion.icon, "Img/Bg/Equip/Potion");
  EXPECT_EQ(potion.r, 79);
  EXPECT_EQ(potion.b, 202);
}

}  // namespace
