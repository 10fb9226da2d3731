#pragma once
// Installs the styled text's operations where the editing commands reach
// texts through hooks (the text edit operations of the typing and
// replacement commands). Texts that are not styled texts keep the
// operations that were installed before.

#include <cstdint>

#include "Core/Object/Tag.h"

namespace iw {

class Object;

// Idempotent; every new styled text makes sure they are installed.
void InstallTextServices();

// The styled text's range-tag operation (what the older path texts'
// conversion calls, SetTextRangeTag in text/TFOnPath.h): the paragraph
// tag id := value on every paragraph from first up to last (exclusive,
// limited to the text), the selection cleared.
void SetTextRangeParagraphTag(Object* text, TagId id, int32_t value, int32_t first, int32_t last);

}  // namespace iw
