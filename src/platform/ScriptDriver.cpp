#include "platform/ScriptDriver.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <istream>
#include <limits>
#include <ostream>
#include <sstream>

#include "platform/Widgets.h"

namespace platform {
namespace {

// Takes the rest of the line as one argument, so it may hold spaces. Leading blanks are dropped,
// trailing ones kept, and nothing left gives an empty string.
std::string Rest(std::istringstream& in) {
  std::string rest;
  std::getline(in >> std::ws, rest);
  return rest;
}

// Longer waits are a mistake in the script, not a game to watch for hours: one hour of game time.
constexpr long kMaxFrames = 216000;
constexpr double kMaxSeconds = 3600;

// A whole decimal number in [low, high], nothing else on the argument.
bool ParseWhole(const std::string& text, int64_t low, int64_t high, int64_t& out) {
  const char* end = text.data() + text.size();
  auto [stop, ec] = std::from_chars(text.data(), end, out);
  // Requiring the parse to stop at the end rejects "12x" and "1.5"; a number too large for 64 bits
  // comes back as an error in ec.
  return !text.empty() && ec == std::errc() && stop == end && out >= low && out <= high;
}

// A finite number of seconds in [0, kMaxSeconds]: "nan" and "inf" parse, but are no wait.
bool ParseSeconds(const std::string& text, double& out) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  // The test for empty text matters: strtod reads it as 0 and stops at the terminator, so a
  // missing argument would pass as a wait of 0.
  return !text.empty() && *end == '\0' && std::isfinite(out) && out >= 0 && out <= kMaxSeconds;
}

}  // namespace

Json DescribeTree(const Node& node) {
  Json out = Json::object();
  out["name"] = node.Name();
  out["shown"] = node.Shown();
  if (auto* label = node.Get<Label>()) out["text"] = label->text();
  if (auto* field = node.Get<InputField>()) out["input"] = field->text();
  for (const auto& c : node.Components())
    if (Json state = c->State(); !state.is_null()) out["state"] = std::move(state);
  if (!node.Children().empty()) {
    Json children = Json::array();
    for (auto& child : node.Children())
      if (!child->Dying()) children.push_back(DescribeTree(*child));
    out["children"] = std::move(children);
  }
  return out;
}

int ScriptDriver::Run(std::istream& in, std::ostream& out) {
  std::string line;
  while (std::getline(in, line))
    if (!Execute(line, out)) break;
  // Reached both after "quit" and at the end of the input, so values set by the script are
  // committed either way.
  engine_.store().Commit();
  return failed_ ? 1 : 0;
}

void ScriptDriver::Error(std::ostream& out, const std::string& text) {
  failed_ = true;
  // std::endl flushes, so a program reading through a pipe gets the message at once.
  out << "error: " << text << std::endl;
}

// From the middle of the node, in a few moves a frame apart, as a finger would.
void ScriptDriver::Drag(const Node& node, float dx, float dy) {
  constexpr int kSteps = 6;
  // Read once, before any frame runs: the node may move or be freed during the drag, and it is not
  // touched again.
  const Rect r = node.WorldRect();
  const float x = r.x + r.w / 2, y = r.y + r.h / 2;
  engine_.PointerDown(x, y);
  for (int i = 1; i <= kSteps; ++i) {
    Frames(1);
    // With dx = 60 the moves land 10, 20 and so on up to 60 from the start, and the release
    // happens at the last of these points.
    engine_.PointerMove(x + dx * i / kSteps, y + dy * i / kSteps);
  }
  engine_.PointerUp(x + dx, y + dy);
}

void ScriptDriver::Frames(long count) {
  for (long i = 0; i < count; ++i) engine_.Frame(kFrame);
}

// Paths start below the scene's root; an empty path or "/" names the root itself. On null the
// error is already written, so callers just skip their work.
Node* ScriptDriver::Resolve(const std::string& path, std::ostream& out, const std::string& cmd) {
  Node* scene = engine_.Scene();
  Node* node = scene ? (path.empty() || path == "/" ? scene : scene->FindOrNull(path)) : nullptr;
  if (!node) Error(out, cmd + " " + path + ": no such node");
  return node;
}

bool ScriptDriver::Execute(const std::string& line, std::ostream& out) {
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  if (cmd.empty() || cmd[0] == '#') return true;
  Store& store = engine_.store();
  if (cmd == "quit") return false;
  if (cmd == "frames") {
    std::string arg;
    in >> arg;
    int64_t frames = 0;
    if (ParseWhole(arg, 0, kMaxFrames, frames)) {
      Frames(static_cast<long>(frames));
    } else {
      // Appended, not "..." + ...: trips a false -Warray-bounds in GCC 12.
      std::string why = "frames needs a whole number from 0 to ";
      why += std::to_string(kMaxFrames);
      Error(out, why);
    }
  } else if (cmd == "wait") {
    std::string arg;
    in >> arg;
    double seconds = 0;
    if (ParseSeconds(arg, seconds)) {
      Frames(std::lround(std::ceil(seconds / kFrame - 1e-6)));
    } else {
      std::string why = "wait needs seconds from 0 to ";
      why += std::to_string(static_cast<int>(kMaxSeconds));
      Error(out, why);
    }
  } else if (cmd == "tap") {
    const std::string path = Rest(in);
    if (Node* node = Resolve(path, out, cmd)) {
      std::string why;
      if (!engine_.Tap(node, &why)) Error(out, "tap " + path + ": " + why);
    }
  } else if (cmd == "touch") {
    const std::string path = Rest(in);
    if (Node* node = Resolve(path, out, cmd)) {
      const Rect r = node->WorldRect();
      engine_.PointerDown(r.x + r.w / 2, r.y + r.h / 2);
      engine_.PointerUp(r.x + r.w / 2, r.y + r.h / 2);
    }
  } else if (cmd == "drag") {
    std::string path;
    float dx = 0, dy = 0;
    in >> path >> dx >> dy;
    if (in.fail()) {
      Error(out, "drag needs a path and two distances");
    } else if (Node* node = Resolve(path, out, cmd)) {
      if (!node->ShownInTree()) {
        Error(out, "drag " + path + ": hidden");
      } else {
        Drag(*node, dx, dy);
      }
    }
  } else if (cmd == "open") {
    const std::string name = Rest(in);
    if (!engine_.Scene() || !engine_.Instantiate(name, engine_.Scene()))
      Error(out, "open " + name + ": no such template");
  } else if (cmd == "fields") {
    const std::string name = Rest(in);
    if (const Fields* fields = Engine::DeclaredFields(name)) {
      out << fields->Describe().dump() << std::endl;
    } else {
      Error(out, "fields " + name + ": no declared fields");
    }
  } else if (cmd == "type") {
    std::string path;
    in >> path;
    const std::string text = Rest(in);
    if (Node* node = Resolve(path, out, cmd)) {
      if (auto* field = node->Get<InputField>()) {
        field->SetText(text);
      } else {
        Error(out, "type " + path + ": not an input field");
      }
    }
  } else if (cmd == "text") {
    const std::string path = Rest(in);
    if (Node* node = Resolve(path, out, cmd)) {
      if (auto* field = node->Get<InputField>()) {
        out << field->text() << std::endl;
      } else if (auto* label = node->GetInChildren<Label>()) {
        out << label->text() << std::endl;
      } else {
        Error(out, "text " + path + ": no label");
      }
    }
  } else if (cmd == "shown") {
    const std::string path = Rest(in);
    if (Node* node = Resolve(path, out, cmd)) out << (node->ShownInTree() ? 1 : 0) << std::endl;
  } else if (cmd == "scene") {
    out << engine_.SceneName() << std::endl;
  } else if (cmd == "tree") {
    const std::string path = Rest(in);
    if (Node* node = Resolve(path, out, cmd)) out << DescribeTree(*node).dump() << std::endl;
  } else if (cmd == "int" || cmd == "str" || cmd == "has") {
    const std::string key = Rest(in);
    if (cmd == "int") out << store.GetInt(key) << std::endl;
    if (cmd == "str") out << store.GetString(key) << std::endl;
    if (cmd == "has") out << (store.HasKey(key) ? 1 : 0) << std::endl;
  } else if (cmd == "setint") {
    std::string key, value;
    in >> key >> value;
    int64_t number = 0;
    if (key.empty() || !ParseWhole(value, std::numeric_limits<int64_t>::min(),
                                   std::numeric_limits<int64_t>::max(), number)) {
      Error(out, "setint needs a key and a whole number that fits 64 bits");
    } else {
      store.SetInt(key, number);
    }
  } else if (cmd == "setstr") {
    std::string key;
    in >> key;
    if (key.empty()) {
      Error(out, "setstr needs a key");
    } else {
      store.SetString(key, Rest(in));
    }
  } else if (cmd == "shot") {
    const std::string file = Rest(in);
    if (!renderer_ || !engine_.Scene()) {
      Error(out, "shot: nothing to draw");
    } else if (!renderer_->SavePng(*engine_.Scene(), file)) {
      Error(out, "shot " + file + ": cannot write the picture");
    }
  } else {
    Error(out, "unknown command " + cmd);
  }
  return true;
}

}  // namespace platform
