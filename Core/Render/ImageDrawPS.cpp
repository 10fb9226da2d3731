/*
 * Keeps one process-wide PostScript output procedure, null until set; a later set replaces the
 * earlier one.
 */
#include "Core/Render/ImageDrawPS.h"

namespace iw {
namespace {
ImgDrawPostScriptOutput gPostScriptOutput = nullptr;
}  // namespace

void SetImgDrawPostScriptOutput(ImgDrawPostScriptOutput output) { gPostScriptOutput = output; }

ImgDrawPostScriptOutput GetImgDrawPostScriptOutput() { return gPostScriptOutput; }

}  // namespace iw
