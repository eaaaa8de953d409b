#pragma once
#include "gameserver/Database.h"

namespace gs {

// For /readyz: the database answers now and holds the schema this server writes.
bool DatabaseReady(ConnPool& pool);

}  // namespace gs
