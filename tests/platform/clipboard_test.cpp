// The clipboard: registered names, delayed rendering, formats in offer
// order, other programs' data (checked), what the desktop sees of ours, and
// data that outlives its window.
#include "platform/clipboard.h"

#include "window_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <stdexcept>

namespace {

using namespace wintest;

// Works the plat clipboard from two sides: as the window that owns it, and through
// QGuiApplication::clipboard(), which plays the desktop and other programs. SetUp makes the owner
// window and a RenderFormat handler; offer() fills the clipboard, and read() fetches a format
// back, which may run that handler. What is set through plat is then checked through Qt, and the
// other way round. A Qt request needs no openClipboard, so a render can start from either side.
std::vector<uint8_t> bytes(std::string_view s, bool nul = false) {
  std::vector<uint8_t> out(s.begin(), s.end());
  if (nul) out.push_back(0);
  return out;
}

class Clipboard : public Windows {
 protected:
  void SetUp() override {
    registerLogged("Logged");
    owner = popup({0, 0, 50, 50});
    handlers[Ev::RenderFormat] = [this](Event& e) -> intptr_t {
      // Requests are logged even for a format the handler has no data for, so tests can check how
      // often and in what order rendering ran.
      rendered.push_back(e.code);
      // The data is set without opening the clipboard here, as whoever asked for the format is
      // still waiting for it. The text is five bytes: caf, 0xE9 and the NUL.
      if (e.code == plat::CF_TEXT) plat::setClipboardData(plat::CF_TEXT, bytes("caf\xE9", true));
      if (e.code == rtf) plat::setClipboardData(rtf, bytes("{\\rtf1}"));
      return 0;
    };
  }
  // Offers CF_TEXT and RTF delayed, the marker without data, and a private
  // format at once.
  void offer() {
    ASSERT_TRUE(plat::openClipboard(owner));
    ASSERT_TRUE(plat::emptyClipboard());
    EXPECT_TRUE(plat::setClipboardDelayed(plat::CF_TEXT));
    EXPECT_TRUE(plat::setClipboardDelayed(rtf));
    EXPECT_TRUE(plat::setClipboardData(native, bytes("KVX5")));
    EXPECT_TRUE(plat::setClipboardDelayed(marker));
    ASSERT_TRUE(plat::closeClipboard());
  }
  // Opens and closes the clipboard itself, so it is for calls made while it is closed. ok tells an
  // empty format from a missing one, which an empty vector alone does not.
  std::vector<uint8_t> read(uint32_t format, bool* ok = nullptr) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(plat::openClipboard(owner));
    bool got = plat::getClipboardData(format, out);
    if (ok) *ok = got;
    plat::closeClipboard();
    return out;
  }

  WindowId owner = 0;
  uint32_t rtf = plat::registerClipboardFormat("Rich Text Format");
  uint32_t native = plat::registerClipboardFormat("Inkwright Native Transfer");
  uint32_t marker = plat::registerClipboardFormat("_Inkwright10Private_");
  std::vector<uint32_t> rendered;
};

TEST_F(Clipboard, OneNumberPerNameFromC000) {
  EXPECT_GE(marker, 0xC000u);
  EXPECT_EQ(plat::registerClipboardFormat("_INKWRIGHT10PRIVATE_"), marker) << "names ignore case";
  EXPECT_NE(rtf, marker);
  EXPECT_EQ(plat::clipboardFormatName(marker), "_Inkwright10Private_");
  // 0 stands for failure, as registered numbers start at 0xC000. A predefined format such as
  // CF_TEXT was never registered, so it has no name.
  EXPECT_EQ(plat::registerClipboardFormat(""), 0u);
  EXPECT_EQ(plat::clipboardFormatName(plat::CF_TEXT), "");
}

TEST_F(Clipboard, DelayedFormatsRenderOnRequestInOfferOrder) {
  offer();
  EXPECT_EQ(plat::clipboardOwner(), owner);
  EXPECT_EQ(plat::clipboardFormats(), (std::vector<uint32_t>{plat::CF_TEXT, rtf, native, marker}));
  EXPECT_TRUE(rendered.empty()) << "nothing rendered before it is asked for";
  EXPECT_EQ(read(plat::CF_TEXT), bytes("caf\xE9", true));
  // The second read finds the bytes the first one had rendered. The log is compared before marker
  // is read, since a request for marker would be logged too.
  EXPECT_EQ(read(plat::CF_TEXT), bytes("caf\xE9", true));
  EXPECT_EQ(rendered, (std::vector<uint32_t>{plat::CF_TEXT})) << "rendered once";
  bool ok = false;
  EXPECT_TRUE(read(marker, &ok).empty()) << "offered without data: shows but reads empty";
  EXPECT_TRUE(ok);
  EXPECT_TRUE(plat::isClipboardFormatAvailable(marker));
  std::vector<uint8_t> out;
  EXPECT_FALSE(plat::getClipboardData(plat::CF_TEXT, out)) << "the clipboard is not open";
  EXPECT_FALSE(plat::setClipboardData(plat::CF_TEXT, bytes("x"))) << "nor may it be written";
}

TEST_F(Clipboard, TheDesktopSeesMimeTypesAndRendersThroughQt) {
  offer();
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  QStringList formats = mime->formats();
  EXPECT_TRUE(formats.contains("text/plain"));
  EXPECT_TRUE(formats.contains("text/rtf"));
  EXPECT_TRUE(formats.contains("application/x-iw-Inkwright%20Native%20Transfer"));
  EXPECT_EQ(mime->data("text/rtf"), QByteArray("{\\rtf1}")) << "rendered when the desktop asks";
  EXPECT_EQ(mime->text(), QString::fromUtf8("caf\xC3\xA9")) << "code page to UTF-8, without the NUL";
  // The order follows the two requests above, not the offer, which had CF_TEXT first; listing the
  // formats rendered nothing.
  EXPECT_EQ(rendered, (std::vector<uint32_t>{rtf, plat::CF_TEXT}));
}

TEST_F(Clipboard, AnotherOwnersDataDropsOursAndIsChecked) {
  offer();
  // Setting text straight through Qt acts as another program, so plat's owner becomes 0 and our
  // four formats go.
  QGuiApplication::clipboard()->setText(QString::fromUtf8("na\xC3\xAFve\nline"));
  EXPECT_EQ(plat::clipboardOwner(), 0u);
  EXPECT_EQ(plat::clipboardFormats(), (std::vector<uint32_t>{plat::CF_TEXT}));
  EXPECT_EQ(read(plat::CF_TEXT), bytes("na\xEFve\nline", true)) << "UTF-8 to the code page, NUL-ended";
  bool ok = true;
  read(rtf, &ok);
  EXPECT_FALSE(ok);

  auto* m = new QMimeData();
  // The explicit length, 3 + 1 + 4 = 8, carries the text past its NUL; without it the string would
  // end at cut. The clipboard takes ownership of m.
  m->setText(QString::fromLatin1("cut\0here", 8));
  QGuiApplication::clipboard()->setMimeData(m);
  EXPECT_EQ(read(plat::CF_TEXT), bytes("cut", true)) << "CF_TEXT ends at its first NUL";
}

TEST_F(Clipboard, ForeignBitmapsHaveTheirHeadersChecked) {
  // Rows of 3 x 3 = 9 bytes are padded to 12, so two rows take 24 and the packed DIB with its
  // 40-byte header is 64 bytes; the file around it is 78.
  plat::Bitmap b = plat::Bitmap::create(3, 2, 24);
  b.setPixelValue(1, 1, 0x00FF0000);
  std::vector<uint8_t> dib = b.toPackedDib();
  // A BMP file: "BM", the size, two reserved words, the pixels' offset.
  auto file = [&](uint32_t offBits) {
    QByteArray f("BM", 2);
    uint32_t size = uint32_t(14 + dib.size());
    for (uint32_t v : {size, 0u, offBits}) f.append(reinterpret_cast<const char*>(&v), 4);
    f.append(reinterpret_cast<const char*>(dib.data()), qsizetype(dib.size()));
    return f;
  };
  auto* good = new QMimeData();
  // The pixels begin after the 14-byte file header and the 40-byte DIB header. CF_DIB has no file
  // header, so it must give back exactly the packed bytes.
  good->setData("image/bmp", file(14 + 40));
  QGuiApplication::clipboard()->setMimeData(good);
  EXPECT_EQ(plat::clipboardFormats(), (std::vector<uint32_t>{plat::CF_DIB, plat::CF_BITMAP}));
  EXPECT_EQ(read(plat::CF_DIB), dib);
  plat::Bitmap back = plat::clipboardBitmap();
  ASSERT_FALSE(back.empty());
  EXPECT_EQ(back.pixel(1, 1), plat::rgb(255, 0, 0));

  struct Case {
    const char* label;
    QByteArray data;
  } bad[] = {
      {"pixels past the end", file(uint32_t(14 + dib.size() + 10))},
      {"pixels inside the header", file(20)},
      {"truncated", file(14 + 40).left(30)},
      {"no BM", QByteArray("XX") + file(14 + 40).mid(2)},
  };
  // In a file of 78 bytes an offset of 88 lies past the end, 20 falls inside the DIB header, and
  // cutting to 30 leaves only 16 of that header's 40 bytes. The last case spoils the signature
  // alone.
  for (const Case& c : bad) {
    auto* m = new QMimeData();
    m->setData("image/bmp", c.data);
    QGuiApplication::clipboard()->setMimeData(m);
    bool ok = true;
    read(plat::CF_DIB, &ok);
    EXPECT_FALSE(ok) << c.label;
  }
}

TEST_F(Clipboard, DataRenderedAtQuitOutlivesItsWindow) {
  handlers[Ev::RenderAllFormats] = [&](Event&) -> intptr_t {
    plat::setClipboardData(plat::CF_TEXT, bytes("kept", true));
    return 0;
  };
  offer();
  // Destroying the owner runs RenderAllFormats, the last chance to supply delayed data. Afterwards
  // no window is left to ask, so rtf stays on offer but reads empty.
  plat::destroy(owner);
  EXPECT_EQ(plat::clipboardOwner(), 0u);
  WindowId reader = popup({0, 0, 10, 10});
  std::vector<uint8_t> out;
  ASSERT_TRUE(plat::openClipboard(reader));
  EXPECT_TRUE(plat::getClipboardData(plat::CF_TEXT, out));
  EXPECT_EQ(out, bytes("kept", true));
  out.clear();
  EXPECT_TRUE(plat::getClipboardData(rtf, out));
  EXPECT_TRUE(out.empty()) << "never rendered: empty";
  plat::closeClipboard();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("kept"));
}

TEST_F(Clipboard, BitmapsAndDibsStandInForEachOther) {
  plat::Bitmap b = plat::Bitmap::create(2, 2, 32);
  b.setPixelValue(0, 0, 0x0000FF00);
  ASSERT_TRUE(plat::openClipboard(owner));
  plat::emptyClipboard();
  EXPECT_TRUE(plat::setClipboardBitmap(b));
  plat::closeClipboard();
  std::vector<uint8_t> dib = read(plat::CF_DIB);
  plat::Bitmap fromDib = plat::Bitmap::fromPackedDib(dib.data(), dib.size());
  ASSERT_FALSE(fromDib.empty());
  EXPECT_EQ(fromDib.pixel(0, 0), plat::rgb(0, 255, 0));
  EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat("image/bmp"));
}

TEST_F(Clipboard, AnExceptionInARenderForQtIsThrownFromTheNextPlatCall) {
  handlers[Ev::RenderFormat] = [](Event&) -> intptr_t { throw std::runtime_error("render failed"); };
  offer();
  QByteArray data;
  // The handler throws while Qt is the caller, so plat must hold the exception back: Qt gets empty
  // data, and the peekEvent below throws it.
  EXPECT_NO_THROW(data = QGuiApplication::clipboard()->mimeData()->data("text/plain"));
  EXPECT_TRUE(data.isEmpty());
  Event e;
  EXPECT_THROW(plat::peekEvent(e, 0, Ev::Null, Ev::Null, true), std::runtime_error);
}

}  // namespace

namespace {

// A listening window hears of every change of the contents, another
// program's and our own; one that stopped listening, or went away, does not.
TEST_F(Clipboard, ListenersAreToldOfEveryChange) {
  int updates = 0;
  handlers[Ev::ClipboardUpdate] = [&updates](Event&) -> intptr_t {
    ++updates;
    return 0;
  };
  EXPECT_FALSE(plat::removeClipboardFormatListener(owner));
  ASSERT_TRUE(plat::addClipboardFormatListener(owner));
  EXPECT_TRUE(plat::addClipboardFormatListener(owner)) << "a second call adds nothing";
  QGuiApplication::clipboard()->setText(QStringLiteral("from elsewhere"));
  ASSERT_TRUE(runUntil([&] { return updates >= 1; }));
  // runUntil stops at the first notice; draining lets a surplus one arrive before the exact count
  // is checked.
  drain();
  EXPECT_EQ(updates, 1) << "one notice per change, however often the window asked";
  offer();
  ASSERT_TRUE(runUntil([&] { return updates >= 2; }));
  EXPECT_TRUE(plat::removeClipboardFormatListener(owner));
  QGuiApplication::clipboard()->setText(QStringLiteral("again"));
  drain();
  // One notice came from the first setText and one from the whole of offer(), however many formats
  // it set. The last setText came after the removal.
  EXPECT_EQ(updates, 2);
  EXPECT_FALSE(plat::addClipboardFormatListener(0));
}

}  // namespace
