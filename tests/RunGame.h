#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "TestWorld.h"

// The game binary run headless on `script`, as reviewers and scripts use it: its output, and its
// exit status in `status`; `flags` go before the others.
inline std::string RunGame(const std::string& script, int* status, const std::string& flags = "") {
  TempData dir;
  dir.Write("script.txt", script);
  const std::string cmd = std::string(RPG_GAME_BIN) + flags + " --headless --seed 3 --script " +
                          dir.Root() + "/script.txt 2>/dev/null";
  FILE* pipe = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  *status = WEXITSTATUS(pclose(pipe));
  return out;
}
