#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The application's read-only data folder. Paths are relative ("Json/Level.json",
// "/Json/Level.json" is the same file). A phone port backs this with its asset reader.
class DataFolder {
 public:
  virtual ~DataFolder() = default;
  virtual std::optional<std::string> Read(std::string_view path) const = 0;
  // Names (without extension) of the files directly inside a folder, sorted.
  virtual std::vector<std::string> List(std::string_view folder) const = 0;
  // A real file path for libraries that want one; empty when the port has none.
  virtual std::string NativePath(std::string_view path) const = 0;
};

std::unique_ptr<DataFolder> MakeDiskFolder(std::string root);

}  // namespace platform

#include "platform/Json.h"

namespace platform {

// Reads and parses a JSON object file. A missing or broken file logs one line naming the file
// (and the parse error) and yields nothing.
std::optional<Json> ReadJsonObject(const DataFolder& files, const std::string& path);

}  // namespace platform
