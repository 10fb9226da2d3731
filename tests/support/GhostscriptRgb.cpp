/*
 * Sends the program through gs and convert to get bare RGB bytes; these carry no header, so their
 * number is the only check on the size.
 */
#include "support/GhostscriptRgb.h"

#include <sstream>

#include "support/ExternalTool.h"

namespace iw::test {

RgbImage RenderPostScriptRGB(const std::string& program, int width, int height) {
    RgbImage image;
    if (!ToolAvailable("gs") || !ToolAvailable("convert"))
        return image;
    std::ostringstream command;
    command << "gs -q -dSAFER -dBATCH -dNOPAUSE -dUseFastColor=true -sDEVICE=png16m -r72 -g" << width << "x"
            << height << " -sOutputFile=- - | convert png:- -depth 8 rgb:-";
    const auto output = RunTool(command.str(), program);
    // Three bytes a pixel: 100 x 100 must give exactly 30000 bytes.
    if (!output || output->size() != 3 * static_cast<size_t>(width) * height)
        return image;
    image.width = width;
    image.height = height;
    image.pixels.assign(output->begin(), output->end());
    return image;
}

}  // namespace iw::test
