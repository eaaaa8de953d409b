// A steady battle allocates nothing: once the pools and kept buffers have grown, an automatic
// turn of ordinary blows on four enemies and the frames that play it out, floating numbers and
// hit marks included, make no heap allocation. The mercenary sits out: a companion's cast
// still makes its buff's icon node. Its own binary, since it replaces the global operator new;
// only this thread's allocations count, and only while turns are measured.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "LevelStart.h"
#include "TestWorld.h"
#include "battle/AttRunLv.h"
#include "battle/Enemy.h"
#include "battle/User.h"
#include "platform/Log.h"

namespace {

thread_local bool counting = false;
thread_local int64_t allocations = 0;

void* Allocate(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

constexpr int kBig = 1'000'000'000;
constexpr int kFramesPerTurn = 40;

TEST(SteadyTurn, AnAutomaticTurnOfBlowsAllocatesNothing) {
  platform::SetLogQuiet(true);
  TestWorld world;
  StartLevel(world);
  battle::AttRunLv& run = *battle::AttRunLv::Instance;
  ASSERT_TRUE(run.isrun);
  world.store->SetString("skillauto", "{}");
  battle::User& hero = *world.Find("Bottom")->Get<battle::User>();
  battle::User& mer = *world.Find("Users/Mer")->Get<battle::User>();
  std::vector<battle::Enemy*> enemies;
  for (int i = 1; i <= 4; ++i) {
    auto* e = world.Find("Y" + std::to_string(i) + "/Enemy")->Get<battle::Enemy>();
    ASSERT_TRUE(e && e->Alive());
    e->life = e->max_life = kBig;
    world.engine->Tap(e->node());
    world.Frames(kFramesPerTurn);
    enemies.push_back(e);
  }
  hero.max_life = kBig;
  mer.life = 0;
  mer.mer_die_num = 1000;
  auto turn = [&] {
    ASSERT_TRUE(run.EnemyAutomatic());
    world.Frames(kFramesPerTurn);
    hero.life = kBig;
    hero.Persist("life");
    mer.life = 0;
    mer.mer_die_num = 1000;
    for (battle::Enemy* e : enemies) e->life = kBig;
  };
  for (int i = 0; i < 100; ++i) turn();  // pools, routine frames and buffers reach their size

  allocations = 0;
  counting = true;
  for (int i = 0; i < 10; ++i) turn();
  counting = false;
  EXPECT_EQ(allocations, 0) << "heap allocations in ten steady turns";
  EXPECT_EQ(world.store->GetInt("isrun"), 1);
}

}  // namespace
