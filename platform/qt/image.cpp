// Images of resource modules: PNG files read with QImage into 32-bit
// top-down bitmaps.
#include "platform/gfx.h"
#include "platform/resources.h"

#include <QImage>
#include <QString>

#include <cstring>

namespace plat {

namespace {

Bitmap loadImage(const std::filesystem::path& file) {
  QImage image(QString::fromStdString(file.string()));
  if (image.isNull()) return {};
  image = image.convertToFormat(QImage::Format_ARGB32);
  Bitmap b = Bitmap::create(image.width(), image.height(), 32, true);
  // Checked before the copy, which would otherwise write into rows that do not exist.
  if (b.empty()) return b;
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(b.row(y), image.constScanLine(y), size_t(image.width()) * 4);
  return b;
}

}  // namespace

Bitmap Module::bitmap(const ResId& id) const {
  auto file = bitmapFile(id);
  return file ? loadImage(*file) : Bitmap();
}

// Picks the file whose width is nearest to px and does not scale it. On a tie the earlier file
// stays: for 24, widths 16 and 32 are both 8 off, so the first listed wins. Unreadable files are
// passed over.
Bitmap Module::icon(const ResId& id, int px) const {
  Bitmap best;
  for (const auto& file : iconFiles(id)) {
    Bitmap b = loadImage(file);
    if (b.empty()) continue;
    if (best.empty() || std::abs(b.width() - px) < std::abs(best.width() - px)) best = b;
  }
  return best;
}

Bitmap Module::cursor(const ResId& id, Point* hotspot) const {
  // cursorFile is handed the hotspot pointer; only the picture is loaded here.
  auto file = cursorFile(id, hotspot);
  return file ? loadImage(*file) : Bitmap();
}

}  // namespace plat
