// A seeded run of 2 000 random operations on the real equipment screen, tapped as a player
// would: every item is always somewhere or sold, the gold always equals its own ledger of the
// changes the operations make, and every material piece is in the store, in a socket or
// accounted as spent. An operation either happens whole or not at all.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>

#include "EquipOps.h"
#include "TestWorld.h"
#include "core/Home.h"
#include "core/HomeLogin.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "items/StaticBackpack.h"
#include "platform/Json.h"

namespace {

using namespace equipops;

class Conservation : public ::testing::Test {
 protected:
  // One line of the driver's language, as the driver runs it; a hidden node takes no tap.
  void Run(const std::string& line) {
    if (line.rfind("wait ", 0) == 0) return world.Seconds(std::stod(line.substr(5)));
    if (line.rfind("frames ", 0) == 0) return world.Frames(std::stoi(line.substr(7)));
    platform::Node* n = world.Find(line.substr(4));
    if (n && n->ShownInTree()) world.engine->Tap(n);
    world.Frames(1);
  }
  Json Save() const { return *core::StaticSave::Read(*world.store); }
  TestWorld world;
};

TEST_F(Conservation, TwoThousandOperationsLoseAndMakeNothing) {
  std::mt19937 rng(20270102);
  core::StaticSave::Write(*world.store, StartSave(rng, core::HomeLogin::InitialDocument()));
  world.Enter("AttHome");
  world.Frames(30);
  Run("tap Home/Tabs/EquipBtn");
  Run("wait 0.6");
  const Json& table = *core::Tool::Instance->equipJob;
  const Tally start = Count(Save());
  Ledger ledger;
  std::map<std::string, int> happened;
  for (int step = 0; step < 2000; ++step) {
    const Json before = Save();
    const int64_t eq_mer = world.store->GetInt("eq_mer");
    const Op op = Draw(rng, before, eq_mer == 2);
    for (const std::string& line : op.lines) Run(line);
    const Json after = Save();
    if (after != before || world.store->GetInt("eq_mer") != eq_mer) ++happened[Name(op.kind)];
    ASSERT_EQ(Account(op, before, after, table, start, ledger), "")
        << Name(op.kind) << " step " << step;
  }
  // Each kind of operation took place, or the run proved little.
  for (int kind = 0; kind < kKinds; ++kind) EXPECT_GT(happened[Name(kind)], 0) << Name(kind);
}

}  // namespace
