#pragma once
// Delivery of listener messages: each function translates the selector
// code of one family of messages into the call of the matching hook of the
// receiver (Object.h) and answers what the hook answers. A code outside a
// family's table, or a null receiver, calls nothing.

#include <cstdint>

namespace iw {

class Object;

// A pointer-sized argument or answer word (as Object.h's Word).
using MessageWord = intptr_t;

// Selector codes and the hooks they reach.
namespace selector {
inline constexpr int32_t kNotify = 1;       // Notify (key, value)
inline constexpr int32_t kManagers = 8;     // OnSelector8 (key, value)
inline constexpr int32_t kToolManager = 13; // OnSelector13 (key, value)
inline constexpr int32_t kWindowAides = 17; // OnSelector17 ()
inline constexpr int32_t kTracking = 20;    // OnSelector20 (key, value)
inline constexpr int32_t kRulers = 21;      // OnSelector21 (key, value)
}  // namespace selector

// Board subscriptions and listener pools: 1 Notify, 8 OnSelector8, 13
// OnSelector13, 17 OnSelector17 (no arguments), 20 OnSelector20, 21
// OnSelector21, each with (key, value).
void DeliverBoardMessage(int32_t selector, Object* listener, Object* key, Object* value);

// The application's object broadcasts: 2 OnSelector2, 3 OnSelector3 (answer
// 0), 14 OnSelector14 and 15 OnSelector15 (the hook's answer), 18
// OnSelector18 and 19 OnSelector19 with a second argument of 0 (answer 0).
// Any other code: 0.
MessageWord DeliverObjectMessage(int32_t selector, Object* receiver, Object* object);

// A dependency table telling a dependant that an element was replaced:
// UpdateDependent with the five arguments.
void DeliverDependencyMessage(Object* receiver, Object* replaced, Object* replacement, int32_t bits, void* data,
                              int16_t kind);

// Text attribute broadcasts and the rich-text window: 5, 6, 7, 9 and 10
// the hooks SelectorHookC to SelectorHookG, 12 SelectorHookH, 22
// SelectorHookI, each with (object, callback); 14 OnSelector14 with the
// object only. The hook's answer (an object as its address); 0 for any
// other code.
MessageWord DeliverCallbackMessage(int32_t selector, Object* receiver, Object* object, void* callback);

// 18 OnSelector18 and 19 OnSelector19 with the caller's two words; those
// hooks answer nothing, so neither does the delivery. Any other code calls
// nothing.
void DeliverPairMessage(int32_t selector, Object* receiver, Object* first, MessageWord second);

}  // namespace iw
