#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "gameserver/Database.h"

namespace gs {

// The counter of one kind of attempt by one caller, kept in the database so every server on it
// counts together. Only a hash of the parts is stored: typed names stay out of the tables.
std::string ThrottleKey(std::string_view kind, std::string_view a, std::string_view b = {});

// Counts one attempt in the current window of `window` seconds (inside a write transaction, so
// concurrent attempts are counted one after another) and returns the count, this one included;
// `amount` counts an attempt as that many (the bytes of a budget).
// The caller refuses the attempt, and rolls the count back, when that passes its limit. A window
// that ends later than `window` from now belongs to a clock that has since gone back: it starts
// again rather than holding for as long as the clock jumped.
int64_t TakeSlot(DbConn& db, const std::string& key, int64_t window, int64_t now,
                 int64_t amount = 1);
// Gives back an attempt that turned out fine (a correct password) or was never judged.
void GiveBack(DbConn& db, const std::string& key);
// Marks a counted attempt as failed: it keeps its place and counts among the failures.
void CountFailure(DbConn& db, const std::string& key);
// The failures in the key's current window.
int64_t Failures(DbConn& db, const std::string& key, int64_t now);

}  // namespace gs
