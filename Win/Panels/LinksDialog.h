#pragma once
// The links dialog (template 30500): every placed graphic of the current
// document with its file, kind, size and page, and the operations that
// relink, embed, write out, inspect and locate them. The operations put
// replacement elements into the link list's working copy (LinkList.h); OK
// commits them to the document as one undoable command, Cancel drops them
// and scrolls the view back to where it was. The information dialog
// (template 30600) shows one link.
//
// Errors of an operation are reported through the application's error
// report and the dialog stays open.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base.h"

namespace plat {
struct Event;
}

namespace iw {

struct LinkItem;

inline constexpr int32_t kLinksDialog = 30500;
inline constexpr int32_t kLinkInfoDialog = 30600;

// Runs the dialog over the application's frame window; 1 after OK, 0 after
// Cancel (or without a template).
intptr_t RunLinksDialog(plat::WindowId owner);
// The procedures (for the modal runs and for tests that drive the dialog).
intptr_t LinksDialogProc(plat::Event& e);
intptr_t LinkInfoDialogProc(plat::Event& e);

// The name column's text: a path wider than the column loses the run
// between its first and last single separator (replaced by "...") when
// they are more than two characters apart, then, while still too wide and
// at least 6 characters long, its last characters one at a time.
std::string ShortenLinkPath(std::string_view path, int32_t columnWidth,
                            const std::function<int32_t(std::string_view)>& measure);
// Measures the width of a text in pixels.
using TextMeasure = std::function<int32_t(std::string_view)>;
// The path as a description item shows it: a line break after the separator
// before each part that would run past lineWidth, so that a long path wraps
// at its separators and one that fits shows as it is. A part wider than a
// line stays whole.
std::string WrappablePath(std::string_view path, int32_t lineWidth, const TextMeasure& measure);
// The dialog's description of one item; the path of a present item wrapped
// to lineWidth.
std::string LinkDescription(const LinkItem& item, int32_t lineWidth, const TextMeasure& measure);
// The change-link dialog's filter: the placeable data types (mode 8 of
// BuildFileTypeFilter) as display text and pattern list pairs, each
// NUL-ended, the pattern lists in small letters.
std::string ChangeLinkFileFilter();
// The page column's text: the number, or "-" for none.
std::string LinkPageText(int32_t page);

}  // namespace iw
