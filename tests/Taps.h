#pragma once
// A player's taps on a test world, for the tests that walk screens by their node paths.
#include <gtest/gtest.h>

#include <string>

#include "TestWorld.h"
#include "platform/Widgets.h"

// Taps the node at `path`, then runs `frames` frames; fails the test when no button takes the
// tap, saying why.
inline void Press(TestWorld& world, const std::string& path, int frames = 2) {
  std::string why;
  ASSERT_TRUE(world.engine->Tap(world.Find(path), &why)) << path << ": " << why;
  world.Frames(frames);
}

// "Yes" on the confirmation once its buttons take taps.
inline void Confirm(TestWorld& world) {
  world.Seconds(0.6);
  Press(world, "TalkSelect/Box/Btn1");
}

// The text of the first label at or under `path`, "<none>" without one.
inline std::string LabelText(const TestWorld& world, const std::string& path) {
  platform::Node* n = world.Find(path);
  auto* label = n ? n->GetInChildren<platform::Label>() : nullptr;
  return label ? label->text() : "<none>";
}
