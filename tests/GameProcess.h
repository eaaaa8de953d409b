#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

// The game binary run headless on a script read line by line from a pipe, so a test can ask,
// read the answer and decide the next line, or kill the game between two lines.
class GameProcess {
 public:
  explicit GameProcess(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      std::freopen("/dev/null", "w", stderr);
      std::vector<char*> argv{const_cast<char*>(RPG_GAME_BIN)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      for (const char* a : {"--headless", "--script", "-"}) argv.push_back(const_cast<char*>(a));
      argv.push_back(nullptr);
      execv(RPG_GAME_BIN, argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = fdopen(in[1], "w");
    from_ = fdopen(out[0], "r");
  }
  ~GameProcess() {
    if (to_) std::fclose(to_);
    if (from_) std::fclose(from_);
    if (pid_ > 0 && !reaped_) Kill();
  }
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  bool Started() const { return pid_ > 0 && to_ && from_; }
  void Send(const std::string& line) {
    std::fputs((line + "\n").c_str(), to_);
    std::fflush(to_);
  }
  // The next line the game printed; "" once it stopped.
  std::string Read() {
    std::string line;
    for (int c; (c = std::fgetc(from_)) != EOF && c != '\n';) line.push_back(static_cast<char>(c));
    return line;
  }
  std::string Ask(const std::string& line) {
    Send(line);
    return Read();
  }
  // SIGKILL, and true once the game is known to have died of it.
  bool Kill() {
    reaped_ = true;
    int status = 0;
    return kill(pid_, SIGKILL) == 0 && waitpid(pid_, &status, 0) == pid_ && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGKILL;
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};
