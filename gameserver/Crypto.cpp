#include "gameserver/Crypto.h"

#include <sodium.h>

#include <stdexcept>

namespace gs::crypto {
namespace {

// libsodium wants a real pointer even for zero bytes.
const char* Bytes(std::string_view s) {
  return s.empty() ? "" : s.data();
}

std::string Hex(const unsigned char* data, size_t size) {
  std::string out(size * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), data, size);
  out.pop_back();
  return out;
}

constexpr unsigned long long kOps = 2;
constexpr size_t kMem = size_t{19} << 20;

unsigned long long Ops(bool fast) {
  return fast ? crypto_pwhash_OPSLIMIT_MIN : kOps;
}

size_t Mem(bool fast) {
  return fast ? crypto_pwhash_MEMLIMIT_MIN : kMem;
}

}  // namespace

void Init() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
}

std::string HashPassword(std::string_view password, bool fast) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, Bytes(password), password.size(), Ops(fast), Mem(fast),
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("password hashing ran out of memory");
  }
  return out;
}

bool VerifyPassword(const std::string& hash, std::string_view password) {
  return crypto_pwhash_str_verify(hash.c_str(), Bytes(password), password.size()) == 0;
}

bool NeedsRehash(const std::string& hash, bool fast) {
  return crypto_pwhash_str_needs_rehash(hash.c_str(), Ops(fast), Mem(fast)) != 0;
}

std::string NewToken() {
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  return Hex(bytes, sizeof bytes);
}

std::string TokenHash(std::string_view token) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(Bytes(token)), token.size());
  return Hex(digest, sizeof digest);
}

bool SameHash(std::string_view a, std::string_view b) {
  return a.size() == b.size() && !a.empty() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string RandomDigits(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out.push_back(static_cast<char>('0' + randombytes_uniform(10)));
  return out;
}

}  // namespace gs::crypto
