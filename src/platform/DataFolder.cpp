/*
 * Serves the data folder from a directory on disk and parses its JSON object files. DiskFolder
 * passes each path through Resolve, and a refused path looks like a missing one: no content, an
 * empty list or an empty string. ReadJsonObject needs only a DataFolder's Read, so it works with
 * other ports too.
 */
#include "platform/DataFolder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Log.h"

namespace platform {
namespace {
namespace fs = std::filesystem;

// Refuses anything that could leave the data folder.
std::optional<fs::path> Resolve(const fs::path& root, std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  // The leading slashes had to go first: appending an absolute path to root would replace root.
  fs::path rel(path);
  for (auto& part : rel)
    if (part == "..") return std::nullopt;
  return root / rel;
}

bool IsNumber(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

class DiskFolder : public DataFolder {
 public:
  explicit DiskFolder(std::string root) : root_(std::move(root)) {}

  std::optional<std::string> Read(std::string_view path) const override {
    auto full = Resolve(root_, path);
    if (!full) return std::nullopt;
    std::ifstream in(*full, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return std::move(out).str();
  }

  std::vector<std::string> List(std::string_view folder) const override {
    std::vector<std::string> names;
    auto full = Resolve(root_, folder);
    std::error_code ec;
    // The error code makes a missing folder give an empty list instead of an exception.
    if (!full || !fs::is_directory(*full, ec)) return names;
    for (auto& entry : fs::directory_iterator(*full, ec))
      if (entry.is_regular_file()) names.push_back(entry.path().stem().string());
    // Numbered frames ("2" before "10") sort by number, other names alphabetically.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      const bool na = IsNumber(a), nb = IsNumber(b);
      // Digits are compared as text, so long numbers cannot overflow: "9" is shorter than "12",
      // and "12" sorts before "15".
      if (na && nb) return a.size() != b.size() ? a.size() < b.size() : a < b;
      // Every number goes before every name, which keeps the order consistent in a mixed folder.
      if (na != nb) return na;
      return a < b;
    });
    return names;
  }

  std::string NativePath(std::string_view path) const override {
    auto full = Resolve(root_, path);
    return full ? full->string() : std::string();
  }

 private:
  fs::path root_;
};
}  // namespace

std::unique_ptr<DataFolder> MakeDiskFolder(std::string root) {
  return std::make_unique<DiskFolder>(std::move(root));
}

std::optional<Json> ReadJsonObject(const DataFolder& files, const std::string& path) {
  std::optional<std::string> text = files.Read(path);
  if (!text) {
    LogError("data file " + path + ": cannot be read");
    return std::nullopt;
  }
  Json doc;
  try {
    doc = Json::parse(*text);
  } catch (const Json::exception& e) {
    LogError("data file " + path + ": " + e.what());
    return std::nullopt;
  }
  // Valid JSON such as "[1]" parses but has no keys to look up.
  if (!doc.is_object()) {
    LogError("data file " + path + ": not a JSON object");
    return std::nullopt;
  }
  return doc;
}

}  // namespace platform
