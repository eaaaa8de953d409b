#pragma once
#include <cstdint>
#include <string>

#include "gameserver/Database.h"

namespace gs {

// Support operations run from the command line. Each returns false for an unknown account.
bool AdminSetVip(DbConn& db, const std::string& name, int vip);
bool AdminBan(DbConn& db, const std::string& name, bool banned);
// A credit (or, negative, a debit) written to the ledger like any other change; false also when
// the balance would fall below zero or rise past kMaxBalance.
bool AdminCredit(DbConn& db, const std::string& name, const std::string& currency, int64_t amount,
                 int64_t now);

}  // namespace gs
