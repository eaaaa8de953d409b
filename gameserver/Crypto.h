#pragma once
#include <string>
#include <string_view>

namespace gs::crypto {

// Throws when libsodium cannot start.
void Init();

// argon2id; `fast` uses the minimum limits (tests only).
std::string HashPassword(std::string_view password, bool fast);
bool VerifyPassword(const std::string& hash, std::string_view password);

// 128 random bits as 32 lower-case hex digits.
std::string NewToken();
// What the database keeps of a token: its SHA-256 in hex, so a copy of the tables logs no one in.
std::string TokenHash(std::string_view token);
bool SameHash(std::string_view a, std::string_view b);

// n random decimal digits.
std::string RandomDigits(int n);

}  // namespace gs::crypto
