#pragma once
// Launch and edit of placed images: the pieces of GrafView::LaunchAndEdit
// that callers and tests reach directly.

#include <cstdint>
#include <string>
#include <vector>

namespace iw {

// One entry of the component clipboard format table: a format name and the
// graphic file type it carries (the type text of a placed image).
struct ComponentClipboardFormat {
    std::string name;
    std::string fileType;
};

// The component model's clipboard format table, as the component host
// installs it. Empty until a launch component registers its formats; a
// graphic whose type no entry carries answers "no component format"
// (error 14).
std::vector<ComponentClipboardFormat> GetClipboardFormatTable();
void SetClipboardFormatTable(std::vector<ComponentClipboardFormat> table);

// The code a launch error is reported as: the component model's failure
// codes become the program's error codes; 0 reports nothing.
int32_t MapLaunchError(int64_t code);

}  // namespace iw
