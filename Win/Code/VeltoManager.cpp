#include "Win/Code/VeltoManager.h"

namespace iw {

IW_REGISTER_CLASS(VeltoManager);

}  // namespace iw
