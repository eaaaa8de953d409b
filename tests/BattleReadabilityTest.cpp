// Lettering of the battle screen that players could not read: the upgrade list once an entry is
// chosen, the shield bar's number, the loot names of the result panel. Each is measured as a
// contrast ratio between the letters and what lies under them (4.5 is the usual floor for text).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ScenePicture.h"
#include "SkillBattle.h"
#include "battle/StaticChoice.h"
#include "platform/Widgets.h"
#include "skills/RunSkillSystem.h"

namespace {

using platform::Color;
using platform::Json;
using platform::Node;

double Luminance(Color c) {
  auto channel = [](uint8_t v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

double Contrast(Color a, Color b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Color LabelColour(const Node& n) {
  return n.Get<platform::Label>()->color();
}

TEST(BattleReadability, UpgradeEntriesStayReadableOnceOneIsChosen) {
  SkillBattle b;
  auto& skills = dynamic_cast<skills::RunSkillSystem&>(battle::AttRunLv::Instance->Skills());
  for (int id : {306, 305, 339}) skills.AddSkill(b.hero(), id, 1);
  battle::AttRunLv::Instance->RefBtnUp("Y2", 0);
  battle::StaticChoice::SkillUps(b.world.Find("Y2"));
  Node* list = b.world.Find("CenterMap/SkillUps/Image");
  ASSERT_GE(list->Children().size(), 2u);
  ASSERT_TRUE(b.world.engine->Tap(list->Children()[1].get()));
  b.world.Frames(1);
  for (const auto& entry : list->Children()) {
    const Color ground = entry->Get<platform::Image>()->tint();
    for (const char* line : {"Name", "Lv"})
      EXPECT_GE(Contrast(LabelColour(*entry->Find(line)), ground), 4.5)
          << "entry " << entry->Name() << " " << line;
  }
  EXPECT_NE(list->Children()[0]->Get<platform::Image>()->tint(),
            list->Children()[1]->Get<platform::Image>()->tint())
      << "the chosen entry still stands out";
}

TEST(BattleReadability, TheShieldNumberReadsOverTheFullAndTheEmptyPart) {
  SkillBattle b;
  b.hero().ShieldHandle(b.hero().GetMaxAttr(1) * 3 / 10, 2);
  b.world.Frames(1);
  Node* bar = b.world.Find("Bottom/TopAtt/Shield");
  ASSERT_TRUE(bar->ShownInTree());
  const Color letters = LabelColour(*bar->Find("Num"));
  const ScenePicture shot(*b.world.engine->Scene());
  ASSERT_TRUE(shot.ok());
  const platform::Rect r = bar->WorldRect();
  const float y = r.y + r.h / 2;
  EXPECT_GE(Contrast(letters, shot.At(r.x + 12, y)), 4.5) << "over the shield's fill";
  EXPECT_GE(Contrast(letters, shot.At(r.x + r.w * 0.8f, y)), 4.5) << "over the empty part";
}

TEST(BattleReadability, LootNamesAreLargeEnoughOnAGroundOfTheirOwn) {
  SkillBattle b;
  const Json& equip = *core::Tool::Instance->equipJob;
  Json over = Json::array();
  over.push_back({{"type", 1}, {"id", std::stoi(equip["20000"].begin().key())}, {"num", 3}});
  int quality = 1;
  for (auto it = equip["1"].begin(); it != equip["1"].end() && quality <= 4; ++it, ++quality)
    over.push_back({{"type", 2}, {"equip", {{"id", std::stoi(it.key())}, {"qu", quality}}}});
  b.world.store->SetString("over_equip", over.dump());
  battle::AttRunLv::Instance->GameOver(2);
  b.world.Seconds(3);
  Node* loot = b.world.Find("GameOver/Loot");
  ASSERT_GE(loot->Children().size(), over.size());
  for (const auto& tile : loot->Children()) {
    Node* name = tile->Find("Name");
    const auto* label = name->Get<platform::Label>();
    EXPECT_FALSE(label->text().empty());
    EXPECT_GE(label->font_size(), 14) << label->text();
    const auto* plate = name->Get<platform::Image>();
    ASSERT_NE(plate, nullptr) << label->text() << ": on the frame's own colours";
    EXPECT_GE(Contrast(label->color(), plate->tint()), 4.5) << label->text();
    EXPECT_EQ(label->color().a, 255) << label->text();
  }
}

}  // namespace
