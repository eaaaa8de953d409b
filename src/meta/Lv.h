#pragma once
#include <cstdint>
#include <string>

#include "platform/Component.h"
#include "platform/Node.h"
#include "server/ServerAction.h"

namespace platform {
class Engine;
}

namespace meta {

using platform::Json;

// The one component of every button of the level, dungeon and secret-realm selection: `type`
// picks what a tap does, `id` and `num` carry the tile's context (level id or difficulty, price).
//
// Kinds: 1 level or dungeon tile, 2 level list, 3 mode panel, 4 dungeon list, 5 secret realm,
// 6 dungeon difficulty, 7 level difficulty, 8 pay in premium currency, 9 pay in gold.
class Lv : public platform::Component {
 public:
  void Load(const Json& f) override;
  void OnTap() override;

  int type = 0;
  std::string id;
  int64_t num = 0;

  // The panels; each reads the save afresh.
  static void LvSelect(platform::Engine& engine);
  static void ScGk(platform::Engine& engine, int diff);
  static void Dungeons(platform::Engine& engine, int diff);
  static void DiffSelect(platform::Engine& engine, int diff_num, const std::string& tr, int diff2,
                         int istype);

  void SelectDiff();
  void LvRun();
  // On a pay button: pays for the tile that asked, as that tile's entry.
  void RealmPay();

  // Entry prices from the server's count `n` of today's entries: realmtype 3 is the secret
  // realm, anything else a dungeon.
  struct Prices {
    int64_t masonry = 0;
    int64_t gold = 0;
  };
  static Prices RealmPrices(int realmtype, int64_t n);

 private:
  // The entry of a dungeon tile or the secret realm is one guarded action of that button: the
  // check, the payment and the record of the entry, one at a time.
  platform::Routine IsRealm(int realmtype);
  platform::Routine RealmPayRun(bool premium, int64_t price);
  server::ServerAction entry_{*this};
  platform::NodeHandle asker_;  // on a pay button: the tile whose entry it pays
};

}  // namespace meta
