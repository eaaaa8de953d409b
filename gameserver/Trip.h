#pragma once

namespace gs {

// A limit refused a request: one log line per limit at most every 10 s, with how many it
// refused since the last line, so a flood cannot flood the log.
void Trip(const char* limit);

}  // namespace gs
