#include "core/ListView.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/Registrations.h"
#include "platform/Widgets.h"

namespace core {

const platform::Fields& ListView::Declared() {
  static const platform::Fields fields = platform::Fields()
                                             .Add("tile", &ListView::tile, "")
                                             .Add("page_size", &ListView::page_size, 0)
                                             .Add("columns", &ListView::columns, 1)
                                             .Add("row_h", &ListView::row_h, 0)
                                             .Add("page_label", &ListView::page_label, "");
  return fields;
}

void ListView::Bind(int count, Fill fill, int page) {
  count_ = std::max(0, count);
  fill_ = std::move(fill);
  selected_ = -1;
  ShowPage(page);
}

void ListView::Bind(Json records, RecordFill fill, int page) {
  if (!records.is_array()) records = Json::array();
  const int count = static_cast<int>(records.size());
  Bind(
      count,
      [records = std::move(records), fill = std::move(fill)](platform::Node& t, int i) {
        fill(t, records[i], i);
      },
      page);
}

// Never below 1, since Pages() and Page() divide by it even when the list is empty.
int ListView::Shown() const {
  return page_size > 0 ? page_size : std::max(count_, 1);
}

// Rounds up: 10 records at 4 a page give (10 + 3) / 4 = 3 pages.
int ListView::Pages() const {
  return std::max(1, (count_ + Shown() - 1) / Shown());
}

int ListView::Page() const {
  return std::min(first_ / Shown() + 1, Pages());
}

// The window may start at any row, but never shows fewer tiles than it could.
int ListView::LastFirst() const {
  const int step = std::max(1, columns);
  const int rows = (count_ + step - 1) / step;
  // With 10 records, 4 columns and 8 tiles shown there are 3 rows, so the last start is 12 - 8 =
  // 4; the final row stays whole and may be part empty.
  return std::max(0, rows * step - Shown());
}

void ListView::ShowPage(int page) {
  first_ = (std::clamp(page, 1, Pages()) - 1) * Shown();
  Redraw();
}

void ListView::Redraw() {
  if (node()->Dying()) return;
  for (const platform::NodeHandle& shown : tiles_)
    if (platform::Node* old = shown.Get()) old->Destroy();
  tiles_.clear();
  const int end = std::min(count_, first_ + Shown());
  for (int i = first_; i < end; ++i) {
    platform::Node* made = engine().Instantiate(tile, node());
    if (!made) break;
    made->SetName(std::to_string(i));
    tiles_.push_back(made->Handle());
    if (fill_) fill_(*made, i);
  }
  MarkShown();
  if (!page_label.empty())
    if (platform::Node* at = engine().Scene()->Find(page_label))
      if (auto* label = at->GetInChildren<platform::Label>())
        label->SetText(std::to_string(Page()) + "/" + std::to_string(Pages()));
  if (on_page) on_page(Page());
}

void ListView::Select(int index) {
  const int was = selected_;
  selected_ = index >= 0 && index < count_ ? index : -1;
  if (selected_ >= 0) return MarkShown();
  // Unmarked tiles look as made: with the choice gone, they are made again.
  if (was >= 0) Redraw();
}

void ListView::MarkShown() {
  if (selected_ < 0 || !mark) return;
  for (size_t k = 0; k < tiles_.size(); ++k)
    if (platform::Node* shown = tiles_[k].Get(); shown && !shown->Dying())
      mark(*shown, first_ + static_cast<int>(k) == selected_);
}

int ListView::IndexOf(const platform::Node& tile_node) const {
  for (size_t k = 0; k < tiles_.size(); ++k)
    if (tiles_[k].Get() == &tile_node) return first_ + static_cast<int>(k);
  return -1;
}

bool ListView::OnDrag(float dx, float dy, bool ended) {
  if (!node()->ShownInTree()) return false;
  if (row_h > 0) {
    if (LastFirst() == 0) return false;
    if (drag_first_ < 0) drag_first_ = first_;
    const int step = std::max(1, columns);
    const int rows = static_cast<int>(-dy / row_h);
    const int first = std::clamp(drag_first_ + rows * step, 0, LastFirst());
    if (first != first_) {
      first_ = first;
      Redraw();
    }
    if (ended) drag_first_ = -1;
    return true;
  }
  // The tiles follow the finger a little, then the page turns or springs back.
  if (Pages() == 1) return false;
  if (drag_first_ < 0) {
    drag_first_ = first_;
    drag_x_ = node()->rect().x;
  }
  const float reach = node()->rect().w / 3;
  node()->SetPosition(drag_x_ + std::clamp(dx, -reach, reach), node()->rect().y);
  if (!ended) return true;
  node()->SetPosition(drag_x_, node()->rect().y);
  drag_first_ = -1;
  if (dx <= -kSwipe) ShowPage(Page() + 1);
  if (dx >= kSwipe) ShowPage(Page() - 1);
  return true;
}

namespace {
[[maybe_unused]] const bool registered = platform::RegisterPanel<ListView>("ListView");
}  // namespace

}  // namespace core
