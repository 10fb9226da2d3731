// The list box control, shared with the combo box whose drop-down list is
// one ("ComboLBox"). Internal to iwplat.
#pragma once

#include "controls.h"

#include <string>
#include <vector>

namespace plat::ctl {

struct ListItem {
  std::string text;
  uintptr_t data = 0;
  bool selected = false;
  int32_t height = 0;  // LBS_OWNERDRAWVARIABLE
};

class ListBoxControl : public Control {
 public:
  using Control::Control;
  intptr_t handle(Event& e) override;

  // For a combo box's list: the combo box it serves.
  WindowId combo = 0;

  int32_t count() const { return int32_t(items_.size()); }
  int32_t current() const { return multiple() ? caret_ : cur_; }
  const ListItem* item(int32_t i) const { return i >= 0 && i < count() ? &items_[size_t(i)] : nullptr; }
  int32_t itemHeight(int32_t i = 0) const;
  void setItemHeight(int32_t h);
  // Selects one entry (single selection), without notifying; redraws.
  void select(int32_t index);
  int32_t itemAt(Point client) const;  // -1 outside the entries
  bool hasStrings() const;
  bool ownerDraw() const;
  void ensureVisible(int32_t index);

 private:
  uint32_t listStyle() const;
  bool multiple() const { return (listStyle() & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
  int32_t visibleCount() const;
  Rect itemRect(int32_t index) const;
  void redraw();
  void updateScroll();
  void notify(uint32_t code);
  void userSelect(int32_t index, bool notifyChange);
  void measure(int32_t index);
  int32_t insert(int32_t index, std::string text, uintptr_t data);
  int32_t findString(int32_t start, std::string_view text, bool exact) const;
  void paint();
  void mouseDown(Event& e);
  void mouseMove(Event& e);
  void keyDown(Event& e);
  void scroll(Event& e);
  intptr_t message(Event& e);
  void setTop(int32_t top);
  WindowId drawOwner() const;

  std::vector<ListItem> items_;
  int32_t top_ = 0;
  int32_t cur_ = -1;     // single selection
  int32_t caret_ = -1;   // focus item
  int32_t anchor_ = -1;  // extended selection
  int32_t height_ = 0;   // fixed item height; 0 until known
  bool focus_ = false;
  bool tracking_ = false;
  bool vscroll_ = false;  // made with WS_VSCROLL: the bar shows when there is something to scroll
};

// The combo box side of its list (combobox.cpp).
void comboListChose(WindowId combo, bool ok);
void comboListHighlighted(WindowId combo, int32_t index);

}  // namespace plat::ctl
