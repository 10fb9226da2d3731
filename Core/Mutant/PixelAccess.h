#pragma once
// Pixel access to placed images for plug-ins: the accessor object a plug-in
// gets from IWIGetPixelAccess (and a pixel filter from the host), and the
// host's run of a pixel-filter item over the selected images.
//
// The accessor reads the image's samples once, at the first read or write,
// into a working copy in the accessor's own form (1-bit images packed,
// other depths one byte a sample); reads come from the working copy, so a
// read after a write sees the written samples. PixelAccessEnd commits a
// written copy: the image element is copied, the copy takes the working
// copy as its embedded TIFF data and replaces the image inside the open
// command (one undo step); an accessor that opened the command itself ends
// it, or aborts it on failure.

#include <cstdint>
#include <string>

#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Mutant/sdk/PexPixelAccess.h"

namespace iw {

// The accessor on the image the handle names, or null (not a placed bitmap
// image, or an image that cannot be read). The caller owns one reference.
::IPexPixelAccess* NewPixelAccess(::IPexIwCallback* callback, ::ElemHandle image);
// Accessors alive (tests of the release paths).
int32_t PixelAccessLiveCount();

// Fills IWIGetPixelAccess.
void FillPixelAccessSlots(IPexIwCallbackVtbl& table);

// Runs a created pixel filter over the selection in a command named like
// the item. Settings are asked on the first image unless repeat is set.
// Answers 0, or the failure after the command was aborted; the user is told
// of running out of memory (error 44) and of skipped images (error 55).
PexResult RunPixelFilter(::IPexIwCallback* callback, ::IPexPixelFilter* filter, const std::string& name,
                         int32_t repeat);

}  // namespace iw
