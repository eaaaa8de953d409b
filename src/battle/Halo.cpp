#include "battle/Halo.h"

#include <cmath>
#include <string>

#include "core/Tool.h"

namespace battle {

Halo* Halo::Instance = nullptr;

Halo::~Halo() {
  if (Instance == this) Instance = nullptr;
}

// Set as soon as the scene is built: the units read the auras from their own first steps on.
void Halo::Loaded() {
  Instance = this;
}

void Halo::Start() {
  Instance = this;
}

AuraModifiers Halo::Modifiers() const {
  AuraModifiers m;
  m.user_att_per = user_att_per;
  m.user_def_per = user_def_per;
  m.user_resistance1 = user_resistance1;
  m.user_resistance2 = user_resistance2;
  m.user_resistance3 = user_resistance3;
  m.user_resistance4 = user_resistance4;
  m.user_vulnerability = user_vulnerability;
  m.enemy_att_per = enemy_att_per;
  m.enemy_def_per = enemy_def_per;
  return m;
}

AuraModifiers Halo::Current() {
  return Instance ? Instance->Modifiers() : AuraModifiers{};
}

namespace {

int Whole(float v) {
  if (std::isnan(v) || std::fabs(v) > 2e9f) return 0;
  return static_cast<int>(v);
}

// Aura ids an enemy can raise; anything else is no aura and is not recorded.
bool IsEnemyAura(int id) {
  return id == 532 || id == 543 || id == 547 || id == 553 || id == 557;
}

}  // namespace

// One enemy aura of the recorded amount raised (sign 1) or taken back (sign -1).
void Halo::EnemyAura(int id, float amount, int sign) {
  Halo* h = Instance;
  if (!h) return;
  const float v = amount * static_cast<float>(sign);
  switch (id) {
    case 532:
      h->enemy_att_per += Whole(v);
      h->enemy_ordinary_res2 += 10 * sign;
      break;
    case 543:
      h->user_def_per -= v;
      break;
    case 547:
      h->user_resistance1 -= v;
      h->user_resistance2 -= v;
      h->user_resistance3 -= v;
      h->user_resistance4 -= v;
      break;
    case 553:
      h->user_resistance4 -= v;
      break;
    case 557:
      h->enemy_skill_time += Whole(v);
      break;
    default:
      break;
  }
}

void Halo::AddEnemyHalo(Attribute& enemy, int id, float v) {
  if (!IsEnemyAura(id)) return;
  const std::string key = std::to_string(id);
  if (!enemy.haloSkill.is_object()) enemy.haloSkill = Json::object();
  // One aura per skill: raising it again replaces the earlier one.
  if (enemy.haloSkill.contains(key) && enemy.haloSkill[key].is_number())
    EnemyAura(id, enemy.haloSkill[key].get<float>(), -1);
  const int amount = Whole(v);
  EnemyAura(id, static_cast<float>(amount), 1);
  enemy.haloSkill[key] = amount;
}

void Halo::DelHalo(Attribute& enemy) {
  if (enemy.haloSkill.is_object())
    for (const auto& [key, v] : enemy.haloSkill.items()) {
      if (!v.is_number()) continue;
      int id = 0;
      try {
        id = std::stoi(key);
      } catch (const std::exception&) {
        continue;
      }
      EnemyAura(id, v.get<float>(), -1);
    }
  enemy.haloSkill = Json::object();
}

void Halo::DieTalHalo(const Attribute& unit) {
  Halo* h = Instance;
  const core::Tool* tool = core::Tool::Instance;
  if (!h || !tool || !tool->userJob || !unit.tal.is_object()) return;
  auto skills = tool->userJob->find("skill");
  if (skills == tool->userJob->end() || !skills->is_object()) return;
  for (const auto& [key, level] : unit.tal.items()) {
    if (key.find("fea") != std::string::npos) continue;
    std::string id = key;
    if (auto at = id.find("halo"); at != std::string::npos) id.erase(at, 4);
    auto row = skills->find(id);
    if (row == skills->end() || !row->is_object()) continue;
    auto real = [&](const char* name) {
      auto it = row->find(name);
      return it != row->end() && it->is_number() ? it->get<float>() : 0.0f;
    };
    const int lv = level.is_number() ? static_cast<int>(level.get<double>()) : 0;
    const float v = Attribute::LevelValue(real("num"), real("num_lv"), lv);
    if (key == "halo543") {
      h->enemy_def_per += v;
    } else if (key == "55") {
      h->user_att_per -= v;
    } else if (key == "347" || key == "halo347") {
      h->user_five_life -= v;
    } else if (key == "350" || key == "halo350") {
      h->user_resistance1 -= v;
      h->user_resistance2 -= v;
      h->user_resistance3 -= v;
      h->user_resistance4 -= v;
      h->user_def_per -= v;
    }
  }
}

}  // namespace battle
