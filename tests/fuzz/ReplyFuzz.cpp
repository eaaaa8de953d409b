// Feeds arbitrary server replies to one family of the client's reply handlers. The handlers
// must never crash and never store a save that is not a JSON object.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "../TestWorld.h"
#include "core/Home.h"
#include "core/HomeLogin.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "meta/SetUp.h"
#include "platform/Log.h"
#include "platform/Widgets.h"

namespace {

TestWorld& World() {
  static TestWorld* world = [] {
    platform::SetLogQuiet(true);
    platform::SetLogSink([](platform::LogLevel, std::string_view) {});
    auto* w = new TestWorld();
    core::HomeLogin::UserInitialization(*w->store);
    w->Enter("AttHome");
    w->Frames(2);
    return w;
  }();
  return *world;
}

void Reset(TestWorld& w) {
  w.store->DeleteAll();
  core::HomeLogin::UserInitialization(*w.store);
  w.store->SetString("username", "player1");
  w.store->SetString("logintime", "tok");
  w.store->SetInt("masonry", 10);
  w.store->SetInt("adtype", 2);
}

// Starts the jobs of one family; each posts one request that the input answers, at once or
// once the one before it has been answered.
void Start(TestWorld& w) {
  core::Tool* tool = core::Tool::Instance;
#if RPG_FUZZ_FAMILY == 1
  core::Home::Instance->UserLogin();
#elif RPG_FUZZ_FAMILY == 2
  // One paid exchange at a time: the debit goes first, the stone credit waits behind it.
  tool->UpMasonry("3", 10, 2);
  tool->UpTalent(1, 4, false);
#elif RPG_FUZZ_FAMILY == 3
  tool->DownUser(1);
  tool->DelCache(2);
  static meta::SetUp* setup = w.Find("Tool")->Add<meta::SetUp>();
  setup->LoadUser();
#elif RPG_FUZZ_FAMILY == 4
  tool->Adsave();
#endif
  (void)tool;
  (void)w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TestWorld& w = World();
  Reset(w);
  const size_t first = w.http.requests.size();
  Start(w);
  const std::string body(reinterpret_cast<const char*>(data), size);
  for (size_t i = first; i < w.http.requests.size(); ++i) w.http.Reply(i, body);
  w.Frames(2);
  // Follow-up exchanges (a video's premium credit, a queued credit) get the same reply.
  for (size_t i = first; i < w.http.requests.size(); ++i)
    if (!w.http.requests[i].pending.Ready()) w.http.Reply(i, body);
  w.Frames(2);
  if (w.store->HasKey("user_system") && !core::StaticSave::Read(*w.store)) std::abort();
  w.http.requests.clear();
  return 0;
}
