// Icons (images with alpha), the standard icons, and image lists.
#include "platform/controls.h"

#include "dcstate.h"
#include "raster.h"
#include "winsys.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

namespace plat {

namespace {

// Every image in the list is 32 bpp and exactly this size, because addImage scales it on the way
// in. Images are only appended, so an index stays valid for as long as the list exists.
struct ImageList {
  Size size;
  std::vector<Bitmap> images;
};

struct IconStore {
  std::map<IconId, Bitmap> icons;
  // Ids below 0x10000 belong to the standard icons, whose id is the IDI constant itself;
  // destroyIcon tells the two kinds apart by this bound.
  IconId nextIcon = 0x10000;
  std::map<ImageListId, ImageList> lists;
  ImageListId nextList = 1;
};

// The store is created on first use and never deleted, so icons can still be looked up while
// static objects are being destroyed.
IconStore& store() {
  static IconStore* s = new IconStore();
  return *s;
}

// Copies row by row, as the two images may pad their rows differently. ARGB32 holds straight
// alpha, not premultiplied, which is what blend expects. A null image must be caught before the
// call, as bitmapOfQImage does.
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
    // IDI_APPLICATION is drawn here.
    default:
      p.fillRect(QRect(2, 4, 28, 24), Qt::white);
      p.fillRect(QRect(2, 4, 28, 5), QColor(10, 36, 106));
      p.setPen(Qt::black);
      p.setBrush(Qt::NoBrush);
      // A stroked rectangle comes out larger than its size by the pen's width: 27 x 23 with a
      // one-pixel pen spans the 28 x 24 of the fill.
      p.drawRect(QRect(2, 4, 27, 23));
      break;
  }
  // Painting has to end before the image is read.
  p.end();
  return fromQImage(image);
}

// Nearest-neighbour scaling of a 32-bpp image.
Bitmap scaled(const Bitmap& src, Size size) {
  Bitmap argb = src.bpp() == 32 ? src : src.convert(32);
  // A zero or negative width or height means the image's own size, so callers can pass an empty
  // Size to leave it unscaled.
  if (size.cx <= 0 || size.cy <= 0 || (argb.width() == size.cx && argb.height() == size.cy)) return argb;
  Bitmap out = Bitmap::create(size.cx, size.cy, 32);
  for (int32_t y = 0; y < size.cy; ++y) {
    // Integer division rounds down, so the source row stays below the height: from 32 rows to 16,
    // row 5 reads row 10 and the last row, 15, reads row 30.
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
  // An icon that is clipped away entirely counts as drawn; false is kept for a missing bitmap or
  // image.
  if (box.empty()) return true;
  st.touch(box);
  int bpp = st.bitmap.bpp();
  for (int32_t y = box.top; y < box.bottom; ++y) {
    const uint8_t* src = image.row(y - origin.y);
    uint8_t* dst = st.bitmap.row(y);
    for (int32_t x = box.left; x < box.right; ++x) {
      // The box only bounds the clip region, which need not be a rectangle, so each pixel is
      // tested as well.
      if (!visible.contains({x, y})) continue;
      const uint8_t* p = src + size_t(x - origin.x) * 4;
      unsigned a = p[3];
      if (a == 0) continue;
      Color c = rgb(p[2], p[1], p[0]);
      if (a < 255) {
        Color d = st.bitmap.pixel(x, y);
        // Weighs the straight-alpha source against the background; 127 rounds the division to
        // nearest. With a = 128, f = 200 and b = 100 the sum is 38300 + 127, which gives 150. The
        // largest sum, 65152, still gives 255, so the result fits a byte.
        auto mix = [a](unsigned f, unsigned b) { return uint8_t((f * a + b * (255 - a) + 127) / 255); };
        c = rgb(mix(redOf(c), redOf(d)), mix(greenOf(c), greenOf(d)), mix(blueOf(c), blueOf(d)));
      }
      raster::writePixel(dst, x, bpp, st.deviceValue(c));
    }
  }
  return true;
}

}  // namespace

// Standard icons are drawn on the first request and then kept. Any other number gives 0, the value
// for no icon.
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
  // The clone separates the icon from the caller's bitmap, so later drawing into that one does not
  // change the icon. The conversion matters because blend reads four bytes per pixel without
  // checking the depth.
  s.icons[id] = (image.bpp() == 32 ? image : image.convert(32)).clone();
  return id;
}

bool destroyIcon(IconId icon) {
  // Standard icons are shared by whoever loads them and cannot be destroyed.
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

// ---- icons of the desktop's icon theme ----

namespace {

struct ThemeIconStore {
  bool started = false;
  // Read from Qt once and kept across forgetThemeRenderings. The lookups switch Qt's current theme
  // for a moment and put this one back.
  std::string userTheme;       // the theme Qt found for the desktop
  bool userThemeSet = false;   // a test chose the user's theme
  std::string userThemeChoice;
  std::filesystem::path ownFolder;
  // Renderings by name, size, scale and mode.
  std::map<std::tuple<std::string, int32_t, int32_t, int>, Bitmap> images;
  // Names found nowhere are kept too, as IconSource::None, so a missing icon is searched for only
  // once.
  std::map<std::string, IconSource> sources;
  // Theme icons by name and size, and what each was made from.
  std::map<std::pair<std::string, int32_t>, IconId> ids;
  // Entries stay after an icon is destroyed and after the caches are cleared. Readers therefore
  // check that the icon still exists, and an icon handed out earlier can be rendered again by name
  // when the sources change.
  std::map<IconId, std::pair<std::string, int32_t>> made;
};

ThemeIconStore& themeStore() {
  static ThemeIconStore* s = new ThemeIconStore();
  return *s;
}

// The theme paths: the user's data folder, then $XDG_DATA_DIRS (by default
// /usr/local/share and /usr/share), each with "icons" below it.
QStringList iconThemePaths() {
  // The order of the list is the order of the search, so the user's folders win over the system's.
  // A variable that is set but empty counts as unset.
  QStringList paths;
  const char* home = std::getenv("HOME");
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && *dataHome) paths << QString::fromLocal8Bit(dataHome) + QStringLiteral("/icons");
  else if (home && *home) paths << QString::fromLocal8Bit(home) + QStringLiteral("/.local/share/icons");
  if (home && *home) paths << QString::fromLocal8Bit(home) + QStringLiteral("/.icons");
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  QString list = dirs && *dirs ? QString::fromLocal8Bit(dirs) : QStringLiteral("/usr/local/share:/usr/share");
  // Empty parts are dropped: "/a::/b" gives /a/icons and /b/icons, not a bare /icons between them.
  for (const QString& dir : list.split(QLatin1Char(':'), Qt::SkipEmptyParts))
    paths << dir + QStringLiteral("/icons");
  return paths;
}

void startThemeIcons() {
  ThemeIconStore& s = themeStore();
  if (s.started) return;
  s.started = true;
  if (s.userTheme.empty()) s.userTheme = QIcon::themeName().toStdString();
  QIcon::setThemeSearchPaths(iconThemePaths());
  // Without fallback paths Qt finds no loose icon files outside the themes, so a hit really comes
  // from the theme that was asked.
  QIcon::setFallbackSearchPaths({});
}

// A dark desktop (its window colour darker than middle grey) gets the
// light icons of Breeze Dark.
bool darkDesktop() {
  // There is no palette to ask before the application object exists.
  if (!QCoreApplication::instance()) return false;
  return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

std::string breezeTheme() { return darkDesktop() ? "breeze-dark" : "breeze"; }

std::string userIconTheme() {
  const ThemeIconStore& s = themeStore();
  // The test's choice may be an empty string, which stands for a desktop without an icon theme:
  // themeHas then answers false. That is why a separate flag records that a choice was made.
  return s.userThemeSet ? s.userThemeChoice : s.userTheme;
}

// Whether a theme (or a theme it inherits) holds the name. Qt's lookup
// works on the current theme, so the theme is chosen for the question and
// the user's own put back after it.
bool themeHas(const std::string& theme, const QString& name) {
  if (theme.empty()) return false;
  QIcon::setThemeName(QString::fromStdString(theme));
  bool has = QIcon::hasThemeIcon(name);
  // This puts back the desktop's theme even while a test's choice is in force. It relies on
  // startThemeIcons having filled userTheme, which themeIconSource sees to before it asks.
  QIcon::setThemeName(QString::fromStdString(themeStore().userTheme));
  return has;
}

std::filesystem::path ownIconFile(std::string_view name) {
  const ThemeIconStore& s = themeStore();
  // The name must be a plain file stem: "a/b" and ".x" find nothing.
  if (s.ownFolder.empty() || name.empty() || name.find('/') != std::string_view::npos || name[0] == '.') return {};
  std::filesystem::path file = s.ownFolder / (std::string(name) + ".svg");
  std::error_code ec;
  // With the error code a folder that cannot be read counts as no file instead of throwing.
  return std::filesystem::is_regular_file(file, ec) ? file : std::filesystem::path();
}

// The Normal rendering at px x px logical pixels and the scale, centred on
// a transparent square when the source draws it smaller.
QImage renderSource(const std::string& name, IconSource source, int32_t px, int32_t scale) {
  // Device pixels: 16 logical pixels at scale 2 make a 32 x 32 image.
  const int side = px * scale;
  QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QImage drawn;
  if (source == IconSource::Own) {
    QSvgRenderer svg(QString::fromStdString(ownIconFile(name).string()));
    if (!svg.isValid()) return {};
    QPainter p(&out);
    svg.render(&p, QRectF(0, 0, side, side));
    return out;
  }
  const std::string theme = source == IconSource::Theme ? userIconTheme() : breezeTheme();
  QIcon::setThemeName(QString::fromStdString(theme));
  QIcon icon = QIcon::fromTheme(QString::fromStdString(name));
  // The pixmap is taken while the source's theme is still the current one; only then is the user's
  // theme put back.
  QPixmap pixmap = icon.pixmap(QSize(px, px), qreal(scale));
  QIcon::setThemeName(QString::fromStdString(themeStore().userTheme));
  if (pixmap.isNull()) return {};
  drawn = pixmap.toImage();
  drawn.setDevicePixelRatio(1.0);  // placed by its device pixels
  QPainter p(&out);
  if (drawn.width() > side || drawn.height() > side)
    drawn = drawn.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  // Centres a smaller picture: 24 pixels in a square of 32 start at offset 4.
  p.drawImage((side - drawn.width()) / 2, (side - drawn.height()) / 2, drawn);
  return out;
}

// A mode's rendering from the Normal one, as the application's style makes
// it for any icon without a picture of its own for the mode.
QImage inMode(const QImage& normal, IconMode mode) {
  if (mode == IconMode::Normal || normal.isNull()) return normal;
  QIcon::Mode qmode = mode == IconMode::Disabled ? QIcon::Disabled
                      : mode == IconMode::Active ? QIcon::Active
                                                  : QIcon::Selected;
  QStyle* style = QApplication::style();
  if (!style) return normal;
  QStyleOption option;
  // The style takes its colours for the mode from this palette.
  option.palette = QApplication::palette();
  QPixmap result = style->generatedIconPixmap(qmode, QPixmap::fromImage(normal), &option);
  return result.isNull() ? normal : result.toImage();
}

// Forgets what the sources answered and rendered, after a source changed;
// the theme paths are read again on the next lookup.
void forgetThemeRenderings(ThemeIconStore& s) {
  // The made map is left alone, so icons already handed out keep their names and are rendered from
  // the new source at their next drawing.
  s.images.clear();
  s.sources.clear();
  s.ids.clear();
  s.started = false;
}

Bitmap bitmapOfQImage(const QImage& image) {
  if (image.isNull()) return {};
  return fromQImage(image);
}

}  // namespace

void setOwnIconFolder(const std::filesystem::path& folder) {
  ThemeIconStore& s = themeStore();
  s.ownFolder = folder;
  forgetThemeRenderings(s);
}

std::filesystem::path ownIconFolder() { return themeStore().ownFolder; }

// Asks the user's theme first, then Breeze, then the program's own folder, and remembers the
// answer until forgetThemeRenderings. Without an application it answers None and does not remember
// it, so a later call can still succeed.
IconSource themeIconSource(std::string_view name) {
  if (name.empty() || !QCoreApplication::instance()) return IconSource::None;
  startThemeIcons();
  ThemeIconStore& s = themeStore();
  const std::string key(name);
  auto it = s.sources.find(key);
  if (it != s.sources.end()) return it->second;
  const QString qname = QString::fromStdString(key);
  IconSource source = IconSource::None;
  const std::string user = userIconTheme();
  const std::string breeze = breezeTheme();
  // When the user's theme is the matching Breeze itself, this test is skipped and the next one
  // reports Theme, which saves asking the same theme twice.
  if (user != breeze && themeHas(user, qname)) source = IconSource::Theme;
  else if (themeHas(breeze, qname)) source = user == breeze ? IconSource::Theme : IconSource::Breeze;
  else if (!ownIconFile(name).empty()) source = IconSource::Own;
  s.sources[key] = source;
  return source;
}

Bitmap themeIconImage(std::string_view name, int32_t px, IconMode mode, int32_t scale) {
  // The limits keep a rendering to at most 256 x 4 = 1024 pixels a side.
  if (px <= 0 || px > 256 || scale < 1 || scale > 4) return {};
  IconSource source = themeIconSource(name);
  if (source == IconSource::None) return {};
  ThemeIconStore& s = themeStore();
  auto key = std::make_tuple(std::string(name), px, scale, int(mode));
  auto it = s.images.find(key);
  if (it != s.images.end()) return it->second;
  Bitmap image;
  if (mode == IconMode::Normal) {
    image = bitmapOfQImage(renderSource(std::string(name), source, px, scale));
  } else {
    // Goes one level deep, since Normal takes the other branch. The Normal rendering is cached on
    // the way, so a first request for a Disabled icon leaves two entries.
    Bitmap normal = themeIconImage(name, px, IconMode::Normal, scale);
    if (!normal.empty()) {
      QImage q(normal.row(0), normal.width(), normal.height(), normal.rowBytes(), QImage::Format_ARGB32);
      // q only borrows the pixels of normal; the copy gives the image memory of its own before the
      // style works on it.
      image = bitmapOfQImage(inMode(q.copy(), mode));
    }
  }
  // A failed rendering is stored as an empty bitmap and not tried again until the caches are
  // cleared.
  s.images[key] = image;
  return image;
}

IconId themeIcon(std::string_view name, int32_t px) {
  ThemeIconStore& s = themeStore();
  auto key = std::make_pair(std::string(name), px);
  auto it = s.ids.find(key);
  // One name and size share one icon id. If that icon was destroyed in the meantime, a new one is
  // made under a new id.
  if (it != s.ids.end() && store().icons.count(it->second)) return it->second;
  Bitmap image = themeIconImage(name, px);
  if (image.empty()) return 0;
  IconId id = createIcon(image);
  if (!id) return 0;
  s.ids[key] = id;
  s.made[id] = key;
  return id;
}

std::string themeIconName(IconId icon) {
  const ThemeIconStore& s = themeStore();
  auto it = s.made.find(icon);
  return it != s.made.end() && store().icons.count(icon) ? it->second.first : std::string();
}

size_t themeIconCacheSize() { return themeStore().images.size(); }

void setUserIconThemeForTesting(const std::string& theme) {
  ThemeIconStore& s = themeStore();
  s.userThemeSet = true;
  s.userThemeChoice = theme;
  forgetThemeRenderings(s);
}

// Theme icons are rendered afresh for the mode and the screen's scale. Of the other icons only the
// Disabled form is derived; Active and Selected are drawn like Normal.
bool drawIconMode(DC& dc, Point at, IconId icon, IconMode mode) {
  ThemeIconStore& s = themeStore();
  auto madeIt = s.made.find(icon);
  if (madeIt == s.made.end() || !store().icons.count(icon)) {
    Bitmap image = iconImage(icon);
    if (image.empty()) return false;
    if (mode == IconMode::Disabled) {
      Bitmap argb = image.bpp() == 32 ? image : image.convert(32);
      QImage q(argb.row(0), argb.width(), argb.height(), argb.rowBytes(), QImage::Format_ARGB32);
      image = bitmapOfQImage(inMode(q.copy(), mode));
    }
    return blend(dc, at, image);
  }
  // These refer into the map's entry and stay valid below: themeIconImage adds to other maps, and
  // a std::map does not move its entries.
  const auto& [name, px] = madeIt->second;
  DC::State& st = DCAccess::state(dc);
  // On a scaled screen the window's image holds logical pixels: the icon is
  // shown over it at the screen's scale instead.
  win::WindowRecord* r = st.window ? win::find(st.window) : nullptr;
  const qreal ratio = r && r->clientWidget ? r->clientWidget->devicePixelRatioF() : 1.0;
  // Fractional ratios go to the nearest whole scale: 1.25 draws at 1, 1.5 at 2. The upper bound
  // matches the one in themeIconImage, which returns nothing beyond 4.
  const int32_t scale = std::clamp(int32_t(std::lround(ratio)), 1, 4);
  if (scale > 1 && !st.bitmap.empty()) {
    Bitmap sharp = themeIconImage(name, px, mode, scale);
    if (sharp.empty()) return false;
    Point origin = st.toDevice(at);
    // The box is in logical pixels while the bitmap is larger: a 16-pixel icon at scale 2 has a 16
    // x 16 box and a 32 x 32 image.
    Rect box{origin.x, origin.y, origin.x + px, origin.y + px};
    st.touch(box);
    st.sharpIcons.push_back({box, sharp});
    return true;
  }
  Bitmap image = themeIconImage(name, px, mode);
  return !image.empty() && blend(dc, at, image);
}

ImageListId createImageList(int32_t cx, int32_t cy) {
  // 0 reports failure and is never a list's id, as the ids start at 1.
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
  // scaled returns the source itself when the size already fits, so the clone is what keeps the
  // list's image apart from the caller's.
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

// The result keeps its proportions and need not be square: a 32 x 16 icon asked at 16 comes back
// as 16 x 8. With px of 0 or less the stored size is returned.
QImage qtIconImage(IconId icon, int px) {
  // A theme icon is rendered at the size asked, which keeps it sharp.
  if (std::string name = themeIconName(icon); !name.empty() && px > 0) {
    Bitmap sized = themeIconImage(name, px);
    // An empty rendering, as for a px above 256, falls through to the stored image, which is then
    // scaled.
    if (!sized.empty()) {
      QImage q(sized.row(0), sized.width(), sized.height(), sized.rowBytes(), QImage::Format_ARGB32);
      // The copy is needed because q points into sized, which is gone on return.
      return q.copy();
    }
  }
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
