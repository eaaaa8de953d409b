#pragma once
// Names and tokens of the accounts the seeder writes straight into the database, derived from
// the index so the load tool needs no list.
#include <openssl/sha.h>

#include <cstdio>
#include <string>

namespace bench {

inline std::string AccountName(long i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "bench%08ld", i);
  return buf;
}

inline std::string AccountToken(long i) {
  std::string seed = "bench-token-" + std::to_string(i);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(seed.data()), seed.size(), digest);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int k = 0; k < 16; ++k) {
    out.push_back(hex[digest[k] >> 4]);
    out.push_back(hex[digest[k] & 15]);
  }
  return out;
}

}  // namespace bench
