#include "Core/Paint/ImagePSWriter.h"

#include <string>

#include "Core/Paint/PSEmitter.h"

namespace iw {

void ImagePSWriter(const ImagePSRequest& request) {
    if (!request.emitter)
        return;
    const FixedRect& r = request.visible;
    request.emitter->Write("%placed image " + PSFixed(r.x0) + " " + PSFixed(r.y0) + " " + PSFixed(r.x1) + " " +
                           PSFixed(r.y1) + "\r\n");
}

}  // namespace iw
