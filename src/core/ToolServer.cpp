// Tool's side of its server jobs: the entry points panels call, the continuation registries and
// the achievements the jobs grant. The jobs themselves are installed by the app.
#include <map>

#include "core/Tool.h"

namespace core {

Tool::ServerJobs Tool::server_jobs;

namespace {

std::map<int, Tool::Continuation>& MasonryContinuations() {
  static std::map<int, Tool::Continuation> table;
  return table;
}

std::map<int, Tool::Continuation>& TalentContinuations() {
  static std::map<int, Tool::Continuation> table;
  return table;
}

void RunContinuation(const std::map<int, Tool::Continuation>& table, int key, Node* tr) {
  auto it = table.find(key);
  if (it != table.end() && it->second) it->second(tr);
}

}  // namespace

void Tool::DownUser(int type) {
  if (server_jobs.down_user) server_jobs.down_user(*this, type);
}

void Tool::DelCache(int type) {
  if (server_jobs.del_cache) server_jobs.del_cache(*this, type);
}

void Tool::Adsave() {
  if (server_jobs.adsave) server_jobs.adsave(*this);
}

void Tool::UpTalent(Node* tr, int talent_num, int type, bool isref) {
  if (server_jobs.up_talent) server_jobs.up_talent(*this, tr, talent_num, type, isref);
}

void Tool::UpMasonry(Node* tr, const std::string& json, int masonry, int type, int untype) {
  if (server_jobs.up_masonry) server_jobs.up_masonry(*this, tr, json, masonry, type, untype);
}

void Tool::RegisterMasonryContinuation(int untype, Continuation fn) {
  MasonryContinuations()[untype] = std::move(fn);
}

void Tool::RegisterTalentContinuation(int type, Continuation fn) {
  TalentContinuations()[type] = std::move(fn);
}

void Tool::RunMasonryContinuation(int untype, Node* tr) {
  RunContinuation(MasonryContinuations(), untype, tr);
}

void Tool::RunTalentContinuation(int type, Node* tr) {
  RunContinuation(TalentContinuations(), type, tr);
}

void Tool::VideoAchievements(Json& save, int64_t ad_count) {
  const std::pair<int64_t, const char*> steps[] = {
      {50, "9"}, {200, "10"}, {500, "11"}, {1000, "12"}};
  for (auto [threshold, id] : steps)
    if (ad_count >= threshold) save["achieve"][id] = 1;
}

void Tool::SpendingAchievements(Json& save, int64_t masonry_count) {
  const std::pair<int64_t, const char*> steps[] = {
      {5000, "13"}, {10000, "14"}, {30000, "15"}, {50000, "16"}, {100000, "17"}};
  for (auto [threshold, id] : steps)
    if (masonry_count >= threshold) save["achieve"][id] = 1;
}

}  // namespace core
