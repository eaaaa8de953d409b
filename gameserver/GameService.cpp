#include "gameserver/GameService.h"

#include <cstdio>
#include <thread>
#include <unordered_map>

#include "gameserver/Crypto.h"
#include "gameserver/Endpoints.h"
#include "gameserver/Schema.h"

namespace gs {
namespace {

using EndpointFn = std::string (*)(Ctx&);

const std::unordered_map<std::string_view, EndpointFn>& Endpoints() {
  static const std::unordered_map<std::string_view, EndpointFn> table = {
      {"formallogin", FormalLogin},
      {"formalzc", FormalZc},
      {"savemembercode", SaveMemberCode},
      {"savememberlog", SaveMemberLog},
      {"refusernew", RefUserNew},
      {"zdmember", ZdMember},
      {"savenum", SaveNum},
      {"savesweeping", SaveSweeping},
      {"savetalent", SaveTalent},
      {"upmasonry", UpMasonry},
      {"secretrealmcs", SecretRealmCs},
      {"secretrealmlvrun", SecretRealmLvRun},
      {"newtalentcz", NewTalentCz},
      {"getslny", GetSlny},
  };
  return table;
}

int HashSlots(const GameOptions& opt) {
  if (opt.hash_slots > 0) return opt.hash_slots;
  return static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
}

}  // namespace

struct GameService::Impl {
  Impl(Database& db, const Clock& clock, GameOptions options)
      : pool(db), clock(clock), opt(options), hash_slots(HashSlots(opt)) {}
  ConnPool pool;
  const Clock& clock;
  GameOptions opt;
  std::counting_semaphore<> hash_slots;
  std::string dummy_hash;
};

GameService::GameService(Database& db, const Clock& clock, GameOptions options)
    : impl_(std::make_unique<Impl>(db, clock, options)) {
  crypto::Init();
  impl_->dummy_hash = crypto::HashPassword(crypto::NewToken(), impl_->opt.fast_hash);
  auto conn = impl_->pool.Acquire();
  MigrateSchema(*conn);
}

GameService::~GameService() = default;

ConnPool& GameService::pool() {
  return impl_->pool;
}
const GameOptions& GameService::options() const {
  return impl_->opt;
}

Reply GameService::Handle(std::string_view endpoint, std::string_view body,
                          std::string_view remote) {
  auto it = Endpoints().find(endpoint);
  if (it == Endpoints().end()) return {404, ""};
  auto form = Form::Parse(body);
  if (!form) return {400, ""};
  try {
    auto conn = impl_->pool.Acquire();
    int64_t now = impl_->clock.Now();
    Ctx ctx{*conn,
            *form,
            impl_->opt,
            now,
            DayNumber(now, impl_->opt.utc_offset_hours),
            remote,
            impl_->hash_slots,
            impl_->dummy_hash};
    return {200, it->second(ctx)};
  } catch (const std::exception& e) {
    // Never the form: it may hold a password.
    std::fprintf(stderr, "gameserver: %.*s failed: %s\n", static_cast<int>(endpoint.size()),
                 endpoint.data(), e.what());
    return {500, ""};
  }
}

}  // namespace gs
