#pragma once
#include <string>

// One blow at the first battle slot showing an enemy, through the player's own taps; false when
// no slot shows one.
template <class Player>
bool HitFirstEnemy(Player& player) {
  for (const char* slot : {"Y1", "Y2", "Y3", "Y4"}) {
    const std::string enemy = std::string(slot) + "/Enemy";
    if (player.Shown(enemy)) {
      player.Tap(enemy);
      return true;
    }
  }
  return false;
}
