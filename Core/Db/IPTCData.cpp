#include "Core/Db/IPTCData.h"

namespace iw {

IW_REGISTER_CLASS(IPTCData);

IPTCData* NewIPTCData() {
    return NewObject<IPTCData>();
}

}  // namespace iw
