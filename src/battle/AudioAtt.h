#pragma once
#include <string>

#include "platform/Component.h"
#include "platform/Fields.h"

namespace battle {

// The battle scene's effect-sound player. The settings are read when the scene starts: the
// effect volume ("arr1") for every sound of the run, the music volume ("arr2") for its music.
class AudioAtt : public platform::Component {
 public:
  static AudioAtt* Instance;
  ~AudioAtt() override;

  static const platform::Fields& Declared();
  void Start() override;

  // Battle sound `type`: 1..9 its own clip, any other number the source's clip; nothing while
  // the effect sounds are off.
  void AudioPay(int type) const;
  // The same on the scene's player, when there is one.
  static void Pay(int type);

  float arrvolume = 1;
  std::string clip = "Sound/hit";  // what the source holds
  std::string music = "Sound/bgm_battle";
};

}  // namespace battle
