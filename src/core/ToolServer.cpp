// Tool's side of its server jobs: the entry points panels call and the achievements the jobs
// grant. The jobs themselves are installed by the app.
#include "core/Tool.h"

namespace core {

// Static, so one set of jobs serves every Tool object. A job that is not installed is tolerated:
// the void entry points do nothing and the ones returning a Pending fail it.
Tool::ServerJobs Tool::server_jobs;

void Tool::DownUser(int type) {
  if (server_jobs.down_user) server_jobs.down_user(*this, type);
}

void Tool::DelCache(int type) {
  if (server_jobs.del_cache) server_jobs.del_cache(*this, type);
}

void Tool::Adsave() {
  if (server_jobs.adsave) server_jobs.adsave(*this);
}

namespace {

platform::Pending<bool> Refused() {
  platform::Pending<bool> none;
  none.Fail();
  return none;
}

}  // namespace

platform::Pending<bool> Tool::UpTalent(int talent_num, int type, bool isref,
                                       const std::string& receipt) {
  if (!server_jobs.up_talent) return Refused();
  return server_jobs.up_talent(*this, talent_num, type, isref, receipt);
}

platform::Pending<bool> Tool::UpMasonry(const std::string& json, int masonry, int type,
                                        const std::string& receipt) {
  if (!server_jobs.up_masonry) return Refused();
  return server_jobs.up_masonry(*this, json, masonry, type, receipt);
}

void Tool::VideoAchievements(Json& save, int64_t ad_count) {
  const std::pair<int64_t, const char*> steps[] = {
      {50, "9"}, {200, "10"}, {500, "11"}, {1000, "12"}};
  // Steps add up: an ad_count of 600 sets "9", "10" and "11". Only the passed save is changed;
  // storing it is left to the caller.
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
