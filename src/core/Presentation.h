#pragma once
#include <string>

#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/Node.h"
#include "platform/Widgets.h"

// Small components the scenes use for texts, dialogue, scenery, closing panels and tiles.
namespace core {

using platform::Json;

// Carried by every label: the label it sets is the first one at or under its node.
class PublicText : public platform::Component {
 public:
  platform::Label* DmgText() const;
  void ReturnTextToPool();
};

// Types a dialogue text character by character.
class PlotText : public platform::Component {
 public:
  static const platform::Fields& Declared();
  void Start() override;
  void Update(float dt) override;
  int type = 1;  // 1 waiting for a text, 2 typing or done
  float spe_time = 0.04f;
  std::string spe_text;
  int is_end = 1;

 private:
  platform::Routine Typing(std::string text);
  platform::RoutineId typing_ = 0;
};

// Scrolls the texture offsets of scenery layers.
class BackGround : public platform::Component {
 public:
  static BackGround* Instance;
  ~BackGround() override;
  static const platform::Fields& Declared();
  void Start() override;
  void Update(float dt) override;
  std::string bg;  // path of the node holding the layers; this node when empty
  int type = 1;
  int bgType = 0;

 private:
  void Scroll(const std::string& layer, float speed, float dt) const;
};

// Hides the parent of the tapped button.
class Close : public platform::Component {
 public:
  void OnTap() override;
};

// A one-shot animation whose end destroys it.
class Anim : public platform::Component {
 public:
  static const platform::Fields& Declared();
  void Start() override;
  void Update(float dt) override;
  void Delete();
  float life = 0;  // seconds until it removes itself; 0 = only when Delete() is called
};

// A picture that slowly grows and shrinks.
class ImgAnim : public platform::Component {
 public:
  void Start() override;
  void Update(float dt) override;
  float x = 0.5f, y = 0.5f;
  bool growing = true;

 private:
  platform::Rect base_;
};

}  // namespace core
