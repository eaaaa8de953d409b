#include "app/SaveStore.h"

namespace app {

std::unique_ptr<platform::Store> OpenSaveStore(const std::string& path) {
  platform::StoreOpening opening;
  std::unique_ptr<platform::Store> store = platform::OpenSqliteStore(path, &opening);
  if (!store) {
    // The file stays as it is for the next start; this one plays on what it held.
    store = platform::MakeMemoryStore();
    platform::CopySqliteStore(path, *store);
  }
  if (opening.trouble != platform::StoreTrouble::kNone)
    store->SetInt("store_trouble", static_cast<int64_t>(opening.trouble));
  if (!opening.moved_to.empty()) {
    auto found = platform::SalvageSqliteTexts(opening.moved_to, {"username", "logintime"});
    store->SetString("repair_store", opening.moved_to);
    store->SetString("repair_username", found["username"]);
    store->SetString("repair_logintime", found["logintime"]);
  }
  store->Commit();
  return store;
}

}  // namespace app
