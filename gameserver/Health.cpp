#include "gameserver/Health.h"

#include "gameserver/Schema.h"

namespace gs {

bool DatabaseReady(ConnPool& pool) {
  try {
    auto conn = pool.Acquire();
    auto rows = conn->Exec("SELECT version FROM schema_version");
    return !rows.empty() && rows.rows[0][0].Int() == kSchemaVersion;
  } catch (const DbLost&) {
    pool.DropIdle();
    return false;
  } catch (const DbError&) {
    return false;
  }
}

}  // namespace gs
