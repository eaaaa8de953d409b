/*
 * Opens the save database and, when an unusable one was moved aside, notes its new path and the
 * account texts salvaged from it in the fresh store.
 */
#include "app/SaveStore.h"

namespace app {

std::unique_ptr<platform::Store> OpenSaveStore(const std::string& path) {
  std::string moved_to;
  std::unique_ptr<platform::Store> store = platform::OpenSqliteStore(path, &moved_to);
  // A failed open and a normal one both return here, without notes.
  if (!store || moved_to.empty()) return store;
  auto found = platform::SalvageSqliteTexts(moved_to, {"username", "logintime"});
  store->SetString("repair_store", moved_to);
  store->SetString("repair_username", found["username"]);
  store->SetString("repair_logintime", found["logintime"]);
  store->Commit();
  return store;
}

}  // namespace app
