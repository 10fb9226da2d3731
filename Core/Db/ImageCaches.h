#pragma once
// The preview caches of placed raster images: TIFFCache (TIFF, BMP and any
// type without a cache of its own), LRGCache and PNGCache. Their
// shared parts are in ImageCachesCommon.h.

#include "Core/Db/ImageCachesCommon.h"
#include "Core/Db/LRGCache.h"
#include "Core/Db/PNGCache.h"
#include "Core/Db/TIFFCache.h"
