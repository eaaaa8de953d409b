#pragma once
// Shared by the endpoint files; not part of the library's interface.
#include <stdexcept>
#include <string>
#include <string_view>

#include "gameserver/Database.h"
#include "gameserver/Form.h"
#include "gameserver/HashPool.h"
#include "gameserver/Options.h"

namespace gs {

// The server is too busy for this request now (HTTP 503): the password hash queue is full.
struct Busy : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Ctx {
  DbConn& db;
  Database& store;
  const Form& form;
  const GameOptions& opt;
  int64_t now;
  int64_t day;
  std::string_view remote;  // the caller's AddressKey
  HashPool& hasher;
  const std::string& dummy_hash;  // verified for unknown names, so timing tells nothing
  // The caller's token was refused: the endpoint's own refusal goes out as HTTP 401, so a
  // client can tell it from the same text meaning a short balance or a spent grant.
  bool token_refused = false;

  std::string_view Field(std::string_view key) const { return form.Get(key); }
  std::string_view Token() const { return form.Get("logintime"); }
  std::string RefuseToken(std::string_view refusal) {
    token_refused = true;
    return std::string(refusal);
  }
  // Free space is below the reserve: no new accounts or audit records.
  bool SpaceLow() const {
    auto free = store.FreeBytes();
    return free && *free < static_cast<uint64_t>(opt.free_space_reserve);
  }
};

std::string FormalLogin(Ctx& c);
std::string FormalZc(Ctx& c);
std::string SaveMemberCode(Ctx& c);
std::string SaveMemberLog(Ctx& c);
std::string RefUserNew(Ctx& c);
std::string ZdMember(Ctx& c);
std::string SaveNum(Ctx& c);
std::string SaveSweeping(Ctx& c);
std::string SaveTalent(Ctx& c);
std::string UpMasonry(Ctx& c);
std::string SecretRealmCs(Ctx& c);
std::string SecretRealmLvRun(Ctx& c);
std::string NewTalentCz(Ctx& c);
std::string GetSlny(Ctx& c);

}  // namespace gs
