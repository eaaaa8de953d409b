#include "gameserver/Admin.h"

#include "gameserver/Records.h"

namespace gs {

bool AdminSetVip(DbConn& db, const std::string& name, int vip) {
  return db.Exec("UPDATE accounts SET vip = ? WHERE name = ?", {int64_t{vip}, name}).changes == 1;
}

bool AdminBan(DbConn& db, const std::string& name, bool banned) {
  return db.Exec("UPDATE accounts SET banned = ? WHERE name = ?", {int64_t{banned}, name})
             .changes == 1;
}

bool AdminCredit(DbConn& db, const std::string& name, const std::string& currency, int64_t amount,
                 int64_t now) {
  if (currency != "masonry" && currency != "talent") return false;
  Transaction tx(db, true);
  auto account = FindAccount(db, name, true);
  if (!account) return false;
  Currency c = currency == "masonry" ? Currency::kMasonry : Currency::kTalent;
  if (!ChangeBalance(db, *account, c, amount, "admin", "support", now)) return false;
  tx.Commit();
  return true;
}

}  // namespace gs
