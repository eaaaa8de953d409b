#pragma once
#include <string>
#include <string_view>

namespace gs {

// The key a caller's address is counted under by the per-address limits. IPv6 counts by its /64,
// the block one subscriber is given, so taking a new address from it voids no limit; an
// IPv4-mapped IPv6 address counts as the IPv4 one. Text that is no address is its own key.
std::string AddressKey(std::string_view address);

// The network around an address, for the limits a whole block shares: IPv4 /24, IPv6 /48.
std::string NetworkKey(std::string_view address);

}  // namespace gs
