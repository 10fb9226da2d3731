// Bitmaps in DIB layouts and palettes.
#include "platform/gfx.h"

#include "raster.h"

#include <algorithm>
#include <cstring>

namespace plat {

// Keeps pixels in DIB row layout and converts them to and from packed DIBs, with the colour tables
// and palettes that give indexed pixels their meaning. New bitmaps get their Data from describe,
// which checks size, depth and stride; create then adds owned zeroed storage, while wrap points at
// the caller's memory. Coordinates count from the top, and row() turns them into stored rows, so
// pixel reads and writes work the same in both row orders. An empty Bitmap has no Data, which most
// accessors answer with zero or nothing. Palette keeps its entries behind a shared pointer and
// likewise tolerates having none.
struct Bitmap::Data {
  int32_t width = 0;
  int32_t height = 0;
  int bpp = 0;
  bool topDown = true;
  // Set by createMono. Blits then read source values 0 and 1 as the text and background colours
  // instead of using the colour table.
  bool monoDevice = false;
  // Distance between stored rows: a multiple of 4 and at least dibRowBytes(), but possibly wider
  // for wrapped pixels.
  int32_t rowBytes = 0;
  // Start of the first stored row, which is the bottom row when topDown is false. It points into
  // storage or at the caller's memory, so storage must not be reallocated once this is set.
  uint8_t* bits = nullptr;
  std::vector<uint8_t> storage;  // empty for wrapped pixels
  // Holds 2^bpp entries up to 8 bpp and none above; pixel() indexes it without a check.
  std::vector<RgbQuad> colors;
};

namespace {

// Fields run blue, green, red, pad, so {0, 0, 128, 0} is dark red. defaultColorTable splits this
// list into halves, so the order matters.
const RgbQuad kStatic20[20] = {
    {0, 0, 0, 0},       {0, 0, 128, 0},     {0, 128, 0, 0},     {0, 128, 128, 0},   {128, 0, 0, 0},
    {128, 0, 128, 0},   {128, 128, 0, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {240, 202, 166, 0},
    {240, 251, 255, 0}, {164, 160, 160, 0}, {128, 128, 128, 0}, {0, 0, 255, 0},     {0, 255, 0, 0},
    {0, 255, 255, 0},   {255, 0, 0, 0},     {255, 0, 255, 0},   {255, 255, 0, 0},   {255, 255, 255, 0}};

// The first eight and last eight colours of kStatic20, without its middle four.
const RgbQuad kVga16[16] = {
    {0, 0, 0, 0},       {0, 0, 128, 0},   {0, 128, 0, 0},   {0, 128, 128, 0}, {128, 0, 0, 0},   {128, 0, 128, 0},
    {128, 128, 0, 0},   {192, 192, 192, 0}, {128, 128, 128, 0}, {0, 0, 255, 0}, {0, 255, 0, 0},   {0, 255, 255, 0},
    {255, 0, 0, 0},     {255, 0, 255, 0}, {255, 255, 0, 0}, {255, 255, 255, 0}};

bool validDepth(int bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32; }

// Assembling bytes works at any alignment and host byte order. The top byte is widened first
// because shifting it as an int could reach the sign bit.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

}  // namespace

std::vector<RgbQuad> defaultColorTable(int bpp) {
  std::vector<RgbQuad> t;
  if (bpp == 1) {
    t = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  } else if (bpp == 4) {
    t.assign(std::begin(kVga16), std::end(kVga16));
  } else if (bpp == 8) {
    // The system palette's layout: the first ten static colours, black, and
    // the last ten static colours at the end.
    t.assign(256, RgbQuad{});
    // Fills indices 0 to 9; the next line fills 246 to 255.
    std::copy(kStatic20, kStatic20 + 10, t.begin());
    std::copy(kStatic20 + 10, kStatic20 + 20, t.end() - 10);
  }
  return t;
}

// Rounds the row up to whole 32-bit words: 5 pixels at 24 bpp are 120 bits, (120 + 31) / 32 = 4
// words, 16 bytes. The product is taken in 64 bits so that a large width cannot overflow it.
int32_t dibRowBytes(int32_t width, int bpp) { return int32_t(((int64_t(width) * bpp + 31) / 32) * 4); }

// The description of a bitmap of an allowed size and depth; nullptr otherwise.
std::shared_ptr<Bitmap::Data> Bitmap::describe(int32_t width, int32_t height, int bpp, int32_t rowBytes, bool topDown) {
  // The order counts: width, height and depth are checked before they enter the stride and size
  // arithmetic, and a negative stride fails the comparison before its conversion to size_t.
  if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide || !validDepth(bpp) ||
      rowBytes < dibRowBytes(width, bpp) || rowBytes % 4 != 0 || size_t(rowBytes) * size_t(height) > kMaxBitmapBytes)
    return nullptr;
  auto d = std::make_shared<Data>();
  d->width = width;
  d->height = height;
  d->bpp = bpp;
  d->topDown = topDown;
  d->rowBytes = rowBytes;
  return d;
}

Bitmap Bitmap::create(int32_t width, int32_t height, int bpp, bool topDown, std::vector<RgbQuad> colors) {
  // A width out of range skips the stride calculation; describe then refuses it.
  int32_t rb = width > 0 && width <= kMaxBitmapSide ? dibRowBytes(width, bpp) : 0;
  Bitmap b;
  b.d_ = describe(width, height, bpp, rb, topDown);
  if (!b.d_) return {};
  Data& d = *b.d_;
  d.storage.assign(size_t(rb) * size_t(height), 0);
  d.bits = d.storage.data();
  if (bpp <= 8) {
    size_t n = size_t(1) << bpp;
    if (colors.empty()) colors = defaultColorTable(bpp);
    // A short table is padded with zero entries and a long one cut, so that each possible pixel
    // value has an entry.
    colors.resize(n);
    d.colors = std::move(colors);
  }
  // Pixels at 32 bpp start as opaque black rather than all zero.
  if (bpp == 32)
    for (int32_t y = 0; y < height; ++y) {
      uint32_t* p = reinterpret_cast<uint32_t*>(d.bits + size_t(rb) * size_t(y));
      std::fill(p, p + width, 0xFF000000u);
    }
  return b;
}

Bitmap Bitmap::createMono(int32_t width, int32_t height) {
  Bitmap b = create(width, height, 1, true);
  if (!b.empty()) b.d_->monoDevice = true;
  return b;
}

// The pixels are neither copied nor owned: the caller must keep rowBytes * height bytes alive
// while the bitmap is in use.
Bitmap Bitmap::wrap(int32_t width, int32_t height, int bpp, int32_t rowBytes, uint8_t* bits, bool topDown) {
  if (!bits) return {};
  Bitmap b;
  b.d_ = describe(width, height, bpp, rowBytes, topDown);
  if (!b.d_) return {};
  Data& d = *b.d_;
  d.bits = bits;
  if (bpp <= 8) d.colors = defaultColorTable(bpp);
  return b;
}

// Reads a header, colour table and pixels lying back to back, and copies them, so data may be
// freed afterwards. Unsupported or truncated input gives an empty bitmap.
Bitmap Bitmap::fromPackedDib(const uint8_t* data, size_t size) {
  if (!data || size < 12) return {};
  uint32_t headerSize = le32(data);
  int32_t width = 0, height = 0;
  int bpp = 0;
  uint32_t colorsUsed = 0;
  size_t entryBytes = 4;
  if (headerSize == 12) {
    width = le16(data + 4);
    height = le16(data + 6);  // unsigned: core headers are always bottom-up
    if (le16(data + 8) != 1) return {};
    bpp = le16(data + 10);
    entryBytes = 3;
  } else if (headerSize >= 40 && headerSize <= 124) {
    // Must precede the field reads below, which go up to byte 35.
    if (size < headerSize) return {};
    width = int32_t(le32(data + 4));
    height = int32_t(le32(data + 8));
    if (le16(data + 12) != 1) return {};
    bpp = le16(data + 14);
    if (le32(data + 16) != BI_RGB) return {};
    colorsUsed = le32(data + 32);
  } else {
    return {};
  }
  // INT32_MIN is refused because its negation on the next lines would overflow.
  if (!validDepth(bpp) || width <= 0 || height == 0 || height == INT32_MIN) return {};
  bool topDown = height < 0;
  int32_t h = topDown ? -height : height;
  // Up to 8 bpp the table gives the colours; deeper DIBs may carry an
  // optional table of colorsUsed entries, which is skipped.
  size_t tableEntries = bpp <= 8 ? (colorsUsed ? colorsUsed : (size_t(1) << bpp)) : colorsUsed;
  // The first limit also keeps the loop that fills colors within its 2^bpp entries.
  if ((bpp <= 8 && tableEntries > (size_t(1) << bpp)) || tableEntries > 65536) return {};
  size_t tableBytes = tableEntries * entryBytes;
  if (width > kMaxBitmapSide || h > kMaxBitmapSide) return {};
  // Check the data holds every pixel before allocating anything.
  size_t pixelBytes = size_t(dibRowBytes(width, bpp)) * size_t(h);
  // The first test keeps the subtraction in the second from wrapping. A 2 by 2 DIB at 24 bpp with
  // a 40-byte header and no table needs 40 + 2 * 8 = 56 bytes.
  if (headerSize + tableBytes > size || size - headerSize - tableBytes < pixelBytes) return {};
  Bitmap b = create(width, h, bpp, topDown);
  if (b.empty()) return {};
  const uint8_t* table = data + headerSize;
  if (bpp <= 8) {
    // Starting from the defaults gives entries beyond a short table a defined colour.
    std::vector<RgbQuad> colors = defaultColorTable(bpp);
    for (size_t i = 0; i < tableEntries; ++i)
      colors[i] = {table[i * entryBytes], table[i * entryBytes + 1], table[i * entryBytes + 2], 0};
    b.d_->colors = std::move(colors);
  }
  // One copy is enough because create used the same stride and row order as the data.
  std::memcpy(b.d_->bits, table + tableBytes, pixelBytes);
  if (bpp == 32)  // the pad byte is not alpha in a DIB
    for (int32_t y = 0; y < h; ++y) {
      uint32_t* p = reinterpret_cast<uint32_t*>(b.row(y));
      for (int32_t x = 0; x < width; ++x) p[x] |= 0xFF000000u;
    }
  return b;
}

int32_t Bitmap::width() const { return d_ ? d_->width : 0; }
int32_t Bitmap::height() const { return d_ ? d_->height : 0; }
int Bitmap::bpp() const { return d_ ? d_->bpp : 0; }
bool Bitmap::topDown() const { return d_ ? d_->topDown : true; }
bool Bitmap::isMonoDevice() const { return d_ && d_->monoDevice; }
int32_t Bitmap::rowBytes() const { return d_ ? d_->rowBytes : 0; }
uint8_t* Bitmap::bits() const { return d_ ? d_->bits : nullptr; }

// Needs a non-empty bitmap and y within the height; neither is checked. In a bottom-up bitmap of
// height 10, y = 0 is stored row 9.
uint8_t* Bitmap::row(int32_t y) const {
  int32_t r = d_->topDown ? y : d_->height - 1 - y;
  return d_->bits + size_t(d_->rowBytes) * size_t(r);
}

const std::vector<RgbQuad>& Bitmap::colorTable() const {
  static const std::vector<RgbQuad> none;
  return d_ ? d_->colors : none;
}

// Replaces leading entries and keeps the rest; surplus input is ignored. Pixel values stay as they
// are, so existing pixels change colour.
void Bitmap::setColorTable(const std::vector<RgbQuad>& colors) {
  if (!d_ || d_->bpp > 8) return;
  size_t n = size_t(1) << d_->bpp;
  for (size_t i = 0; i < n && i < colors.size(); ++i) d_->colors[i] = colors[i];
}

// Outside the bitmap the result is 0, which a real pixel can also hold.
uint32_t Bitmap::pixelValue(int32_t x, int32_t y) const {
  if (!d_ || x < 0 || y < 0 || x >= d_->width || y >= d_->height) return 0;
  return raster::readPixel(row(y), x, d_->bpp);
}

void Bitmap::setPixelValue(int32_t x, int32_t y, uint32_t value) {
  if (!d_ || x < 0 || y < 0 || x >= d_->width || y >= d_->height) return;
  raster::writePixel(row(y), x, d_->bpp, value);
}

Color Bitmap::pixel(int32_t x, int32_t y) const {
  if (!d_ || x < 0 || y < 0 || x >= d_->width || y >= d_->height) return 0;
  uint32_t v = pixelValue(x, y);
  if (d_->bpp <= 8) {
    const RgbQuad& q = d_->colors[v];
    return rgb(q.red, q.green, q.blue);
  }
  // Red is in bits 16 to 23: 0x00FF8000 gives red 255, green 128, blue 0.
  return rgb(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
}

Bitmap Bitmap::clone() const {
  if (!d_) return {};
  Bitmap b = create(d_->width, d_->height, d_->bpp, d_->topDown, d_->colors);
  b.d_->monoDevice = d_->monoDevice;
  // Goes row by row because a wrapped source may have a wider stride than the copy.
  for (int32_t y = 0; y < d_->height; ++y) std::memcpy(b.row(y), row(y), size_t(b.d_->rowBytes));
  return b;
}

std::vector<uint8_t> Bitmap::toPackedDib() const {
  std::vector<uint8_t> out;
  if (!d_) return out;
  int32_t rb = dibRowBytes(d_->width, d_->bpp);
  put32(out, 40);
  put32(out, uint32_t(d_->width));
  // A negative height marks top-down rows, as fromPackedDib expects.
  put32(out, uint32_t(d_->topDown ? -d_->height : d_->height));
  put16(out, 1);
  put16(out, uint16_t(d_->bpp));
  put32(out, BI_RGB);
  put32(out, uint32_t(rb * d_->height));
  put32(out, 0);
  put32(out, 0);
  // Zero colours used stands for a full table, which matches the 2^bpp entries written below.
  put32(out, 0);
  put32(out, 0);
  for (const RgbQuad& q : d_->colors) {
    out.push_back(q.blue);
    out.push_back(q.green);
    out.push_back(q.red);
    out.push_back(0);
  }
  // Rows in the stored order (first row first).
  for (int32_t r = 0; r < d_->height; ++r) {
    const uint8_t* p = d_->bits + size_t(d_->rowBytes) * size_t(r);
    // Takes rb bytes, not the stride, so extra padding of wrapped rows is dropped.
    out.insert(out.end(), p, p + rb);
  }
  return out;
}

// Converts by colour, not by raw value, into new storage. The mono device flag is not carried
// over, even at 1 bpp.
Bitmap Bitmap::convert(int bpp, bool topDown, std::vector<RgbQuad> colors) const {
  if (!d_) return {};
  Bitmap out = create(d_->width, d_->height, bpp, topDown, std::move(colors));
  if (out.empty()) return out;
  // Built after create, so it sees the completed table, defaults included.
  raster::ColorMapper mapper(out.colorTable(), bpp);
  for (int32_t y = 0; y < d_->height; ++y)
    for (int32_t x = 0; x < d_->width; ++x) out.setPixelValue(x, y, mapper.map(pixel(x, y)));
  return out;
}

// ---- Palette ----

Palette::Palette(std::vector<PaletteEntry> entries)
    : entries_(std::make_shared<std::vector<PaletteEntry>>(std::move(entries))) {}

Palette Palette::defaultPalette() {
  std::vector<PaletteEntry> e;
  for (const RgbQuad& q : kStatic20) e.push_back({q.red, q.green, q.blue, 0});
  return Palette(std::move(e));
}

PaletteEntry Palette::entry(size_t index) const {
  if (!entries_ || index >= entries_->size()) return {};
  return (*entries_)[index];
}

std::vector<PaletteEntry> Palette::entries() const { return entries_ ? *entries_ : std::vector<PaletteEntry>{}; }

// Does not grow the palette: entries past its end are dropped, so resize has to come first.
void Palette::setEntries(size_t start, const std::vector<PaletteEntry>& entries) {
  if (!entries_) return;
  for (size_t i = 0; i < entries.size() && start + i < entries_->size(); ++i) (*entries_)[start + i] = entries[i];
}

// The flag is tested on the entry being replaced. The new entry brings its own flags, so one
// without PC_RESERVED shuts that slot to later animation.
void Palette::animate(size_t start, const std::vector<PaletteEntry>& entries) {
  if (!entries_) return;
  for (size_t i = 0; i < entries.size() && start + i < entries_->size(); ++i)
    if ((*entries_)[start + i].flags & PC_RESERVED) (*entries_)[start + i] = entries[i];
}

void Palette::resize(size_t count) {
  if (!entries_) entries_ = std::make_shared<std::vector<PaletteEntry>>();
  entries_->resize(count);
}

// An empty palette gives 0, the same answer as a match on the first entry.
uint16_t Palette::nearest(Color color) const {
  if (!entries_ || entries_->empty()) return 0;
  return uint16_t(raster::nearestEntry(*entries_, color));
}

}  // namespace plat
