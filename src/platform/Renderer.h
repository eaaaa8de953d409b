#pragma once
#include <string>

namespace platform {

class Node;

// Draws a scene tree at the logical size. The desktop port draws into its window; the
// headless port draws offscreen only when a picture is asked for.
class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual void Draw(const Node& root) = 0;
  // Draws the tree offscreen and writes it as a PNG. False (and a log line) on failure.
  virtual bool SavePng(const Node& root, const std::string& path) = 0;
};

constexpr int kLogicalWidth = 720;
constexpr int kLogicalHeight = 1280;

}  // namespace platform
