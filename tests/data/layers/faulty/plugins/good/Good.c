#include "Core/Mutant/sdk/Sdk.h"
#include "Own.h"
#include <stdio.h>
