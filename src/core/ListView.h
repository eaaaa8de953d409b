#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Fields.h"
#include "platform/Node.h"

namespace core {

using platform::Json;

// A list that binds records to a template. The node shows the tiles of one window of records
// (a page of `page_size`; all of them when 0), made from `tile` and named by their record's
// index (a fill may rename a tile after its record's own id); every redraw removes the tiles it
// made before. A Grid on the same node places them. Pages stay within 1..Pages(): no records
// still make one empty page "1/1". A drag scrolls when there is more than one page: with `row_h`
// 0 a sideways swipe turns the page; with `row_h` > 0 every `row_h` pixels of vertical drag move
// the window by a row of `columns` tiles.
//
// One record may be chosen. The choice is of a record, not of a tile: it stays through page
// turns (the tiles of other pages show unchosen) and goes with the records at the next Bind.
// While a record is chosen, `mark` is told of every shown tile whether it is the chosen one.
//
//   list->Bind(std::move(items), [](Node& tile, const Json& item, int) { Show(tile, item); });
//   list->ShowPage(list->Page() + 1);
class ListView : public platform::Component {
 public:
  static const platform::Fields& Declared();
  using Fill = std::function<void(platform::Node& tile, int index)>;
  using RecordFill = std::function<void(platform::Node& tile, const Json& record, int index)>;
  using Mark = std::function<void(platform::Node& tile, bool chosen)>;

  // `count` records; `fill` makes a new tile show record `index` and is kept for later redraws,
  // so it must own what it reads. Shows `page` (clamped) and drops the choice.
  void Bind(int count, Fill fill, int page = 1);
  void Bind(Json records, RecordFill fill, int page = 1);
  // Redraws at `page`, clamped to 1..Pages().
  void ShowPage(int page);
  void Refresh() { Redraw(); }
  int Page() const;
  int Pages() const;
  int Count() const { return count_; }
  // Told the page after every redraw (the screen may keep it, e.g. Home.page).
  std::function<void(int page)> on_page;

  // Chooses record `index`; one out of 0..Count()-1 clears the choice.
  void Select(int index);
  void ClearSelection() { Select(-1); }
  int Selected() const { return selected_; }
  Mark mark;
  // The record a shown tile of this list stands for, or -1.
  int IndexOf(const platform::Node& tile) const;

  bool OnDrag(float dx, float dy, bool ended) override;

  std::string tile;        // template of one tile
  int page_size = 0;       // tiles shown at once; 0 = every record
  int columns = 1;         // tiles per row, the step of a scroll
  float row_h = 0;         // pixels of drag per row; 0 = swipes turn pages
  std::string page_label;  // node (from the scene root) whose label shows "page/pages"

  // A swipe shorter than this springs back.
  static constexpr float kSwipe = 80;

 private:
  void Redraw();
  void MarkShown();
  int Shown() const;
  int LastFirst() const;
  int count_ = 0;
  int first_ = 0;  // index of the first record shown
  int selected_ = -1;
  Fill fill_;
  std::vector<platform::NodeHandle> tiles_;  // the tiles shown, from record first_ on
  int drag_first_ = -1;                      // the window when the drag began; -1 between drags
  float drag_x_ = 0;
};

}  // namespace core
