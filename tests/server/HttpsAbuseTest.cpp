// Peers that misbehave at the connection level: TLS they should not get, too many connections,
// handshakes never finished, bodies never finished, forged forwarded addresses.
#include <gtest/gtest.h>

#include "Fixtures.h"

namespace gstest {
namespace {

}  // namespace
}  // namespace gstest
