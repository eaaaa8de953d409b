// A server that takes the connection and never answers: the game's requests end as network
// errors after the transport's time-out, in the test process and in a scripted headless run.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "TestWorld.h"
#include "core/HomeLogin.h"
#include "core/StaticSave.h"
#include "platform/Http.h"
#include "platform/Widgets.h"
#include "server/ServerConfig.h"

using platform::Json;

namespace {

constexpr double kTimeout = 0.3;  // seconds; the game's own default is 20

// Accepts every connection on loopback and then says nothing.
class SilentListener {
 public:
  SilentListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Port 0 lets the system choose a free port, and getsockname then reads which one it was. If a
    // step fails, port_ stays 0, no thread is started and Up() is false.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
    // Started last, when fd_ is listening. The members declared after thread_ are already built,
    // since the body runs after all initialisers.
    thread_ = std::thread([this] { Accept(); });
  }
  ~SilentListener() {
    stop_ = true;
    // The thread is joined before the sockets are closed, because held_ has no lock. It is not
    // joinable when the constructor gave up early.
    if (thread_.joinable()) thread_.join();
    for (int c : held_) close(c);
    close(fd_);
  }
  bool Up() const { return port_ != 0; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int Accepted() const { return accepted_.load(); }

 private:
  void Accept() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The wait is limited to 20 ms so that the loop notices stop_ even when nobody connects.
      if (poll(&p, 1, 20) != 1) continue;
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      // The connection is kept open on purpose: closing it would end the request at once, not by
      // the time-out.
      held_.push_back(c);
      ++accepted_;
    }
  }
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::vector<int> held_;  // touched by the accepting thread until it is joined
};

// A bound account whose secret realm is open: its entry check is the request that stalls.
Json RealmOpenSave() {
  Json save = core::HomeLogin::InitialDocument();
  save["diff"] = 2;
  return save;
}

TEST(StalledServer, TheEntryCheckEndsAsANetworkErrorAndCanBeTriedAgain) {
  SilentListener listener;
  ASSERT_TRUE(listener.Up());
  TestWorld world;
  ScopedValue<std::string> base_url(server::ServerConfig::Current().base_url, listener.Url());
  platform::HttpSettings settings;
  settings.timeout_seconds = kTimeout;
  auto http = platform::MakeCurlHttp(*world.engine, settings);
  world.engine->SetHttp(http.get());
  core::StaticSave::Write(*world.store, RealmOpenSave());
  world.store->SetString("username", "player1");
  world.store->SetString("logintime", "tok");

  world.Enter("AttHome");
  world.Frames(2);  // the account check has had no answer: the home stays as it is
  EXPECT_FALSE(world.Find("Top/Sz")->Shown());
  EXPECT_TRUE(world.Find("Home")->Shown());
  world.engine->Tap(world.Find("Home/Start"));
  world.engine->Tap(world.Find("LvFl/Btns/Image2"));
  world.Frames(2);
  EXPECT_EQ(world.Find("Prompt")->GetInChildren<platform::Label>()->text(), "网络连接错误");
  EXPECT_FALSE(world.Find("Load")->Shown());
  EXPECT_FALSE(world.Find("MansoryPay")->Shown());
  EXPECT_EQ(listener.Accepted(), 2) << "both requests reached the server";

  world.engine->Tap(world.Find("LvFl/Btns/Image2"));
  world.Frames(2);
  EXPECT_EQ(listener.Accepted(), 3) << "the action is free again after its network error";
  world.engine->SetHttp(nullptr);
}

TEST(StalledServer, ATransportTornDownWithRequestsOpenEndsThemAsNetworkErrors) {
  SilentListener listener;
  ASSERT_TRUE(listener.Up());
  TestWorld world;
  auto http = platform::MakeCurlHttp(*world.engine, {});  // the default time-out: 20 s
  platform::Pending<platform::HttpReply> reply = http->Post(listener.Url() + "/api/index/x", {});
  while (listener.Accepted() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The server has accepted the connection by now, so the request is really open. Destroying the
  // transport must settle the reply at once, long before the 20 seconds are up.
  http.reset();
  ASSERT_TRUE(reply.Ready());
  EXPECT_TRUE(reply.Value().network_error);
  // A request ended this way must not leave the engine waiting for it.
  EXPECT_FALSE(world.engine->HasBackgroundWork());
}

// The game binary playing a script against the silent server.
std::string RunScript(const std::string& url, const std::string& script, int* status) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return "";
  // Built before the fork: the listener's thread is running, so the child should do no more than
  // simple system calls until execl.
  const std::string timeout = std::to_string(kTimeout);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    // If the child kept this write end, its own standard input would never reach its end.
    close(in[1]);
    close(out[0]);
    execl(RPG_GAME_BIN, RPG_GAME_BIN, "--headless", "--data", RPG_DATA_DIR, "--seed", "3",
          "--server", url.c_str(), "--http-timeout", timeout.c_str(), "--script", "-",
          static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit skips the exit handlers copied from the test process,
    // and 127 makes the status check fail.
    _exit(127);
  }
  close(in[0]);
  // The parent must give up its copy of the write end, or the read loop below would never see the
  // end of the output.
  close(out[1]);
  if (write(in[1], script.data(), script.size()) != static_cast<ssize_t>(script.size()))
    ADD_FAILURE() << "the game stopped reading";
  close(in[1]);
  std::string output;
  char chunk[4096];
  // The output is drained before waitpid, so the game cannot block on a full pipe while the parent
  // waits for it.
  for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) output.append(chunk, n);
  close(out[0]);
  waitpid(pid, status, 0);
  return output;
}

TEST(StalledServer, AScriptedRunCompletes) {
  SilentListener listener;
  ASSERT_TRUE(listener.Up());
  // dump() without indentation gives a single line, so the save fits into one script command.
  const std::string script = "setstr user_system " + RealmOpenSave().dump() +
                             "\n"
                             "setstr username player1\n"
                             "setstr logintime tok\n"
                             "wait 1\n"
                             "scene\n"
                             "tap Home/Start\n"
                             "tap LvFl/Btns/Image2\n"
                             "wait 1\n"
                             "text Prompt\n"
                             "shown Load\n"
                             "quit\n";
  int status = -1;
  const std::string output = RunScript(listener.Url(), script, &status);
  // The status starts at -1, which does not count as a normal exit, so a RunScript that returned
  // early fails here too.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  // The three lines answer scene, text Prompt and shown Load: the home scene, the network error
  // and a hidden loading sign.
  EXPECT_EQ(output, "AttHome\n网络连接错误\n0\n");
  EXPECT_EQ(listener.Accepted(), 2);
}

}  // namespace
