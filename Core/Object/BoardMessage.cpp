/*
 * Turns numeric selector codes into method calls on an Object, with one routine for each shape of
 * arguments. The routines share no state and do nothing for a null receiver. Where a selector code
 * is taken, an unlisted one is ignored, and routines with a result then answer 0.
 */
#include "Core/Object/BoardMessage.h"

#include "Core/Object/Object.h"

namespace iw {

namespace {

// Carries an object pointer in the integer result, so a null object reads the same as an unhandled
// code.
MessageWord AsWord(Object* object) {
    return reinterpret_cast<MessageWord>(object);
}

}  // namespace

void DeliverBoardMessage(int32_t selectorCode, Object* listener, Object* key, Object* value) {
    if (!listener)
        return;
    switch (selectorCode) {
        case selector::kNotify: listener->Notify(key, value); break;
        case selector::kManagers: listener->OnSelector8(key, value); break;
        case selector::kToolManager: listener->OnSelector13(key, value); break;
        // This handler takes no arguments, so key and value are dropped.
        case selector::kWindowAides: listener->OnSelector17(); break;
        case selector::kTracking: listener->OnSelector20(key, value); break;
        case selector::kRulers: listener->OnSelector21(key, value); break;
        default: break;
    }
}

MessageWord DeliverObjectMessage(int32_t selectorCode, Object* receiver, Object* object) {
    if (!receiver)
        return 0;
    switch (selectorCode) {
        case 2: receiver->OnSelector2(object); return 0;
        case 3: receiver->OnSelector3(object); return 0;
        case 14: return AsWord(receiver->OnSelector14(object));
        case 15: return receiver->OnSelector15(object);
        // Codes 18 and 19 take a second word, which this route lacks, so 0 is passed;
        // DeliverPairMessage supplies a real one.
        case 18: receiver->OnSelector18(object, 0); return 0;
        case 19: receiver->OnSelector19(object, 0); return 0;
        default: return 0;
    }
}

// No selector code here: the route has a single target, and kind is passed through unchecked.
void DeliverDependencyMessage(Object* receiver, Object* replaced, Object* replacement, int32_t bits, void* data,
                              int16_t kind) {
    if (receiver)
        receiver->UpdateDependent(replaced, replacement, bits, data, kind);
}

MessageWord DeliverCallbackMessage(int32_t selectorCode, Object* receiver, Object* object, void* callback) {
    if (!receiver)
        return 0;
    switch (selectorCode) {
        case 5: return AsWord(receiver->SelectorHookC(object, callback));
        case 6: return AsWord(receiver->SelectorHookD(object, callback));
        case 7: return AsWord(receiver->SelectorHookE(object, callback));
        case 9: return AsWord(receiver->SelectorHookF(object, callback));
        case 10: return AsWord(receiver->SelectorHookG(object, callback));
        // Codes 12 and 22 already answer a word, so they skip the AsWord conversion.
        case 12: return receiver->SelectorHookH(object, callback);
        // Makes the same call as code 14 in DeliverObjectMessage; callback is not used.
        case 14: return AsWord(receiver->OnSelector14(object));
        case 22: return receiver->SelectorHookI(object, callback);
        default: return 0;
    }
}

void DeliverPairMessage(int32_t selectorCode, Object* receiver, Object* first, MessageWord second) {
    if (!receiver)
        return;
    if (selectorCode == 18)
        receiver->OnSelector18(first, second);
    else if (selectorCode == 19)
        receiver->OnSelector19(first, second);
}

}  // namespace iw
