#pragma once
#include <memory>
#include <string>

#include "platform/Store.h"

namespace app {

// Opens the save file. When it was unusable and moved aside, the new store says so
// ("repair_store") with the account it still named, so the first scene can tell the player and
// offer the cloud copy. When it cannot be used at all (a full disk, a read-only folder, another
// game process), the file is left alone and the game plays on a copy in memory; either way
// "store_trouble" tells the first scene what to say.
std::unique_ptr<platform::Store> OpenSaveStore(const std::string& path);

}  // namespace app
