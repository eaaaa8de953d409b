#pragma once
#include "gameserver/Database.h"

namespace gs {

constexpr int kSchemaVersion = 4;

// Creates or upgrades the tables; safe when several servers start on one database at once.
// Returns the version found before the upgrade (0 for an empty database).
int MigrateSchema(DbConn& db);

}  // namespace gs
