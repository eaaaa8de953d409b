#include "core/SaveRepair.h"

#include "core/HomeLogin.h"
#include "core/StaticSave.h"
#include "core/TalkSelect.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Registrations.h"
#include "platform/Routine.h"
#include "platform/Widgets.h"

namespace core {

namespace {

// Marker values of "repair".
constexpr int64_t kDocument = 1;   // the account document does not parse or lacks its records
constexpr int64_t kStoreFile = 2;  // the store file was unusable and moved aside (by the app)

const char* const kRepairKeys[] = {"repair",          "repair_run",       "repair_store",
                                   "repair_username", "repair_logintime", "repair_cloud"};

// What the player is told of each platform::StoreTrouble.
const char* TroubleText(int64_t trouble) {
  switch (static_cast<platform::StoreTrouble>(trouble)) {
    case platform::StoreTrouble::kNoSpace:
      return "存储空间不足，存档无法写入。本次游戏的进度将不会保存，请清理空间后重新启动游戏。";
    case platform::StoreTrouble::kReadOnly:
      return "存档所在的文件夹无法写入。本次游戏的进度将不会保存。";
    case platform::StoreTrouble::kInUse:
      return "游戏已在另一个窗口中运行。本窗口的进度将不会保存，请关闭其中一个。";
    case platform::StoreTrouble::kLostCommits:
      return "最近的部分游戏记录已损坏，已回到此前保存的进度。损坏的记录已另存备份。";
    default:
      return "存档无法读写。本次游戏的进度将不会保存。";
  }
}

platform::Routine TellThenStart(HomeLogin* scene, std::string text) {
  platform::Pending<bool> read = TalkSelect::Ask(*scene, text);
  co_await read;
  platform::Store& store = scene->engine().store();
  store.DeleteKey("store_trouble");
  store.Commit();
  scene->Start();
}

}  // namespace

bool SaveRepair::Tell(HomeLogin& scene) {
  const int64_t trouble = scene.engine().store().GetInt("store_trouble");
  if (trouble == 0) return false;
  scene.StartRoutine(TellThenStart(&scene, TroubleText(trouble)));
  return true;
}

bool SaveRepair::Usable(const Json& doc) {
  return StaticSave::Chosen(doc, StaticSave::Unit::kHero) &&
         StaticSave::Chosen(doc, StaticSave::Unit::kMercenary);
}

bool SaveRepair::Detect(platform::Store& store) {
  if (store.GetInt("repair") != 0) return true;
  int64_t found = 0;
  if (store.HasKey("repair_store")) {
    found = kStoreFile;
    // The damaged file still named the account: the cloud copy can be offered.
    if (store.GetString("username").empty()) {
      store.SetString("username", store.GetString("repair_username"));
      store.SetString("logintime", store.GetString("repair_logintime"));
    }
  } else if (store.HasKey("user_system")) {
    std::optional<Json> doc = StaticSave::Read(store);
    if (doc && Usable(*doc)) return false;
    // A choice that names no record is pointed at one that does: the rest of the save plays.
    if (doc && StaticSave::ResolveChosen(*doc)) {
      StaticSave::Write(store, *doc);
      store.Commit();
      platform::LogError("save: the chosen hero or mercenary named no record and was reset");
      return false;
    }
    found = kDocument;
    store.SetString("user_system_damaged", store.GetString("user_system"));
    store.DeleteKey("user_system");
    platform::LogError("save: the account document is damaged, kept as user_system_damaged");
  } else {
    return false;
  }
  store.SetInt("repair", found);
  // Never resume a run into a battle that has nothing to fight with.
  if (store.GetInt("isrun") == 1) {
    store.SetInt("isrun", 0);
    store.SetInt("repair_run", 1);
  }
  store.Commit();
  return true;
}

void SaveRepair::Show(HomeLogin& scene) {
  platform::Store& store = scene.engine().store();
  platform::Node* root = scene.node();
  platform::Node* panel = root->Find("Repair");
  if (!panel) return;
  const std::string name = store.GetString("username");
  std::string text = store.GetInt("repair") == kStoreFile ? "存档文件已损坏，已另存备份。"
                                                          : "存档数据已损坏，已另存备份。";
  if (store.GetInt("repair_run") == 1) text += "未完成的冒险已结束。";
  // A cloud copy found unplayable too is not offered again.
  const bool cloud_failed = store.GetInt("repair_cloud") == 1;
  const bool cloud = !name.empty() && !cloud_failed;
  if (cloud) {
    text += "可读取账号" + name + "的云存档，或重新开始。";
  } else {
    if (cloud_failed) text += "账号" + name + "的云存档也无法使用。";
    text += "将从头开始新的存档。";
  }
  if (platform::Node* hint = root->FindOrNull("Hint")) hint->SetShown(false);
  scene.engine().Panels().Open(*panel);
  platform::Node* label = panel->Find("Text");
  if (auto* l = label ? label->GetInChildren<platform::Label>() : nullptr) l->SetText(text);
  if (platform::Node* button = panel->Find("Cloud")) button->SetShown(cloud);
  // Alone, the fresh start sits in the middle.
  if (platform::Node* fresh = panel->Find("Fresh"); fresh && !cloud)
    fresh->SetPosition((panel->rect().w - fresh->rect().w) / 2, fresh->rect().y);
}

void SaveRepair::CloudLoaded(platform::Engine& engine) {
  platform::Store& store = engine.store();
  if (std::optional<Json> doc = StaticSave::Read(store); doc && StaticSave::ResolveChosen(*doc)) {
    Done(engine);
    return;
  }
  platform::LogError("save: the cloud copy is unplayable too");
  store.DeleteKey("user_system");
  store.SetInt("repair_cloud", 1);
  store.Commit();
  if (HomeLogin* scene = HomeLogin::Instance) Show(*scene);
}

void SaveRepair::OnTap() {
  HomeLogin::UserInitialization(engine().store());
  Done(engine());
}

void SaveRepair::Done(platform::Engine& engine) {
  platform::Store& store = engine.store();
  for (const char* key : kRepairKeys) store.DeleteKey(key);
  engine.LoadScene("AttHome");
}

namespace {
[[maybe_unused]] const bool registered = platform::RegisterPanel<SaveRepair>("SaveRepair");
}  // namespace

}  // namespace core
