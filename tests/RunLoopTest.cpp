// Whole runs: automatic play from the home screen to the result panel, a run resumed after the
// game process was killed, and the same seed replaying the same run.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestWorld.h"
#include "core/StaticSave.h"
#include "core/Tool.h"
#include "platform/Json.h"
#include "platform/Widgets.h"

namespace {

namespace fs = std::filesystem;
using platform::Json;

// The taps from the home screen to level 1.
const char* const kToLevelOne[] = {"Home/Start", "LvFl/Btns/Image1", "Lv/Bg/LvNum/1"};

// Every stat of the hero a resumed run reads back from the store.
constexpr const char* kHeroKeys =
    "att def max_life add_max_life max_neng vulnerability add_att add_def treat gold "
    "combo mf shield ordinary_res1 ordinary_res2 ordinary_res3 ordinary_res4 "
    "five_neng exp jsmoney life neng fatal_att max_reduce reduce overwhelming dodge "
    "max_resistance1 max_resistance2 max_resistance3 max_resistance4 resistance1 "
    "resistance2 resistance3 resistance4 att_per def_per life_per neng_per five_life "
    "add_life tal add_skill passiveSkill activeSkill";

// Experience from level 1 with nothing to `lv` with `exp` on the hero and mercenary curve.
int64_t TotalExp(int lv, int64_t exp) {
  int64_t need = 150, total = exp;
  for (int l = 1; l < lv; ++l) {
    total += need;
    need += need / (l <= 20 ? 4 : l <= 30 ? 6 : 10);
  }
  return total;
}

// A result line: "<label>N" with an optional " +(M)" bonus.
struct Earned {
  int64_t base = 0, bonus = 0;
  int64_t Total() const { return base + bonus; }
};
std::optional<Earned> ParseEarned(const std::string& line, const std::string& label) {
  if (line.rfind(label, 0) != 0) return std::nullopt;
  const char* p = line.data() + label.size();
  const char* end = line.data() + line.size();
  Earned e;
  auto [q, ec] = std::from_chars(p, end, e.base);
  if (ec != std::errc()) return std::nullopt;
  if (q == end) return e;
  const std::string_view open = " +(";
  if (std::string_view(q, end - q).substr(0, open.size()) != open) return std::nullopt;
  auto [r, ec2] = std::from_chars(q + open.size(), end, e.bonus);
  if (ec2 != std::errc() || r + 1 != end || *r != ')') return std::nullopt;
  return e;
}

std::vector<std::string> Words(const char* text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

int64_t IntOf(const Json& v) {
  return core::StaticSave::ToInt(v).value_or(-1);
}

// ---- In the test process ----------------------------------------------------------------

class AutomaticRun : public ::testing::Test {
 protected:
  std::string Text(const std::string& path) {
    platform::Node* n = world.Find(path);
    auto* label = n ? n->GetInChildren<platform::Label>() : nullptr;
    return label ? label->text() : "<no " + path + ">";
  }
  void Tap(const std::string& path) {
    platform::Node* n = world.Find(path);
    ASSERT_NE(n, nullptr) << path;
    std::string why;
    ASSERT_TRUE(world.engine->Tap(n, &why)) << path << ": " << why;
  }
  void WaitForScene(const std::string& name) {
    for (int i = 0; i < 300 && world.engine->SceneName() != name; ++i) world.Frames(1);
    ASSERT_EQ(world.engine->SceneName(), name);
    world.Frames(3);
  }
  Json Save() { return core::StaticSave::Read(*world.store).value_or(Json()); }

  // From the home screen through level selection into level 1, then automatic play until the
  // run is over.
  void PlayLevelOne() {
    for (const char* path : kToLevelOne) {
      ASSERT_NO_FATAL_FAILURE(Tap(path));
      world.Seconds(0.5);
    }
    ASSERT_NO_FATAL_FAILURE(WaitForScene("Att"));
    ASSERT_EQ(world.store->GetInt("isrun"), 1);
    world.store->SetInt("automatic", 1);
    // Level 1 takes a few game minutes; twenty would mean the run is stuck.
    for (int s = 0; s < 1200 && world.store->GetInt("isrun") == 1; ++s) {
      world.Seconds(1);
      if (world.store->GetInt("isrun") == 1) {
        ASSERT_EQ(world.store->GetInt("automatic"), 1)
            << "automatic play stopped by itself at " << world.store->GetInt("lvnum") << " kills";
      }
    }
    ASSERT_EQ(world.store->GetInt("isrun"), 0) << "the run did not end";
    world.Frames(2);
  }

  // The three result lines against the save before and after: kills, gold and experience as
  // credited, and where the loot went.
  void CheckResult(const Json& before, const Json& arrange, bool bonus) {
    const Json after = Save();
    const int64_t lvnum = world.store->GetInt("lvnum");
    const bool won = world.store->GetInt("life") > 0;
    SCOPED_TRACE(std::string(won ? "victory" : "defeat") + " at " + std::to_string(lvnum));
    EXPECT_TRUE(world.Find("GameOver")->Shown());
    EXPECT_EQ(Text("GameOver/Top"), won ? "成功" : "失败");
    EXPECT_EQ(IntOf(after["lv"]), IntOf(before["lv"]) + (won && IntOf(before["lv"]) == 1 ? 1 : 0));
    EXPECT_EQ(Text("GameOver/Text1"), "分数：" + std::to_string(lvnum));

    // "获得金币：N" or "获得金币：N +(bonus)"; level 1 on the first difficulty pays 1.05 a kill.
    const std::optional<Earned> gold = ParseEarned(Text("GameOver/Text2"), "获得金币：");
    const std::optional<Earned> exp = ParseEarned(Text("GameOver/Text3"), "获得经验：");
    ASSERT_TRUE(gold) << Text("GameOver/Text2");
    ASSERT_TRUE(exp) << Text("GameOver/Text3");
    EXPECT_EQ(gold->base, 3 * lvnum * 21 / 20);
    EXPECT_EQ(exp->base, lvnum * 21 / 20);
    EXPECT_EQ(gold->bonus > 0, bonus) << Text("GameOver/Text2");
    EXPECT_EQ(exp->bonus > 0, bonus) << Text("GameOver/Text3");

    for (const char* unit : {"user", "mer"}) {
      const std::string id =
          std::to_string(IntOf(after[std::string(unit) == "user" ? "def_user" : "def_mer"]));
      const Json& was = before[unit][id];
      const Json& now = after[unit][id];
      EXPECT_EQ(TotalExp(IntOf(now["lv"]), IntOf(now["exp"])),
                TotalExp(IntOf(was["lv"]), IntOf(was["exp"])) + exp->Total())
          << unit;
    }

    // The loot: materials counted, equipment kept while there is room or sold by the setting.
    const Json loot = Json::parse(world.store->GetString("over_equip"));
    ASSERT_TRUE(loot.is_array());
    ASSERT_TRUE(core::Tool::Instance && core::Tool::Instance->equipJob);
    const Json& prices = (*core::Tool::Instance->equipJob)["1"];
    const Json arr3 = arrange.value("arr3", Json::object());
    const bool sale = IntOf(arr3.value("type", Json(0))) == 1;
    const int64_t sale_qu = IntOf(arr3.value("num", Json(0)));
    Json back = before["back"];
    Json ba = before["ba"];
    int64_t sold = 0;
    int kept = 0, lost = 0;
    for (const Json& entry : loot) {
      const int64_t type = IntOf(entry["type"]);
      if (type == 1) {
        const std::string id =
            entry["id"].is_string() ? entry["id"].get<std::string>() : entry["id"].dump();
        ba[id] = IntOf(ba.value(id, Json(0))) + IntOf(entry["num"]);
      } else if (type == 2) {
        const Json& item = entry["equip"];
        const std::string id = item["id"].dump();
        const bool fits = static_cast<int64_t>(back.size()) < IntOf(after["back_num"]);
        // What a full backpack cannot take is sold, never lost.
        if (prices.contains(id) && (!fits || (sale && IntOf(item["qu"]) <= sale_qu))) {
          sold += IntOf(prices[id]["money"]);
        } else if (fits) {
          back.push_back(item);
          ++kept;
        } else {
          ++lost;
        }
      } else {
        ASSERT_EQ(type, 3) << entry.dump();
        EXPECT_TRUE(won) << "artifact fragments come with victories only";
        EXPECT_TRUE(after["holy"].contains(entry["id"].dump())) << entry.dump();
      }
    }
    RecordProperty("loot", std::to_string(loot.size()) + " entries, " + std::to_string(kept) +
                               " kept, " + std::to_string(lost) + " lost, " + std::to_string(sold) +
                               " gold from sales");
    // Every entry the game knows gets a tile on the panel.
    size_t tiles = 0;
    for (const auto& tile : world.Find("GameOver/Loot")->Children()) tiles += !tile->Dying();
    EXPECT_EQ(tiles, std::min<size_t>(loot.size(), 21));
    EXPECT_EQ(Text("GameOver/LootTitle"), loot.empty() ? "本次没有战利品" : "战利品");
    EXPECT_EQ(after["back"], back);
    EXPECT_LE(after["back"].size(), static_cast<size_t>(IntOf(after["back_num"])));
    EXPECT_EQ(after["ba"], ba);
    EXPECT_EQ(IntOf(after["money"]), IntOf(before["money"]) + gold->Total() + sold);
  }

  // Back home through the result panel's button.
  void BackHome() {
    EXPECT_EQ(Text("GameOver/Btns/Btn1"), "返回主页");
    ASSERT_NO_FATAL_FAILURE(Tap("GameOver/Btns/Btn1"));
    ASSERT_NO_FATAL_FAILURE(WaitForScene("AttHome"));
    EXPECT_EQ(world.store->GetInt("isrun"), 0);
    EXPECT_EQ(Text("Top/Money"), std::to_string(IntOf(Save()["money"])));
  }

  TestWorld world;
};

TEST_F(AutomaticRun, FromTheHomeScreenToTheResultAndBackTwice) {
  LogCapture errors;
  world.Enter("HomeLogin");  // a fresh installation
  ASSERT_NO_FATAL_FAILURE(WaitForScene("AttHome"));
  world.store->SetInt("automatic2", 0);  // automatic play takes on the final boss too

  // First run: everything the run drops goes into the empty backpack.
  Json before = Save();
  ASSERT_TRUE(before.is_object());
  ASSERT_NO_FATAL_FAILURE(PlayLevelOne());
  ASSERT_NO_FATAL_FAILURE(
      CheckResult(before, Json::parse(world.store->GetString("arrange")), false));
  ASSERT_NO_FATAL_FAILURE(BackHome());

  // Second run: items up to quality 2 are sold, the rest finds the backpack full, and the
  // privilege level adds its experience and gold bonuses.
  Json save = Save();
  save["back_num"] = save["back"].size();
  save["vip"] = 3;
  core::StaticSave::Write(*world.store, save);
  const Json arrange = {{"arr1", {{"type", 1}, {"num", 1}}},
                        {"arr2", {{"type", 1}, {"num", 1}}},
                        {"arr3", {{"type", 1}, {"num", 2}}}};
  core::StaticSave::Write(*world.store, arrange, "arrange");
  before = Save();
  ASSERT_NO_FATAL_FAILURE(PlayLevelOne());
  ASSERT_NO_FATAL_FAILURE(CheckResult(before, arrange, true));
  ASSERT_NO_FATAL_FAILURE(BackHome());
  EXPECT_TRUE(LogCapture::Lines().empty()) << LogCapture::Lines().front();
}

// ---- The game as its own process --------------------------------------------------------

// The headless game on a store file, driven line by line over a pipe.
class GameProcess {
 public:
  GameProcess(const std::string& store, uint64_t seed) {
    // A game that died must fail the test, not end it with the signal of a broken pipe.
    signal(SIGPIPE, SIG_IGN);
    const std::string seed_text = std::to_string(seed);
    // Without a store file the game keeps its save in memory.
    std::vector<const char*> args = {RPG_GAME_BIN, "--headless",      "--data",   RPG_DATA_DIR,
                                     "--seed",     seed_text.c_str(), "--script", "-"};
    if (!store.empty()) args.insert(args.end(), {"--store", store.c_str()});
    args.push_back(nullptr);
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      execv(RPG_GAME_BIN, const_cast<char* const*>(args.data()));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~GameProcess() {
    if (pid_ > 0) Kill();
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
  }
  bool Started() const { return pid_ > 0; }

  void Send(const std::string& lines) {
    if (write(to_, lines.data(), lines.size()) != static_cast<ssize_t>(lines.size()))
      ADD_FAILURE() << "the game stopped reading";
  }
  // The next line of output; none when the game is silent for 60 s or has gone.
  std::optional<std::string> Line() {
    for (;;) {
      if (size_t nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, 60'000) != 1) return std::nullopt;
      char chunk[4096];
      const ssize_t n = read(from_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
  std::string Ask(const std::string& command) {
    Send(command + "\n");
    return Line().value_or("<no answer to " + command + ">");
  }
  // Whether the game has printed something not read yet.
  bool Answered() {
    pollfd p{from_, POLLIN, 0};
    return buffer_.find('\n') != std::string::npos || poll(&p, 1, 0) == 1;
  }
  void Kill() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // Lets the script end and returns everything the game printed, and its exit status.
  std::string Finish(int* status) {
    close(to_);
    to_ = -1;
    std::string all = buffer_;
    char chunk[4096];
    for (ssize_t n; (n = read(from_, chunk, sizeof chunk)) > 0;) all.append(chunk, n);
    waitpid(pid_, status, 0);
    pid_ = -1;
    return all;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string buffer_;
};

class TempDir {
 public:
  TempDir()
      : path_(fs::temp_directory_path() /
              ("run-loop-" + std::to_string(getpid()) + "-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()))) {
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// Into level 1 from the home screen, with the player option that lets automatic play take on the
// final boss instead of stopping before it.
std::string StartLevelOneScript() {
  std::string s = "frames 30\nsetint automatic2 0\n";
  for (const char* path : kToLevelOne) s += std::string("tap ") + path + "\nwait 0.5\n";
  return s + "wait 2\n";
}

// Run-state keys a resume must leave as they are: potions, revives, kills, run gold, the start.
constexpr const char* kRunKeys =
    "m1 m2 m_max1 m_max2 revive max_skill lvnum next_boss special money start_time skill buffs "
    "spe_num spe_num2";

// What the store file holds of a run: the hero's stats and the run state (both kinds of value),
// and the loot.
struct RunSnapshot {
  int64_t isrun = 0;
  std::map<std::string, std::pair<int64_t, std::string>> hero;
  std::string over_equip;
};

// A save with everything that adds to the hero at a new run (privilege, an artifact, an
// achievement, talents), so that a resume that added any of it again would show.
std::string RichSave(const std::string& text) {
  Json save = Json::parse(text, nullptr, false);
  if (!save.is_object()) return text;
  save["vip"] = 3;
  save["holy"]["1"] = {{"lv", 1}, {"exp", 0}};
  save["achieve"]["2"] = 1;
  save["tal"]["13"] = 2;
  save["tal"]["17"] = 1;
  return save.dump();
}

RunSnapshot ReadSnapshot(const std::string& path) {
  RunSnapshot s;
  std::unique_ptr<platform::Store> store = platform::OpenSqliteStore(path);
  EXPECT_NE(store, nullptr);
  if (!store) return s;
  s.isrun = store->GetInt("isrun");
  for (const char* keys : {kHeroKeys, kRunKeys})
    for (const std::string& key : Words(keys))
      s.hero[key] = {store->GetInt(key), store->GetString(key)};
  s.over_equip = store->GetString("over_equip");
  return s;
}

// A `tree` dump without its hidden parts: what the player sees.
std::string ShownOnly(const std::string& tree) {
  Json node = Json::parse(tree, nullptr, false);
  std::vector<Json*> todo = {&node};
  while (!todo.empty()) {
    Json* n = todo.back();
    todo.pop_back();
    if (!n->is_object() || !n->contains("children")) continue;
    Json shown = Json::array();
    for (const Json& child : (*n)["children"])
      if (child.value("shown", false)) shown.push_back(child);
    (*n)["children"] = std::move(shown);
    for (Json& child : (*n)["children"]) todo.push_back(&child);
  }
  return node.dump();
}

// Loot as the game records it, put into the stored list so that every resume has some to keep.
Json MarkerLoot(int round) {
  return Json{{"type", 1}, {"id", 9000 + round}, {"num", round + 1}};
}

TEST(KilledRun, ResumesWithTheHeroAndLootAsStored) {
  TempDir dir;
  const std::string path = dir.File("save.db");
  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);

  constexpr int kKills = 5;
  int resumed = 0, killed_playing = 0;
  double ms_per_second = 0;  // wall time the game needs for one second of play
  RunSnapshot last;
  std::string hero_bar;  // the hero's bar at a quiet kill, when there was one
  std::vector<Json> loot_seen;
  for (int round = 0; round <= kKills && !::testing::Test::HasFatalFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    GameProcess game(path, random());
    ASSERT_TRUE(game.Started());
    if (last.isrun == 1) {
      // The home scene finds the unfinished run and goes straight back into it.
      game.Send("frames 30\n");
      ASSERT_EQ(game.Ask("scene"), "Att");
      ASSERT_EQ(game.Ask("int isrun"), "1");
      ++resumed;
      for (const auto& [key, value] : last.hero) {
        EXPECT_EQ(game.Ask("int " + key), std::to_string(value.first)) << key;
        EXPECT_EQ(game.Ask("str " + key), value.second) << key;
      }
      const int64_t shield = last.hero["shield"].first;
      EXPECT_EQ(game.Ask("shown Bottom/TopAtt/Shield"), shield > 0 ? "1" : "0");
      if (shield > 0) {
        EXPECT_EQ(game.Ask("text Bottom/TopAtt/Shield/Num"), std::to_string(shield));
      }
      const std::string life = std::to_string(last.hero["life"].first) + "/";
      EXPECT_EQ(game.Ask("text Bottom/TopAtt/Life/Num").rfind(life, 0), 0u) << life;
      if (!hero_bar.empty()) {
        EXPECT_EQ(ShownOnly(game.Ask("tree Bottom/TopAtt")), ShownOnly(hero_bar));
      }
      EXPECT_EQ(game.Ask("str over_equip"), last.over_equip);
    } else {
      game.Send("frames 30\n");
      game.Send("setstr user_system " + RichSave(game.Ask("str user_system")) + "\n");
      game.Send(StartLevelOneScript());
      ASSERT_EQ(game.Ask("scene"), "Att");
      ASSERT_EQ(game.Ask("int isrun"), "1");
      EXPECT_EQ(game.Ask("int revive"), "1");
      EXPECT_EQ(game.Ask("int m_max1"), "4");
      EXPECT_NE(game.Ask("int exp"), "0") << "the privilege's experience bonus";
    }
    if (round == kKills) break;

    game.Send("setint automatic 1\n");
    ASSERT_EQ(game.Ask("int automatic"), "1");
    if (ms_per_second == 0) {
      // How fast this machine plays, so that the kills below land inside the play.
      const auto start = std::chrono::steady_clock::now();
      ASSERT_NE(game.Ask("wait 10\nint lvnum"), "");
      ms_per_second =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count() /
          10;
    }
    const int seconds = std::uniform_int_distribution(3, 20)(random);
    hero_bar.clear();
    if (round == kKills - 1) {
      // The last kill comes between two frames, so the hero's bar can be compared as well.
      ASSERT_NE(game.Ask("wait " + std::to_string(seconds) + "\nint lvnum"), "");
      game.Send("setint automatic 0\nframes 1\n");
      hero_bar = game.Ask("tree Bottom/TopAtt");
    } else {
      // Somewhere in the play, between frames or in the middle of one.
      game.Send("wait " + std::to_string(seconds) + "\nint lvnum\n");
      const double delay =
          std::uniform_real_distribution(0.0, 1.0)(random) * seconds * ms_per_second;
      std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(delay * 1000)));
      if (!game.Answered()) ++killed_playing;
    }
    game.Kill();

    last = ReadSnapshot(path);
    if (last.isrun != 1) {
      // The run ended: the next one starts from the home screen.
      loot_seen.clear();
      hero_bar.clear();
      continue;
    }
    // Loot once stored stays in the list, in its place.
    const Json loot = Json::parse(last.over_equip, nullptr, false);
    ASSERT_TRUE(loot.is_array()) << last.over_equip;
    ASSERT_GE(loot.size(), loot_seen.size());
    for (size_t i = 0; i < loot_seen.size(); ++i) EXPECT_EQ(loot[i], loot_seen[i]) << i;
    loot_seen.assign(loot.begin(), loot.end());
    if (!hero_bar.empty()) continue;
    // A shield as a shielding skill leaves it: the resume must show it, not add it again.
    std::unique_ptr<platform::Store> store = platform::OpenSqliteStore(path);
    ASSERT_NE(store, nullptr);
    const int64_t shield = 5 + round * 7 % 40;  // well below the cap of maximum life
    store->SetInt("shield", shield);
    last.hero["shield"] = {shield, ""};
    loot_seen.push_back(MarkerLoot(round));
    last.over_equip = Json(loot_seen).dump();
    store->SetString("over_equip", last.over_equip);
    store->Commit();
  }
  EXPECT_GE(resumed, 2) << "the runs kept ending before the kill";
  RecordProperty("killed_while_playing", killed_playing);
}

// ---- Determinism ------------------------------------------------------------------------

std::string ScriptedRun(uint64_t seed, int* status) {
  std::string script = StartLevelOneScript() + "setint automatic 1\n";
  for (int i = 0; i < 8; ++i)
    script +=
        "wait 10\nint lvnum\nint life\nstr over_equip\ntree Y1\ntree Y2\ntree Y3\ntree Y4\n"
        "tree Boss\ntree Bottom\ntree Top\n";
  script += "wait 600\ntree GameOver\nstr user_system\nquit\n";
  GameProcess game("", seed);
  if (!game.Started()) return "";
  game.Send(script);
  return game.Finish(status);
}

TEST(ScriptedRun, TheSeedAloneDecidesTheRun) {
  int status = -1;
  const std::string first = ScriptedRun(11, &status);
  EXPECT_EQ(status, 0);
  ASSERT_NE(first.find("分数"), std::string::npos) << first.substr(0, 400);
  EXPECT_EQ(first.find("error"), std::string::npos) << first.substr(0, 400);
  EXPECT_TRUE(ScriptedRun(11, &status) == first) << "the same seed played another run";
  EXPECT_FALSE(ScriptedRun(12, &status) == first) << "another seed played the same run";
}

}  // namespace
