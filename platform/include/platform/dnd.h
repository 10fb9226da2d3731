// Drag and drop: drag sources, drop targets and dropped files, with the
// clipboard's format numbers (clipboard.h) and OLE's drop effects
// (DROPEFFECT_COPY 1, MOVE 2, LINK 4).
//
// Targets are called synchronously while a drag passes over their window,
// with the point in the window's client area and the key state (MK_ bits,
// MK_ALT 0x20 for Alt); what they answer is the drop effect shown and given
// to the source. A window that accepts files and has no target gets a
// posted DropFiles for a drop of local files (text/uri-list), the files in
// the order dropped; other URLs are ignored.
#pragma once

#include "platform/base.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat {

class Bitmap;

// The data of a drag as a target sees it: the formats offered and their
// data, rendered by the source only when asked for.
class DragData {
 public:
  virtual ~DragData() = default;
  virtual std::vector<uint32_t> formats() const = 0;
  virtual bool has(uint32_t format) const = 0;
  // False when the format is absent or its rendering failed.
  virtual bool get(uint32_t format, std::vector<uint8_t>& data) const = 0;
};

struct DropTarget {
  // Entering, moving over and dropping answer the effect (0 none).
  std::function<uint32_t(const DragData&, Point client, uint32_t keyState, uint32_t allowed)> enter;
  std::function<uint32_t(Point client, uint32_t keyState, uint32_t allowed)> over;
  std::function<void()> leave;
  std::function<uint32_t(const DragData&, Point client, uint32_t keyState, uint32_t allowed)> drop;
};

// RegisterDragDrop and RevokeDragDrop. False for a dead window.
bool registerDropTarget(WindowId w, DropTarget target);
bool revokeDropTarget(WindowId w);

struct DragSpec {
  std::vector<uint32_t> formats;  // offered, in order
  // Renders one format when a target asks for it; false when it cannot.
  std::function<bool(uint32_t format, std::vector<uint8_t>& data)> render;
  uint32_t allowed = 1;  // DROPEFFECT_ bits
  // The source's feedback: DRAG_MOVED (0x1000000) when the pointer moved
  // over a target of this program, and the target's effect as it changes.
  std::function<void(uint32_t effectOrMoved)> feedback;
  Bitmap* image = nullptr;  // shown under the pointer (optional)
  Point hotspot;
  // The pointer's shapes while the place under it refuses the drop, would
  // copy it or would move it (0: the desktop's own).
  CursorId refusedCursor = 0;
  CursorId copyCursor = 0;
  CursorId moveCursor = 0;
};
// DoDragDrop: runs the drag (modal; plat's queue keeps running) and answers
// the effect of the drop, 0 when no target took it, or DRAG_CANCELLED
// (0x2000000) when the drag was cancelled over a target that would have
// taken it, or when Esc ended it. While the drag runs the pointer is
// watched, so the source's feedback gets DRAG_MOVED for every move, over
// any window or none (the source can keep an outline under the pointer).
// An exception from a render or target callback is thrown again from here.
uint32_t doDragDrop(WindowId source, const DragSpec& spec);

// DragAcceptFiles.
bool acceptFiles(WindowId w, bool accept);
// DragQueryFile and DragQueryPoint of the drop in a DropFiles event (its
// wparam): the local paths (POSIX paths in UTF-8, as every path of plat),
// and the point in the client area. dragFinish forgets the drop.
std::vector<std::string> droppedFiles(uintptr_t drop);
Point dropPoint(uintptr_t drop);
void dragFinish(uintptr_t drop);

}  // namespace plat
