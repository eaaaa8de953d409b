#pragma once
#include <functional>
#include <string>

#include "platform/Actions.h"
#include "platform/Component.h"
#include "platform/Fields.h"

namespace platform {
class Engine;
}

namespace meta {

// The one component of every button of the mercenary page: `type` picks what a tap does (its
// action in Taps()), `mer_id` is the mercenary the page showed, `skill_id` a skill of its list
// (for the position buttons, the position they set).
class Mercenary : public platform::Component {
 public:
  static const platform::Fields& Declared();
  static platform::Actions<Mercenary>& Taps();
  void OnTap() override;

  platform::TapKind type;
  std::string skill_id;
  std::string mer_id;

  // Shows mercenary `id` (owned or not) on the page; each view reads the save afresh.
  static void OpenMercenary(platform::Engine& engine, const std::string& id);
  static void MerSkillList(platform::Engine& engine, const std::string& id);

  // A skill's description (id, level, kind of text as the skill records write it); the skills
  // sit above this folder, so the app fills it.
  static inline std::function<std::string(int id, int level, int type)> skill_des;

 private:
  void Step(int by);
  void SaveMer();
  void UpSkill();
  void LocationSave();
  void UpExpDes();
  void UpExpRun();
  void IsMer();
};

}  // namespace meta
