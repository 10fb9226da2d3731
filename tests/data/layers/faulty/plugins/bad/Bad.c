#include "Core/Mutant/sdk/Sdk.h"
#include "Low/Low.h"
