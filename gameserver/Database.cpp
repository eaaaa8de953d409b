#include "gameserver/Database.h"

#include "gameserver/Form.h"

namespace gs {

int64_t DbCell::Int() const {
  if (null) return 0;
  auto v = ParseInt(text);
  if (!v) throw DbError("not an integer: " + text);
  return *v;
}

bool MayRetry(const DbLost& lost, bool committed_before, bool numbered) {
  if (committed_before) return false;
  return !lost.in_doubt || numbered;
}

void DbConn::Write(const std::function<bool(DbConn&)>& work, bool durable) {
  if (durable) RequireDurableCommit();
  Transaction tx(*this, true);
  if (work(*this)) tx.Commit();
}

void Database::WriteLater(std::function<bool(DbConn&)>, std::function<void(std::exception_ptr)>) {
  throw DbError("this database does not group writes");
}

std::unique_ptr<Database> Database::Open(const std::string& target) {
  if (target.starts_with("postgresql://") || target.starts_with("postgres://"))
    return OpenPostgres(target);
  if (target.starts_with("sqlite:")) return OpenSqlite(target.substr(7));
  return OpenSqlite(target);
}

ConnPool::Lease ConnPool::Acquire() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      auto conn = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(conn));
    }
  }
  return Lease(*this, db_.Connect());
}

void ConnPool::DropIdle() {
  std::vector<std::unique_ptr<DbConn>> dropped;
  std::lock_guard lock(mutex_);
  dropped.swap(idle_);
}

void ConnPool::Release(std::unique_ptr<DbConn> conn) {
  if (!conn->healthy()) return;
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(conn));
}

}  // namespace gs
