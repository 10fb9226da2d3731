// Data between plat's numbered formats and the MIME types of the desktop,
// for the clipboard and drag and drop. Data of other programs is checked
// here. Internal to iwplat.
#pragma once

#include "platform/gfx.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class QMimeData;

namespace plat::win {

// The MIME type other programs see for a format; empty when it stays ours.
QString mimeOf(uint32_t format);
// The MIME types of formats offered in order, each once.
QStringList mimeTypesOf(const std::vector<uint32_t>& formats);
// Plat's data of a format as other programs get it.
QByteArray exportData(uint32_t format, const std::vector<uint8_t>& data);
// The formats another program's data offers, in its order.
std::vector<uint32_t> foreignFormats(const QMimeData& mime);
// A format of another program's data, converted and checked; false when it
// is absent, malformed or larger than kMaxClipboardBytes.
bool importData(const QMimeData& mime, uint32_t format, std::vector<uint8_t>& out);

// A BMP file's packed DIB (its file header checked against the data), and
// the other way round.
bool dibOfBmpFile(const QByteArray& file, std::vector<uint8_t>& dib);
QByteArray bmpFileOfDib(const std::vector<uint8_t>& dib);

}  // namespace plat::win
