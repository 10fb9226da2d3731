#pragma once
// Delivery of a listener message: translates a selector code into the call
// of the matching hook of the listener.

#include <cstdint>

namespace iw {

class Object;

// Selector codes and the hooks they reach.
namespace selector {
inline constexpr int32_t kNotify = 1;       // Notify (key, value)
inline constexpr int32_t kManagers = 8;     // OnSelector8 (key, value)
inline constexpr int32_t kToolManager = 13; // OnSelector13 (key, value)
inline constexpr int32_t kWindowAides = 17; // OnSelector17 ()
inline constexpr int32_t kTracking = 20;    // OnSelector20 (key, value)
inline constexpr int32_t kRulers = 21;      // OnSelector21 (key, value)
}  // namespace selector

// Calls the listener's hook for the selector; any other selector (and a
// null listener) does nothing.
void DeliverBoardMessage(int32_t selector, Object* listener, Object* key, Object* value);

}  // namespace iw
