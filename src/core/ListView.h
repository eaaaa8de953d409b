#pragma once
#include <functional>
#include <string>

#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/Node.h"

namespace core {

using platform::Json;

// A list that binds records to a template. The node shows the tiles of one window of records
// (a page of `page_size`; all of them when 0), made with Tool.LoadByName and removed with
// Tool::deleteDelGame at every redraw; a Grid on the same node places them. Pages stay within
// 1..Pages(): no records still make one empty page "1/1". A drag scrolls: with `row_h` 0 a
// sideways swipe turns the page; with `row_h` > 0 every `row_h` pixels of vertical drag move
// the window by a row of `columns` tiles.
//
//   list->Bind(items.size(), [&](Node& tile, int i) { Show(tile, items[i]); });
//   list->ShowPage(list->Page() + 1);
class ListView : public platform::Component {
 public:
  static const platform::Fields& Declared();
  using Fill = std::function<void(platform::Node& tile, int index)>;
  using RecordFill = std::function<void(platform::Node& tile, const Json& record, int index)>;

  // `count` records; `fill` makes a new tile show record `index`. Shows the first page.
  void Bind(int count, Fill fill);
  void Bind(Json records, RecordFill fill);
  // Redraws at `page`, clamped to 1..Pages().
  void ShowPage(int page);
  void Refresh() { Redraw(); }
  int Page() const;
  int Pages() const;
  int Count() const { return count_; }
  // Told the page after every redraw (the screen may keep it, e.g. Home.page).
  std::function<void(int page)> on_page;

  bool OnDrag(float dx, float dy, bool ended) override;

  std::string tile;        // template of one tile, as Tool.LoadByName takes it
  int page_size = 0;       // tiles shown at once; 0 = every record
  int columns = 1;         // tiles per row, the step of a scroll
  float row_h = 0;         // pixels of drag per row; 0 = swipes turn pages
  std::string page_label;  // node (from the scene root) whose label shows "page/pages"

  // A swipe shorter than this springs back.
  static constexpr float kSwipe = 80;

 private:
  void Redraw();
  int Shown() const;
  int LastFirst() const;
  int count_ = 0;
  int first_ = 0;  // index of the first record shown
  Fill fill_;
  int drag_first_ = -1;  // the window when the drag began; -1 between drags
  float drag_x_ = 0;
};

}  // namespace core
