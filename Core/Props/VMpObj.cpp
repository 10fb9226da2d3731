#include "Core/Props/VMpObj.h"

namespace iw {

IW_REGISTER_CLASS(VMpObj);

VMpObj* NewVMpObj() {
    return NewObject<VMpObj>();
}

}  // namespace iw
