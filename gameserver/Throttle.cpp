/*
 * Counts attempts per hashed key in fixed time windows, with the database row as the shared state.
 * A caller builds the key, takes a slot for the attempt and may give it back later.
 */
#include "gameserver/Throttle.h"

#include "gameserver/Crypto.h"

namespace gs {

std::string ThrottleKey(std::string_view kind, std::string_view a, std::string_view b) {
  std::string text(kind);
  // Neither part can hold a NUL (the form refuses it), so the join is unambiguous.
  text += '\0';
  text += a;
  text += '\0';
  text += b;
  return crypto::TokenHash(text);
}

int64_t TakeSlot(DbConn& db, const std::string& key, int64_t window, int64_t now) {
  // With a window of 60 and now at 100 the row ends at 160: an attempt at 159 adds one, an attempt
  // at 160 starts again at 1.
  auto res = db.Exec(
      "INSERT INTO throttles (key, n, window_end) VALUES (?, 1, ?)"
      " ON CONFLICT (key) DO UPDATE SET"
      " n = CASE WHEN throttles.window_end > ? THEN throttles.n + 1 ELSE 1 END,"
      " window_end = CASE WHEN throttles.window_end > ? THEN throttles.window_end ELSE ? END"
      " RETURNING n",
      {key, now + window, now, now, now + window});
  return res.rows.at(0).at(0).Int();
}

void GiveBack(DbConn& db, const std::string& key) {
  db.Exec("UPDATE throttles SET n = n - 1 WHERE key = ? AND n > 0", {key});
}

}  // namespace gs
