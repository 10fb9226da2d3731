/*
 * High() passes on what Low() returns, so High depends on Low.
 */
#include "Low/Low.h"
#include "High.h"
#include <vector>
int High() { return Low(); }
