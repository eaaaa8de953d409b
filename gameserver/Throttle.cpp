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

int64_t TakeSlot(DbConn& db, const std::string& key, int64_t window, int64_t now, int64_t amount) {
  constexpr const char* kLive =
      "(throttles.window_end > ? AND throttles.window_end <= excluded.window_end)";
  auto res =
      db.Exec(std::string("INSERT INTO throttles (key, n, fails, window_end) VALUES (?, ?, 0, ?)"
                          " ON CONFLICT (key) DO UPDATE SET"
                          " n = CASE WHEN ") +
                  kLive +
                  " THEN throttles.n + excluded.n ELSE excluded.n END,"
                  " fails = CASE WHEN " +
                  kLive +
                  " THEN throttles.fails ELSE 0 END,"
                  " window_end = CASE WHEN " +
                  kLive +
                  " THEN throttles.window_end ELSE excluded.window_end END"
                  " RETURNING n",
              {key, amount, now + window, now, now, now});
  return res.rows.at(0).at(0).Int();
}

void GiveBack(DbConn& db, const std::string& key) {
  db.Exec("UPDATE throttles SET n = n - 1 WHERE key = ? AND n > 0", {key});
}

void CountFailure(DbConn& db, const std::string& key) {
  db.Exec("UPDATE throttles SET fails = fails + 1 WHERE key = ?", {key});
}

int64_t Failures(DbConn& db, const std::string& key, int64_t now) {
  auto res = db.Exec("SELECT fails FROM throttles WHERE key = ? AND window_end > ?", {key, now});
  return res.empty() ? 0 : res.rows[0][0].Int();
}

}  // namespace gs
