#pragma once
// Class ids of the master-page and symbol classes that exist so far in
// their least forms (the master-page document, the symbol command and the
// master-page symbol class the page commands look for).

#include <cstdint>

namespace iw::classid {

inline constexpr int32_t kMasterPageDocMan = 217;
inline constexpr int32_t kMasterPageSymbolClass = 221;
inline constexpr int32_t kSymbolCmd = 502;

}  // namespace iw::classid
