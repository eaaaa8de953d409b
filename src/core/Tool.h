#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Color.h"
#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/Node.h"
#include "platform/Store.h"
#include "platform/Widgets.h"

namespace core {

using platform::Json;
using platform::Node;

// Shared services of the home and battle scenes: the data tables, prompts, the loading
// overlay, fades, tiles, the random source and the small rules every panel uses.
class Tool : public platform::Component {
 public:
  static Tool* Instance;
  ~Tool() override;

  static const platform::Fields& Declared();
  void Start() override;
  void Update(float dt) override;

  // Tables; empty until their background load has arrived.
  std::optional<Json> levelJob, enemyJob, userJob, equipJob, taskJob;
  // Counts the tables that have arrived in this process, in every Tool: what is built from a
  // table (the typed skill records) is rebuilt when the count it was built at is stale.
  static inline std::uint64_t tables_loaded = 0;
  std::vector<std::string> skill_ico;   // sprites of "Img/Bg/ico"
  std::vector<std::string> equip_icos;  // sprites of "Img/Bg/b1"
  int intensify_num = 10;
  float loadimgtime = 0;

  void NoText(const std::string& text, Node* prompt = nullptr, float timenum = 1.5f);
  void ProActiveFalse(Node* node, float timenum);
  // The loading overlay for a moment: it hides itself after 5 s.
  void OpenLoad();
  void CloseLoad();
  // The overlay of the server exchanges on their way: up until the last one has answered, with
  // no time-out of its own (the transport ends every request).
  void HoldLoad();
  void ReleaseLoad();
  void GameInOrOut(Node* tr, bool is_fading_in);
  void ClickAudio();
  void ArrangeClickAudio();
  // Loads `musicname` into the scene's music source and plays it at `music_volume`.
  void BackgroundMusic(const std::string& musicname);
  float music_volume = 1;
  // A sound setting's volume step, whether it is on or off: 0.25, 0.5, 0.75 for num 0, 1, 2,
  // 1 for any other num.
  static float StepVolume(int64_t num);
  // The volume factor of a sound setting {type, num}: 0 when it is off.
  static float VolumeFactor(const Json& setting);
  // The factor of the stored setting `key` ("arr1" effects, "arr2" music); none without it.
  static std::optional<float> ArrangeVolume(const platform::Store& store, const char* key);
  int GetRandom(int num_min, int num_max);

  static std::string GetColor(int quality, const std::string& val);
  static platform::Color GetColor(int quality);
  static std::string GetColorText(int quality);
  static void OneSellLv(Node* eqtext, int lvnum);

  static int UpExp(int lv);
  // Returns the number of levels gained; each hero level asks the server for one stone.
  int AddExp(Json& systemUser, int64_t exp, const std::string& user_id, int exptype);
  // Credits never take the gold beyond kGoldCap.
  static void AddMoney(Json& systemUser, int64_t money);
  void PlayerPrefsInc(const std::string& name, int64_t num);
  void PlayerPrefsDec(const std::string& name, int64_t num);
  static int GetArtifactExp(int lv);
  int GetSignMasonry();
  int EventDiffNum(int num);
  void RefreshTop();
  void CloseAutomatic();
  bool AddMer(Json* systemUser, const std::string& merid);
  void RefShopSkill();
  void RefDay();

  // Jobs with the game server (cloud save, the server-held balances). The uploads end unhandled
  // with their scene; what pays (a video credit, a balance change) is applied whenever its reply
  // comes. The protocol sits above this folder: the app installs the jobs.
  void DownUser(int type);
  void DelCache(int type);
  void Adsave();
  // A change of a server-held balance. The result is true once the server accepted it and the
  // new balance is stored; false when it refused, nothing came, or a tapped change was refused
  // because another one is still on its way (credits wait their turn instead). What the change
  // pays for runs in the caller, after awaiting the result. A debit given a `receipt` sets that
  // store key once accepted, for the caller to clear when it has given what was bought: a panel
  // left before the answer then finds the purchase owed.
  platform::Pending<bool> UpTalent(int talent_num, int type, bool isref,
                                   const std::string& receipt = "");
  platform::Pending<bool> UpMasonry(const std::string& json, int masonry, int type,
                                    const std::string& receipt = "");
  struct ServerJobs {
    std::function<void(Tool&, int type)> down_user;
    std::function<void(Tool&, int type)> del_cache;
    std::function<void(Tool&)> adsave;
    std::function<platform::Pending<bool>(Tool&, int talent_num, int type, bool isref,
                                          const std::string& receipt)>
        up_talent;
    std::function<platform::Pending<bool>(Tool&, const std::string& json, int masonry, int type,
                                          const std::string& receipt)>
        up_masonry;
  };
  static ServerJobs server_jobs;
  // Achievements for reward videos watched and premium currency spent in total.
  static void VideoAchievements(Json& save, int64_t ad_count);
  static void SpendingAchievements(Json& save, int64_t masonry_count);

 private:
  platform::Routine LoadTable(std::string path, std::optional<Json> Tool::*field);
  Node* SceneNode(const std::string& path) const;

  std::string prompt_path_ = "Prompt";
  std::string load_path_ = "Load";
  std::string click_path_;
  platform::NodeHandle def_prompt_;
  platform::NodeHandle load_;
  int load_holds_ = 0;
  platform::NodeHandle click_node_;
};

}  // namespace core
