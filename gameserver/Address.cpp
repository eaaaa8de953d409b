#include "gameserver/Address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace gs {
namespace {

struct Parsed {
  bool v6 = false;
  std::array<unsigned char, 16> bytes{};
};

std::optional<Parsed> Parse(std::string_view address) {
  std::string text(address);
  Parsed p;
  if (inet_pton(AF_INET, text.c_str(), p.bytes.data()) == 1) return p;
  if (inet_pton(AF_INET6, text.c_str(), p.bytes.data()) != 1) return std::nullopt;
  static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(p.bytes.data(), kMapped, sizeof kMapped) == 0) {
    std::memmove(p.bytes.data(), p.bytes.data() + 12, 4);
    std::memset(p.bytes.data() + 4, 0, 12);
    return p;
  }
  p.v6 = true;
  return p;
}

// The address with all but its first `v4_bits` / `v6_bits` cleared, in text; with the prefix
// length when asked.
std::string Prefix(std::string_view address, int v4_bits, int v6_bits, bool suffix) {
  auto p = Parse(address);
  if (!p) return std::string(address);
  int bits = p->v6 ? v6_bits : v4_bits;
  for (int i = 0; i < 16; ++i) {
    int keep = std::max(0, std::min(8, bits - 8 * i));
    p->bytes[i] &= static_cast<unsigned char>(0xff00 >> keep);
  }
  char text[INET6_ADDRSTRLEN];
  inet_ntop(p->v6 ? AF_INET6 : AF_INET, p->bytes.data(), text, sizeof text);
  std::string out(text);
  if (suffix) out.append("/").append(std::to_string(bits));
  return out;
}

}  // namespace

std::string AddressKey(std::string_view address) {
  // Still an address, so that NetworkKey takes it too.
  return Prefix(address, 32, 64, false);
}

std::string NetworkKey(std::string_view address) {
  return Prefix(address, 24, 48, true);
}

}  // namespace gs
