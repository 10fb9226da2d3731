/*
 * Sends the program through gs as a raw PGM and takes the header and pixels apart from the
 * captured output. A failed run, a size other than the one asked for or too few pixel bytes all
 * give an empty image.
 */
#include "support/Ghostscript.h"

#include <sstream>

#include "support/ExternalTool.h"

namespace iw::test {

GreyImage RenderPostScript(const std::string& program, int width, int height) {
    GreyImage image;
    std::ostringstream command;
    command << "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r72 -g" << width << "x" << height
            << " -sOutputFile=- -";
    const auto output = RunTool(command.str(), program);
    if (!output)
        return image;
    std::istringstream pgm(*output);
    std::string magic;
    int w = 0, h = 0, max = 0;
    pgm >> magic;
    // Takes the line end after the magic, so that peek sees the '#' of a comment.
    pgm.get();
    // Ghostscript writes a comment line after the magic.
    std::string line;
    while (pgm.peek() == '#')
        std::getline(pgm, line);
    pgm >> w >> h >> max;
    // One whitespace byte ends the header; skipping more could swallow pixels whose values look
    // like whitespace.
    pgm.get();
    if (magic != "P5" || w != width || h != height)
        return image;
    image.width = w;
    image.height = h;
    image.pixels.resize(static_cast<size_t>(w) * h);
    pgm.read(reinterpret_cast<char*>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size()));
    if (pgm.gcount() != static_cast<std::streamsize>(image.pixels.size()))
        image = GreyImage{};
    return image;
}

}  // namespace iw::test
