#pragma once
// A fresh account in the battle scene on the real engine with a fake clock, and what the battle
// benches share: a store that counts its writes, a throw-away store file, percentiles.
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TestWorld.h"
#include "battle/AttRunLv.h"
#include "battle/Enemy.h"
#include "battle/User.h"
#include "core/HomeLogin.h"
#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/Node.h"
#include "platform/Store.h"

namespace bench {

using battle::Enemy;
using battle::User;
using platform::Json;
using platform::Node;

constexpr double kFrame = 1.0 / 60.0;
// Frames between two automatic turns at 60 frames a second.
constexpr int kFramesPerAutoTurn = 40;

// Passes everything to a real store and counts the writes.
class CountingStore : public platform::Store {
 public:
  explicit CountingStore(std::unique_ptr<platform::Store> inner) : inner_(std::move(inner)) {}
  int64_t GetInt(std::string_view key) const override { return inner_->GetInt(key); }
  std::string GetString(std::string_view key) const override { return inner_->GetString(key); }
  void SetInt(std::string_view key, int64_t value) override {
    Count(key);
    inner_->SetInt(key, value);
  }
  void SetString(std::string_view key, std::string_view value) override {
    Count(key);
    inner_->SetString(key, value);
  }
  bool TextEquals(std::string_view key, std::string_view text) const override {
    return inner_->TextEquals(key, text);
  }
  bool HasKey(std::string_view key) const override { return inner_->HasKey(key); }
  void DeleteKey(std::string_view key) override {
    Count(key);
    inner_->DeleteKey(key);
  }
  void DeleteAll() override {
    Count("<all>");
    inner_->DeleteAll();
  }
  void Commit() override {
    ++commits;
    inner_->Commit();
  }

  int64_t writes = 0;
  int64_t commits = 0;
  bool per_key = false;
  std::map<std::string, int64_t, std::less<>> by_key;

 private:
  void Count(std::string_view key) {
    ++writes;
    if (!per_key) return;
    auto it = by_key.find(key);
    if (it == by_key.end()) it = by_key.emplace(std::string(key), 0).first;
    ++it->second;
  }
  std::unique_ptr<platform::Store> inner_;
};

// A store file in the temp folder, removed with its journal files afterwards.
class TempStoreFile {
 public:
  TempStoreFile() {
    static int counter = 0;  // one file per fixture of the process
    path_ = std::filesystem::temp_directory_path() /
            ("rpg-bench-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".db");
  }
  ~TempStoreFile() {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
      std::filesystem::remove(path_.string() + suffix);
  }
  std::string Path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

enum class Backing { kMemory, kSqlite };

// A fresh account in the battle scene, on the real engine with a fake clock.
struct Battle {
  // `tweak` edits the save before the scene starts.
  template <class Tweak>
  Battle(Backing backing, const std::string& type, const std::string& lv, int diff, Tweak tweak,
         uint64_t seed = 7) {
    std::unique_ptr<platform::Store> inner;
    if (backing == Backing::kSqlite) {
      file = std::make_unique<TempStoreFile>();
      inner = platform::OpenSqliteStore(file->Path());
    }
    if (!inner) inner = platform::MakeMemoryStore();
    auto counting = std::make_unique<CountingStore>(std::move(inner));
    store = counting.get();
    world = std::make_unique<TestWorld>(RPG_DATA_DIR, std::move(counting), seed);
    engine = world->engine.get();

    core::HomeLogin::UserInitialization(*store);
    Json save = Json::parse(store->GetString("user_system"), nullptr, false);
    if (save.is_object()) {
      tweak(save);
      store->SetString("user_system", save.dump());
    }
    store->SetString("runlv_type", type);
    store->SetString("runlv", lv);
    store->SetInt("runlv_diff", diff);
    store->SetInt("isrun", 0);
    engine->LoadScene("Att");
    for (int i = 0; i < 10 && engine->SceneName() != "Att"; ++i) Frames(1);
    Frames(3);
  }
  Battle(Backing backing, const std::string& type, const std::string& lv, int diff)
      : Battle(backing, type, lv, diff, [](Json&) {}) {}

  void Frames(int n, double dt = kFrame) {
    for (int i = 0; i < n; ++i) engine->Frame(dt);
  }
  bool Ready() const { return battle::AttRunLv::Instance && battle::AttRunLv::Instance->isrun; }
  Node* Find(const std::string& path) const { return engine->Scene()->FindOrNull(path); }
  Enemy* Slot(int i) const {
    Node* n = Find("Y" + std::to_string(i) + "/Enemy");
    return n ? n->Get<Enemy>() : nullptr;
  }
  Enemy* Boss() const {
    Node* n = Find("Boss/Enemy");
    return n ? n->Get<Enemy>() : nullptr;
  }
  User* Hero() const {
    Node* n = Find("Bottom");
    return n ? n->Get<User>() : nullptr;
  }
  User* Mer() const {
    Node* n = Find("Users/Mer");
    return n ? n->Get<User>() : nullptr;
  }
  bool RunOn() const { return store->GetInt("isrun") == 1; }

  std::unique_ptr<TempStoreFile> file;
  std::unique_ptr<TestWorld> world;
  CountingStore* store = nullptr;
  platform::Engine* engine = nullptr;
};

// The hero of the save (its `def_user` record), whose stat fields are added to the table's.
inline Json& SavedHero(Json& save) {
  const Json& id = save["def_user"];
  const std::string h = id.is_string() ? id.get<std::string>() : std::to_string(id.get<int>());
  return save["user"][h];
}

inline double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
  return v[i];
}
}  // namespace bench
