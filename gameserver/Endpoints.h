#pragma once
// Shared by the endpoint files; not part of the library's interface.
#include <semaphore>
#include <string>
#include <string_view>

#include "gameserver/Database.h"
#include "gameserver/Form.h"
#include "gameserver/Options.h"

namespace gs {

struct Ctx {
  DbConn& db;
  const Form& form;
  const GameOptions& opt;
  int64_t now;
  int64_t day;
  std::string_view remote;
  std::counting_semaphore<>& hash_slots;  // argon2id takes 64 MiB a call
  const std::string& dummy_hash;          // verified for unknown names, so timing tells nothing

  std::string_view Field(std::string_view key) const { return form.Get(key); }
  std::string_view Token() const { return form.Get("logintime"); }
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
