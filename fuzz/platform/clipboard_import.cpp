// Fuzz target: what another program puts on the clipboard (the same
// conversions serve data dragged in from another program). The input is a
// list of MIME types with their bytes; plat lists the formats they offer and
// reads each one: text ends at its first NUL and once, a DIB is one plat
// reads, a metafile picture has its header, a bitmap is made or refused,
// and nothing is read out of bounds.
//
// Input: records of a kind byte, a 16-bit little-endian length and that
// many bytes. Kinds pick text/plain (with and without a charset),
// image/bmp, image/emf, image/wmf, text/rtf, image/png,
// application/postscript, or a private type whose name is the first part of
// the bytes (its length in the first byte).
#include "platform/app.h"
#include "platform/clipboard.h"
#include "platform/constants.h"
#include "platform/gfx.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

const char* const kTypes[] = {
    "text/plain", "text/plain;charset=utf-8", "image/bmp", "image/emf", "image/wmf",
    "text/rtf", "image/png", "application/postscript",
};
constexpr size_t kTypeCount = sizeof kTypes / sizeof kTypes[0];

bool Started() {
  static const bool started = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return plat::init(0, nullptr);
  }();
  return started;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (size_t(1) << 20) || !Started()) return 0;
  auto* mime = new QMimeData();
  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t kind = data[at];
    size_t length = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
    at += 3;
    length = std::min(length, size - at);
    const char* bytes = reinterpret_cast<const char*>(data + at);
    at += length;
    if (kind % (kTypeCount + 1) < kTypeCount) {
      mime->setData(QString::fromLatin1(kTypes[kind % (kTypeCount + 1)]), QByteArray(bytes, qsizetype(length)));
      continue;
    }
    const size_t nameLength = length ? std::min(size_t(uint8_t(bytes[0])), length - 1) : 0;
    const QString name = QString::fromLatin1(bytes + 1, qsizetype(nameLength));
    mime->setData(QStringLiteral("application/x-iw-") + name,
                  QByteArray(bytes + 1 + nameLength, qsizetype(length - (length ? 1 : 0) - nameLength)));
  }
  QGuiApplication::clipboard()->setMimeData(mime);

  const std::vector<uint32_t> formats = plat::clipboardFormats();
  for (size_t i = 0; i < formats.size(); ++i)
    Check(formats[i] != 0 && std::count(formats.begin(), formats.end(), formats[i]) == 1);
  Check(plat::openClipboard(0));
  for (uint32_t format : formats) {
    std::vector<uint8_t> got;
    if (!plat::getClipboardData(format, got)) continue;
    switch (format) {
      case plat::CF_TEXT:
        Check(!got.empty() && got.back() == 0 && std::count(got.begin(), got.end(), 0) == 1);
        break;
      case plat::CF_DIB:
      case plat::CF_BITMAP:
        Check(!plat::Bitmap::fromPackedDib(got.data(), got.size()).empty());
        break;
      case plat::CF_METAFILEPICT:
        Check(got.size() >= 12 && got[0] == 8);
        break;
      default: break;
    }
  }
  Check(plat::closeClipboard());
  const plat::Bitmap bitmap = plat::clipboardBitmap();
  if (!bitmap.empty()) {
    volatile uint32_t sum = 0;
    for (int32_t y = 0; y < bitmap.height() && y < 64; ++y)
      for (int32_t x = 0; x < bitmap.width() && x < 64; ++x) sum = sum + bitmap.pixel(x, y);
  }
  return 0;
}
