#pragma once
#include <cstdint>
#include <string>

namespace battle {

// The run's arithmetic, kept apart from the scene so that it can be checked by table:
// enemy and boss scaling, the endless and resource bosses, hero growth and the slot tiles.
// Every result saturates at the 32-bit limits instead of wrapping.
class StaticRun {
 public:
  StaticRun() = delete;

  struct Stats {
    int life = 0;
    int att = 0;
    int def = 0;
    double gold = 0;
  };

  // The level factor b of an ordinary refill (kills, ×4 in a dungeon, +30 % per level above 1).
  static double EnemyFactor(int lvnum, bool dungeon, int runlv);
  // A refill's record from the table's life/att/def; `waveboss` for a wave boss.
  static Stats EnemyScale(int life, int att, int def, int lvnum, bool dungeon, int runlv, int diff,
                          bool waveboss);
  // A boss on the boss position: `bossnum` 2 final, 3 dungeon mid-boss.
  static Stats BossScale(int life, int att, int def, int lvnum, int runlv, int diff, bool dungeon,
                         int bossnum);
  // The endless boss after `infinite1` bosses of pass `infinite2` of a sequence of `n`.
  static Stats InfiniteStats(int infinite1, int infinite2, int n);
  // The resource boss of a dungeon whose `lv_num` is `lv_num`, at resource level `max_num`.
  static Stats ResourceStats(double lv_num, int max_num);

  // Kills needed for the final boss of an ordinary level: harder difficulties always ask 300.
  static int KillTarget(int table_max_num, int diff);
  // The slot's enemy is a wave boss once the kills pass the wave mark.
  static bool WaveBossDue(int next_boss, int lvnum) { return next_boss < lvnum; }

  // What a slot shows in place of its enemy.
  struct Tile {
    std::string label;
    std::string icon;
    int r = 0, g = 0, b = 0;
    const char* action = "Nothing";  // of the slot's BtnUp
  };
  // `type` 1 wave-boss reward, 3 final boss, 0 a random choice of `draw` 1..9.
  static Tile ChoiceTile(int type, int draw);

  static int Sat(int64_t v);
  static int TruncSat(double v);
};

}  // namespace battle
