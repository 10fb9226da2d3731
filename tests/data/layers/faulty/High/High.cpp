#include "High.h"
#include <QString>
