// Icons (images with alpha), the standard icons, and image lists.
#include "platform/controls.h"

#include "dcstate.h"
#include "raster.h"
#include "winsys.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstring>
#include <map>
#include <vector>

namespace plat {

namespace {

struct ImageList {
  Size size;
  std::vector<Bitmap> images;
};

struct IconStore {
  std::map<IconId, Bitmap> icons;
  IconId nextIcon = 0x10000;
  std::map<ImageListId, ImageList> lists;
  ImageListId nextList = 1;
};

IconStore& store() {
  static IconStore* s = new IconStore();
  return *s;
}

Bitmap fromQImage(const QImage& image) {
  QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  Bitmap b = Bitmap::create(argb.width(), argb.height(), 32);
  for (int y = 0; y < argb.height(); ++y) std::memcpy(b.row(y), argb.constScanLine(y), size_t(argb.width()) * 4);
  return b;
}

// The standard icons, drawn: a red disc with a cross, a blue disc with a
// question mark or an "i", a yellow triangle with "!", and a window.
Bitmap standardIcon(uint32_t idi) {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font("DejaVu Sans");
  font.setPixelSize(22);
  font.setBold(true);
  p.setFont(font);
  auto glyph = [&](const char* text, QColor color) {
    p.setPen(color);
    p.drawText(QRect(0, 1, 32, 32), Qt::AlignCenter, QString::fromLatin1(text));
  };
  switch (idi) {
    case IDI_HAND:
      p.setBrush(QColor(200, 30, 30));
      p.setPen(Qt::NoPen);
      p.drawEllipse(QRectF(1, 1, 30, 30));
      p.setPen(QPen(Qt::white, 4));
      p.drawLine(10, 10, 22, 22);
      p.drawLine(22, 10, 10, 22);
      break;
    case IDI_QUESTION:
    case IDI_ASTERISK:
      p.setBrush(QColor(30, 80, 200));
      p.setPen(Qt::NoPen);
      p.drawEllipse(QRectF(1, 1, 30, 30));
      glyph(idi == IDI_QUESTION ? "?" : "i", Qt::white);
      break;
    case IDI_EXCLAMATION: {
      QPainterPath tri;
      tri.moveTo(16, 1);
      tri.lineTo(31, 30);
      tri.lineTo(1, 30);
      tri.closeSubpath();
      p.fillPath(tri, QColor(240, 200, 0));
      glyph("!", Qt::black);
      break;
    }
    default:
      p.fillRect(QRect(2, 4, 28, 24), Qt::white);
      p.fillRect(QRect(2, 4, 28, 5), QColor(10, 36, 106));
      p.setPen(Qt::black);
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRect(2, 4, 27, 23));
      break;
  }
  p.end();
  return fromQImage(image);
}

// Nearest-neighbour scaling of a 32-bpp image.
Bitmap scaled(const Bitmap& src, Size size) {
  Bitmap argb = src.bpp() == 32 ? src : src.convert(32);
  if (size.cx <= 0 || size.cy <= 0 || (argb.width() == size.cx && argb.height() == size.cy)) return argb;
  Bitmap out = Bitmap::create(size.cx, size.cy, 32);
  for (int32_t y = 0; y < size.cy; ++y) {
    const uint32_t* s = reinterpret_cast<const uint32_t*>(argb.row(y * argb.height() / size.cy));
    uint32_t* d = reinterpret_cast<uint32_t*>(out.row(y));
    for (int32_t x = 0; x < size.cx; ++x) d[x] = s[x * argb.width() / size.cx];
  }
  return out;
}

// Blends a 32-bpp image with alpha onto the DC at a logical point, within
// its clip.
bool blend(DC& dc, Point at, const Bitmap& image) {
  DC::State& st = DCAccess::state(dc);
  if (st.bitmap.empty() || image.empty()) return false;
  Point origin = st.toDevice(at);
  Region visible = st.visible();
  Rect box = intersect({origin.x, origin.y, origin.x + image.width(), origin.y + image.height()}, visible.box());
  if (box.empty()) return true;
  st.touch(box);
  int bpp = st.bitmap.bpp();
  for (int32_t y = box.top; y < box.bottom; ++y) {
    const uint8_t* src = image.row(y - origin.y);
    uint8_t* dst = st.bitmap.row(y);
    for (int32_t x = box.left; x < box.right; ++x) {
      if (!visible.contains({x, y})) continue;
      const uint8_t* p = src + size_t(x - origin.x) * 4;
      unsigned a = p[3];
      if (a == 0) continue;
      Color c = rgb(p[2], p[1], p[0]);
      if (a < 255) {
        Color d = st.bitmap.pixel(x, y);
        auto mix = [a](unsigned f, unsigned b) { return uint8_t((f * a + b * (255 - a) + 127) / 255); };
        c = rgb(mix(redOf(c), redOf(d)), mix(greenOf(c), greenOf(d)), mix(blueOf(c), blueOf(d)));
      }
      raster::writePixel(dst, x, bpp, st.deviceValue(c));
    }
  }
  return true;
}

}  // namespace

IconId loadIcon(uint32_t idi) {
  IconStore& s = store();
  switch (idi) {
    case IDI_APPLICATION:
    case IDI_HAND:
    case IDI_QUESTION:
    case IDI_EXCLAMATION:
    case IDI_ASTERISK:
      break;
    default:
      return 0;
  }
  if (!s.icons.count(idi)) s.icons[idi] = standardIcon(idi);
  return idi;
}

IconId createIcon(const Bitmap& image) {
  if (image.empty()) return 0;
  IconStore& s = store();
  IconId id = s.nextIcon++;
  s.icons[id] = (image.bpp() == 32 ? image : image.convert(32)).clone();
  return id;
}

bool destroyIcon(IconId icon) {
  if (icon < 0x10000) return false;
  return store().icons.erase(icon) > 0;
}

Bitmap iconImage(IconId icon) {
  auto& icons = store().icons;
  auto it = icons.find(icon);
  return it == icons.end() ? Bitmap() : it->second;
}

bool drawIcon(DC& dc, Point at, IconId icon, Size size) {
  Bitmap image = iconImage(icon);
  if (image.empty()) return false;
  return blend(dc, at, scaled(image, size));
}

ImageListId createImageList(int32_t cx, int32_t cy) {
  if (cx <= 0 || cy <= 0 || cx > 1024 || cy > 1024) return 0;
  IconStore& s = store();
  ImageListId id = s.nextList++;
  s.lists[id] = ImageList{{cx, cy}, {}};
  return id;
}

bool destroyImageList(ImageListId list) { return store().lists.erase(list) > 0; }

int32_t addImage(ImageListId list, const Bitmap& image) {
  auto& lists = store().lists;
  auto it = lists.find(list);
  if (it == lists.end() || image.empty()) return -1;
  it->second.images.push_back(scaled(image, it->second.size).clone());
  return int32_t(it->second.images.size()) - 1;
}

int32_t imageCount(ImageListId list) {
  auto& lists = store().lists;
  auto it = lists.find(list);
  return it == lists.end() ? 0 : int32_t(it->second.images.size());
}

Size imageSize(ImageListId list) {
  auto& lists = store().lists;
  auto it = lists.find(list);
  return it == lists.end() ? Size{} : it->second.size;
}

bool drawImage(ImageListId list, int32_t index, DC& dc, Point at) {
  auto& lists = store().lists;
  auto it = lists.find(list);
  if (it == lists.end() || index < 0 || size_t(index) >= it->second.images.size()) return false;
  return blend(dc, at, it->second.images[size_t(index)]);
}

}  // namespace plat

namespace plat::win {

QImage qtIconImage(IconId icon, int px) {
  Bitmap image = iconImage(icon);
  if (image.empty()) return {};
  Bitmap argb = image.bpp() == 32 ? image : image.convert(32);
  QImage q(argb.width(), argb.height(), QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y) std::memcpy(q.scanLine(y), argb.row(y), size_t(argb.width()) * 4);
  if (px > 0 && (q.width() != px || q.height() != px))
    q = q.scaled(px, px, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return q;
}

}  // namespace plat::win
