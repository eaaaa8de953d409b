#pragma once
#include <iosfwd>
#include <string>

#include "platform/Engine.h"
#include "platform/Renderer.h"

namespace platform {

// Plays the game from a script, one command per line, the way a player would: taps, typed
// text, waiting. Queries print exactly one line; failures print "error: ..." and make Run
// return 1 at the end.
class ScriptDriver {
 public:
  static constexpr double kFrame = 1.0 / 60.0;
  ScriptDriver(Engine& engine, Renderer* renderer) : engine_(engine), renderer_(renderer) {}
  int Run(std::istream& in, std::ostream& out);
  // Runs one command; false after "quit".
  bool Execute(const std::string& line, std::ostream& out);

 private:
  Node* Resolve(const std::string& path, std::ostream& out, const std::string& cmd);
  void Error(std::ostream& out, const std::string& text);
  void Frames(long count);
  void Drag(const Node& node, float dx, float dy);

  Engine& engine_;
  Renderer* renderer_;
  bool failed_ = false;
};

// The subtree as one line of JSON: name, shown flag, text of its label, children.
Json DescribeTree(const Node& node);

}  // namespace platform
