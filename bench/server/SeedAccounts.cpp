// seed_accounts DB FIRST COUNT [MASONRY]: writes bench accounts FIRST..FIRST+COUNT-1 straight
// into the database (ids = indexes), each with a small cloud save and, when MASONRY > 0, that
// opening balance through a ledger row.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchAccounts.h"
#include "gameserver/Crypto.h"
#include "gameserver/Database.h"
#include "gameserver/Schema.h"

namespace {

constexpr const char* kSave =
    R"({"user":{"1":{"exp":0,"lv":1,"sk":{"1":1},"att":0,"def":0,"life":0,"neng":0,"fea":[1]}},)"
    R"("def_user":1,"mer":{"1":{"exp":0,"lv":1,"sk":{"322":1},"fea":[5]}},"vip":0,"lv":1,)"
    R"("diff":1,"money":0,"resource":{"1":1}})";

void InsertBatch(gs::DbConn& db, const char* head, int per_row, const std::vector<gs::DbValue>& v) {
  std::string sql = head;
  std::string row = "(";
  for (int k = 0; k < per_row; ++k) row += k ? ",?" : "?";
  row += ")";
  size_t rows = v.size() / static_cast<size_t>(per_row);
  for (size_t r = 0; r < rows; ++r) sql += (r ? "," : "") + row;
  db.Exec(sql, v);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: seed_accounts DB FIRST COUNT [MASONRY]\n");
    return 2;
  }
  long first = std::atol(argv[2]);
  long count = std::atol(argv[3]);
  int64_t masonry = argc > 4 ? std::atoll(argv[4]) : 0;
  auto database = gs::Database::Open(argv[1]);
  auto db = database->Connect();
  gs::MigrateSchema(*db);
  auto t0 = std::chrono::steady_clock::now();
  constexpr long kBatch = 500;
  for (long start = first; start < first + count; start += kBatch) {
    long end = std::min(first + count, start + kBatch);
    std::vector<gs::DbValue> accounts, saves, ledger;
    for (long i = start; i < end; ++i) {
      accounts.insert(accounts.end(),
                      {int64_t{i}, bench::AccountName(i),
                       gs::crypto::TokenHash(bench::AccountToken(i)), int64_t{0}, masonry});
      saves.insert(saves.end(), {int64_t{i}, std::string(kSave), int64_t{0}});
      if (masonry > 0) {
        ledger.insert(ledger.end(),
                      {int64_t{i}, int64_t{0}, std::string("admin"), std::string("seed"),
                       std::string("masonry"), masonry, masonry});
      }
    }
    gs::Transaction tx(*db, true);
    InsertBatch(*db, "INSERT INTO accounts (id, name, token_hash, created_at, masonry) VALUES ", 5,
                accounts);
    InsertBatch(*db, "INSERT INTO cloud_saves (account_id, body, updated_at) VALUES ", 3, saves);
    if (!ledger.empty()) {
      InsertBatch(*db,
                  "INSERT INTO ledger (account_id, at, endpoint, reason, currency, amount,"
                  " balance_after) VALUES ",
                  7, ledger);
    }
    tx.Commit();
  }
  if (db->dialect() == gs::Dialect::kPostgres) {
    db->Exec(
        "SELECT setval(pg_get_serial_sequence('accounts', 'id'), (SELECT max(id) FROM accounts))");
    db->ExecScript("ANALYZE");
  }
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("seeded %ld accounts in %.1f s\n", count, s);
  return 0;
}
