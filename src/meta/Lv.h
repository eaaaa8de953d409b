#pragma once
#include <cstdint>
#include <string>

#include "platform/Actions.h"
#include "platform/Component.h"
#include "platform/Fields.h"

namespace platform {
class Engine;
}

namespace meta {

using platform::Json;

// The one component of every button of the level, dungeon and secret-realm selection: `type`
// picks what a tap does (its action in Taps()), `id` and `num` carry the tile's context (level
// id or difficulty, price).
class Lv : public platform::Component {
 public:
  static const platform::Fields& Declared();
  static platform::Actions<Lv>& Taps();
  void OnTap() override;

  platform::TapKind type;
  std::string id;
  int64_t num = 0;

  // The panels; each reads the save afresh.
  static void LvSelect(platform::Engine& engine);
  static void ScGk(platform::Engine& engine, int diff);
  static void Dungeons(platform::Engine& engine, int diff);
  static void DiffSelect(platform::Engine& engine, int diff_num, const std::string& tr, int diff2,
                         const char* action);

  void SelectDiff();
  void LvRun();
  static void LvRun(platform::Engine& engine, const std::string& id);
  // A dungeon's or the secret realm's entry: the check, then (on a pay button) the payment and
  // the record of the entry. One entry at a time in the whole selection.
  void IsRealm(int realmtype);
  void RealmPay();

  // Entry prices from the server's count `n` of today's entries: realmtype 3 is the secret
  // realm, anything else a dungeon.
  struct Prices {
    int64_t masonry = 0;
    int64_t gold = 0;
  };
  static Prices RealmPrices(int realmtype, int64_t n);

 private:
  void Enter();
  void EnterRealm();
};

}  // namespace meta
