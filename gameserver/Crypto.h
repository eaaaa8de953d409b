#pragma once
#include <string>
#include <string_view>

namespace gs::crypto {

// Throws when libsodium cannot start.
void Init();

// argon2id at 19 MiB, 2 passes, 1 lane: the smallest setting the usual password-storage
// guidance accepts, four times the hashes a second of libsodium's INTERACTIVE (64 MiB), which
// is what lets a crowd behind one address sign in within a minute (docs/gameserver.md).
// `fast` uses the minimum limits (tests only).
std::string HashPassword(std::string_view password, bool fast);
bool VerifyPassword(const std::string& hash, std::string_view password);
// A hash stored with other limits than HashPassword's (an older setting): its parameters are in
// the string, so it still verifies, and a successful login stores it again with these.
bool NeedsRehash(const std::string& hash, bool fast);

// 128 random bits as 32 lower-case hex digits.
std::string NewToken();
// What the database keeps of a token: its SHA-256 in hex, so a copy of the tables logs no one in.
std::string TokenHash(std::string_view token);
bool SameHash(std::string_view a, std::string_view b);

// n random decimal digits.
std::string RandomDigits(int n);

}  // namespace gs::crypto
