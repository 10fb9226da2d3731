#include "Core/Db/Writer.h"

namespace iw {

IW_REGISTER_CLASS(Writer);

}  // namespace iw
