// Conversions between plat's clipboard formats and MIME types.
#include "transfer.h"

#include "platform/base.h"
#include "platform/clipboard.h"
#include "platform/constants.h"

#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <cstring>

namespace plat::win {

namespace {

// Turns a format number into a MIME type through fixed cases, then a table of registered names,
// then a private prefix with the encoded name, and reads offered types back along the same three
// routes. Outgoing data passes through exportData and incoming data through importData, which
// refuses what is missing or too large. Bitmaps travel as BMP files, and both directions rely on
// dibPrefixBytes to find where the pixels start.
struct NamedMime {
  const char* name;
  const char* mime;
};

// Registered names that other programs know by a MIME type of their own.
const NamedMime kNamed[] = {
    {"Rich Text Format", "text/rtf"},
    {"PNG", "image/png"},
    {"Encapsulated PostScript", "application/postscript"},
};

// mimeOf writes this prefix and foreignFormats looks for it, so both must use this one constant.
constexpr const char* kPrivatePrefix = "application/x-iw-";

// Encoder and decoder both ask here. A '%' in a name is therefore written as %25 and is not
// mistaken for the start of an escape.
bool plainByte(unsigned char c) { return std::isalnum(c) || c == '.' || c == '_' || c == '-'; }

// A format name in a MIME type: UTF-8, other bytes as %XX.
QString encodeName(const std::string& name) {
  std::string utf8 = toUtf8(name), out;
  static const char* hex = "0123456789ABCDEF";
  for (unsigned char c : utf8) {
    if (plainByte(c)) {
      out += char(c);
    } else {
      out += '%';
      // High half first: a space is 0x20, so "My Format" becomes "My%20Format".
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return QString::fromStdString(out);
}

// Strict reverse of encodeName: a raw byte the encoder would have escaped, a broken escape or an
// empty result gives false and leaves name as it was.
bool decodeName(const QString& encoded, std::string& name) {
  std::string in = encoded.toStdString(), out;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      if (!plainByte(static_cast<unsigned char>(in[i]))) return false;
      out += in[i];
      continue;
    }
    // The digits are tested first because std::stoi throws on text that is no number. In "a%2" i
    // is 1 and i + 2 equals the size, 3, so the escape is cut short.
    if (i + 2 >= in.size() || !std::isxdigit(static_cast<unsigned char>(in[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(in[i + 2])))
      return false;
    out += char(std::stoi(in.substr(i + 1, 2), nullptr, 16));
    i += 2;
  }
  if (out.empty()) return false;
  name = fromUtf8(out);
  return true;
}

// Built byte by byte, so the host's byte order and the alignment of p do not matter.
uint32_t transferLe32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t transferLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The bytes of a packed DIB's header and colour table; 0 when the header is
// not one plat reads.
size_t dibPrefixBytes(const uint8_t* p, size_t size) {
  if (size < 12) return 0;
  uint32_t headerSize = transferLe32(p);
  // This short header has three-byte colour entries: 8 bits per pixel give 12 + 256 * 3 = 780.
  if (headerSize == 12) {
    uint16_t bits = transferLe16(p + 10);
    size_t colors = bits <= 8 ? size_t(1) << bits : 0;
    return 12 + colors * 3;
  }
  // The reads below reach byte 35, so a shorter buffer stops here. The result can still exceed
  // size, and both callers compare it.
  if (headerSize < 40 || headerSize > 124 || size < 40) return 0;
  uint16_t bits = transferLe16(p + 14);
  uint32_t compression = transferLe32(p + 16);
  uint32_t used = transferLe32(p + 32);
  if (used > 256) return 0;
  // A count of 0 means the full table for the depth: a 40-byte header with 4 bits per pixel gives
  // 40 + 16 * 4 = 104.
  size_t colors = used ? used : (bits <= 8 ? size_t(1) << bits : 0);
  size_t masks = (compression == BI_BITFIELDS && headerSize == 40) ? 12 : 0;
  return headerSize + masks + colors * 4;
}

}  // namespace

QString mimeOf(uint32_t format) {
  switch (format) {
    case CF_TEXT: return QStringLiteral("text/plain");
    case CF_DIB:
    case CF_BITMAP: return QStringLiteral("image/bmp");
    case CF_ENHMETAFILE: return QStringLiteral("image/emf");
    case CF_METAFILEPICT: return QStringLiteral("image/wmf");
    default: break;
  }
  std::string name = clipboardFormatName(format);
  if (name.empty()) return {};
  for (const NamedMime& n : kNamed)
    if (name == n.name) return QString::fromLatin1(n.mime);
  return QString::fromLatin1(kPrivatePrefix) + encodeName(name);
}

QStringList mimeTypesOf(const std::vector<uint32_t>& formats) {
  QStringList out;
  for (uint32_t f : formats) {
    QString m = mimeOf(f);
    // CF_DIB and CF_BITMAP share image/bmp, so the second one is dropped here.
    if (!m.isEmpty() && !out.contains(m)) out << m;
  }
  return out;
}

QByteArray exportData(uint32_t format, const std::vector<uint8_t>& data) {
  switch (format) {
    case CF_TEXT: {
      // Stops at the first NUL or the end of the data, so text without a terminator is not read
      // past its end.
      size_t n = 0;
      while (n < data.size() && data[n]) ++n;
      return QByteArray::fromStdString(toUtf8(std::string_view(reinterpret_cast<const char*>(data.data()), n)));
    }
    case CF_DIB:
    case CF_BITMAP: return bmpFileOfDib(data);
    case CF_METAFILEPICT:
      // The metafile follows the three fields of METAFILEPICT.
      if (data.size() < 12) return {};
      return QByteArray(reinterpret_cast<const char*>(data.data()) + 12, qsizetype(data.size() - 12));
    default: return QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
  }
}

bool dibOfBmpFile(const QByteArray& file, std::vector<uint8_t>& dib) {
  const auto* p = reinterpret_cast<const uint8_t*>(file.constData());
  size_t size = size_t(file.size());
  if (size < 14 + 12 || p[0] != 'B' || p[1] != 'M' || size > kMaxClipboardBytes) return false;
  uint32_t offBits = transferLe32(p + 10);
  size_t prefix = dibPrefixBytes(p + 14, size - 14);
  // The pixels may start later than the prefix ends, but not earlier. With a 40-byte header and no
  // colour table offBits must be at least 54; with 70, the 16 bytes between are left out.
  if (!prefix || 14 + prefix > size || offBits < 14 + prefix || offBits > size) return false;
  // The packed form has the pixels right after the colour table.
  dib.assign(p + 14, p + 14 + prefix);
  dib.insert(dib.end(), p + offBits, p + size);
  return !Bitmap::fromPackedDib(dib.data(), dib.size()).empty();
}

QByteArray bmpFileOfDib(const std::vector<uint8_t>& dib) {
  size_t prefix = dibPrefixBytes(dib.data(), dib.size());
  if (!prefix || prefix > dib.size()) return {};
  QByteArray out(14, 0);
  auto* p = reinterpret_cast<uint8_t*>(out.data());
  // A DIB of 1000 bytes with a prefix of 40 gives total 1014 and off 54, both stored low byte
  // first.
  uint32_t total = uint32_t(14 + dib.size()), off = uint32_t(14 + prefix);
  p[0] = 'B';
  p[1] = 'M';
  for (int i = 0; i < 4; ++i) {
    p[2 + i] = uint8_t(total >> (8 * i));
    p[10 + i] = uint8_t(off >> (8 * i));
  }
  out.append(reinterpret_cast<const char*>(dib.data()), qsizetype(dib.size()));
  return out;
}

std::vector<uint32_t> foreignFormats(const QMimeData& mime) {
  std::vector<uint32_t> out;
  auto add = [&](uint32_t f) {
    // Drops 0, and formats that several MIME types lead to, keeping the first place.
    if (f && std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
  };
  for (const QString& m : mime.formats()) {
    if (m == QLatin1String("text/plain") || m.startsWith(QLatin1String("text/plain;"))) {
      add(CF_TEXT);
    } else if (m == QLatin1String("image/bmp")) {
      add(CF_DIB);
      add(CF_BITMAP);
    } else if (m == QLatin1String("image/emf")) {
      add(CF_ENHMETAFILE);
    } else if (m == QLatin1String("image/wmf")) {
      add(CF_METAFILEPICT);
    } else if (m.startsWith(QLatin1String(kPrivatePrefix))) {
      std::string name;
      if (decodeName(m.mid(int(std::strlen(kPrivatePrefix))), name)) add(registerClipboardFormat(name));
    } else {
      for (const NamedMime& n : kNamed)
        if (m == QLatin1String(n.mime)) add(registerClipboardFormat(n.name));
    }
  }
  // An image in a type not listed above is still offered as a bitmap, since importData can convert
  // it through QImage.
  if (mime.hasImage()) {
    add(CF_DIB);
    add(CF_BITMAP);
  }
  return out;
}

bool importData(const QMimeData& mime, uint32_t format, std::vector<uint8_t>& out) {
  out.clear();
  if (format == CF_TEXT) {
    if (!mime.hasText()) return false;
    std::string text = fromUtf8(mime.text().toStdString());
    // A NUL inside ends the text, as CF_TEXT ends at its first NUL.
    size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    // The limit is >= here to leave room for the NUL added below.
    if (text.size() >= kMaxClipboardBytes) return false;
    out.assign(text.begin(), text.end());
    out.push_back(0);
    return true;
  }
  if (format == CF_DIB || format == CF_BITMAP) {
    // BMP bytes come first as they need no conversion; if they are absent or refused, the decoded
    // image is tried.
    if (mime.hasFormat(QStringLiteral("image/bmp")) && dibOfBmpFile(mime.data(QStringLiteral("image/bmp")), out))
      return true;
    if (!mime.hasImage()) return false;
    QImage image = qvariant_cast<QImage>(mime.imageData());
    // Reckoned at four bytes a pixel before anything is converted: 1920 x 1080 needs 8294400
    // bytes.
    if (image.isNull() || size_t(image.width()) * size_t(image.height()) * 4 > kMaxClipboardBytes) return false;
    image = image.convertToFormat(QImage::Format_RGB32);
    Bitmap b = Bitmap::create(image.width(), image.height(), 32);
    if (b.empty()) return false;
    // Copied row by row, as the two images need not lay out their rows alike in memory.
    for (int y = 0; y < image.height(); ++y) std::memcpy(b.row(y), image.constScanLine(y), size_t(image.width()) * 4);
    out = b.toPackedDib();
    return true;
  }
  QString m = mimeOf(format);
  if (m.isEmpty() || !mime.hasFormat(m)) return false;
  QByteArray bytes = mime.data(m);
  if (size_t(bytes.size()) > kMaxClipboardBytes) return false;
  if (format == CF_METAFILEPICT) {
    // MM_ANISOTROPIC, no extents, then the metafile.
    out = {8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  }
  out.insert(out.end(), bytes.begin(), bytes.end());
  return true;
}

}  // namespace plat::win
