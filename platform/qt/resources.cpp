// The .iwr reader and the resource module.
#include "platform/resources.h"

#include "platform/constants.h"
#include "platform/sys.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <cctype>

namespace fs = std::filesystem;

namespace plat {

namespace {

// Builds the one map key used for storing and for lookup. A number becomes "#" plus decimal
// digits, so 10 gives "#10". A name has A to Z lowered, so "Post" and "POST" both give "post".
// Bytes outside A to Z stay as they are.
std::string keyOf(const ResId& id) {
  if (!id.isName()) return "#" + std::to_string(id.num);
  std::string k = id.name;
  for (char& c : k)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return k;
}

// The parser stores no entry with an empty file list, and cursorFile and bitmapFile rely on that
// when they take the first file. The hotspot is set for cursors alone.
struct ImageRes {
  std::vector<fs::path> files;
  Point hotspot;
};

}  // namespace

// The string keys come from keyOf, so a lookup has to go through it too. Plain strings are keyed
// by number, and raw resources by the pair of type key and id key.
struct Module::Data {
  std::map<std::string, std::vector<std::string>> lists;
  std::map<uint32_t, std::string> strings;
  std::map<std::string, DlgTemplate> dialogs;
  std::map<std::string, std::vector<MenuItem>> menus;
  std::map<std::string, std::vector<Accel>> accels;
  std::map<std::string, ImageRes> cursors, icons, bitmaps;
  std::map<std::pair<std::string, std::string>, std::string> raw;
};

namespace {

// ---- tokens ----

struct Token {
  enum Kind { Word, Number, String } kind = Word;
  std::string text;   // word, or the string's bytes (UTF-8 as written)
  // Meaningful only when kind is Number; text then still holds the number as it was spelled.
  int64_t number = 0;
};

// Thrown by fail and caught in Module::parse, which turns it into the "file:line: message" text.
struct ParseFailure {
  size_t line;
  std::string message;
};

// Does not return, so the parser's code after a failed check can take the check as passed.
[[noreturn]] void fail(size_t line, std::string message) { throw ParseFailure{line, std::move(message)}; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads an optional minus, then decimal or 0x digits, and leaves value untouched on failure. The
// magnitude must fit 32 bits: "4294967295" passes and "4294967296" fails, while "-0x10" gives -16.
bool parseNumber(std::string_view s, int64_t& value) {
  bool negative = !s.empty() && s[0] == '-';
  if (negative) s.remove_prefix(1);
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  // Ten digits are enough for the largest 32-bit decimal value. Longer spellings are refused even
  // when the extra digits are leading zeros.
  if (s.empty() || s.size() > 10) return false;
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  // The whole text must be consumed, so "12ab" fails although from_chars reads the 12. A second
  // minus fails as well, because v is unsigned.
  if (ec != std::errc() || end != s.data() + s.size() || v > 0xFFFFFFFFull) return false;
  value = negative ? -int64_t(v) : int64_t(v);
  return true;
}

// Splits one line into tokens that own their text. Blanks separate tokens, but a quote also ends a
// word, so abc"def" gives a word and a string.
std::vector<Token> tokenize(std::string_view line, size_t lineNo) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // A comment starts at a '#' outside a string, even right behind a word: 12#note is the number
    // 12.
    if (c == '#') break;
    if (c == '"') {
      Token t;
      t.kind = Token::String;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d != '\\') {
          t.text += d;
          continue;
        }
        // A string cannot run on to the next line, so a backslash as the last character has
        // nothing to escape.
        if (i >= line.size()) fail(lineNo, "unfinished escape in string");
        char e = line[i++];
        switch (e) {
          case 'n': t.text += '\n'; break;
          case 't': t.text += '\t'; break;
          case 'r': t.text += '\r'; break;
          case '\\': t.text += '\\'; break;
          case '"': t.text += '"'; break;
          case '0': t.text += '\0'; break;
          case 'x': {
            // Exactly two hex digits are taken: \x412 gives the byte 0x41 followed by the
            // character 2. Both positions are checked before either is used.
            if (i + 1 >= line.size() || hexValue(line[i]) < 0 || hexValue(line[i + 1]) < 0)
              fail(lineNo, "bad \\x escape in string");
            t.text += char(hexValue(line[i]) * 16 + hexValue(line[i + 1]));
            i += 2;
            break;
          }
          default: fail(lineNo, std::string("unknown escape \\") + e + " in string");
        }
      }
      if (!closed) fail(lineNo, "string without closing quote");
      // The limit counts the bytes after escapes are resolved, not the characters typed.
      if (t.text.size() > kMaxResourceTextBytes) fail(lineNo, "string too long");
      tokens.push_back(std::move(t));
      continue;
    }
    // The character at i is no blank, quote or '#', so the word gets at least one character and
    // t.text[0] below exists.
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '"' &&
           line[i] != '#')
      ++i;
    Token t;
    t.text = std::string(line.substr(start, i - start));
    int64_t n = 0;
    // A token that starts like a number must be one in full. "-5" is a number and "5x" fails, but
    // a lone "-" stays a word.
    if ((std::isdigit((unsigned char)t.text[0]) || t.text[0] == '-') && parseNumber(t.text, n)) {
      t.kind = Token::Number;
      t.number = n;
    } else if (std::isdigit((unsigned char)t.text[0]) || (t.text[0] == '-' && t.text.size() > 1)) {
      fail(lineNo, "bad number '" + t.text + "'");
    }
    tokens.push_back(std::move(t));
  }
  return tokens;
}

// ---- the parser ----

class Parser {
 public:
  // Keeps a view of text and a reference to out, so both must outlive the parser. An empty baseDir
  // means that file names are checked for form but not looked up on disk.
  Parser(std::string_view text, const fs::path& baseDir, Module::Data& out)
      : text_(text), baseDir_(baseDir), out_(out) {}

  // Dispatches on the first word of each line that has tokens. Each handler reads its own block to
  // the end, so the loop resumes on the line after it.
  void run() {
    if (text_.size() > kMaxResourceFileBytes) fail(1, "file too large");
    while (nextLine()) {
      if (tokens_.empty()) continue;
      // A reference into tokens_, which the next line read replaces. The handler gets it only for
      // images, which stay on this one line.
      const std::string& kw = word(0, "a resource kind");
      if (kw == "stringlist") stringList();
      else if (kw == "strings") stringTable();
      else if (kw == "dialog") dialog();
      else if (kw == "menu") menu();
      else if (kw == "accelerators") accelerators();
      else if (kw == "cursor" || kw == "icon" || kw == "bitmap") image(kw);
      else if (kw == "post") post();
      else if (kw == "data") data();
      else if (kw == "uilist") uilist();
      else fail(lineNo_, "unknown resource kind '" + kw + "'");
    }
  }

 private:
  // Reads the next line into tokens_; false at the end of the text.
  bool nextLine() {
    if (pos_ >= text_.size()) return false;
    size_t nl = text_.find('\n', pos_);
    // Without a final newline the rest of the text is the last line. A newline at the very end
    // does not produce one more empty line.
    line_ = text_.substr(pos_, nl == std::string_view::npos ? std::string_view::npos : nl - pos_);
    pos_ = nl == std::string_view::npos ? text_.size() : nl + 1;
    ++lineNo_;
    tokens_ = tokenize(line_, lineNo_);
    return true;
  }

  // Lines of a block up to its "end"; false at "end".
  bool blockLine(const char* what) {
    for (;;) {
      // Reaching the end of the text inside a block is an error, so a caller's loop ends only at
      // "end".
      if (!nextLine()) fail(lineNo_, std::string("missing 'end' of ") + what);
      if (tokens_.empty()) continue;
      // Only the bare word closes a block; a quoted "end" is ordinary content, such as a list
      // item.
      if (tokens_[0].kind == Token::Word && tokens_[0].text == "end") {
        if (tokens_.size() != 1) fail(lineNo_, "unexpected text after 'end'");
        return false;
      }
      return true;
    }
  }

  // Gives the token at i or fails naming what was expected. The reference holds until tokens_ is
  // next replaced or cleared.
  const Token& at(size_t i, const char* what) {
    if (i >= tokens_.size()) fail(lineNo_, std::string("missing ") + what);
    return tokens_[i];
  }
  const std::string& word(size_t i, const char* what) {
    const Token& t = at(i, what);
    if (t.kind != Token::Word) fail(lineNo_, std::string("expected ") + what);
    return t.text;
  }
  // Both limits are inclusive. Callers narrow the result to 16 or 32 bits and rely on this check
  // for the range.
  int64_t number(size_t i, const char* what, int64_t lo, int64_t hi) {
    const Token& t = at(i, what);
    if (t.kind != Token::Number) fail(lineNo_, std::string("expected a number for ") + what);
    if (t.number < lo || t.number > hi) fail(lineNo_, std::string(what) + " out of range");
    return t.number;
  }
  // A quoted string, converted to the process code page.
  std::string text(size_t i, const char* what) {
    const Token& t = at(i, what);
    if (t.kind != Token::String) fail(lineNo_, std::string("expected a quoted ") + what);
    return fromUtf8(t.text);
  }
  ResId resId(size_t i, const char* what) {
    const Token& t = at(i, what);
    // An unquoted number makes a numeric id; words and quoted strings make a name. So 5 and "5"
    // are different ids, with the keys "#5" and "5".
    if (t.kind == Token::Number) {
      if (t.number < 0 || t.number > 0xFFFF) fail(lineNo_, std::string(what) + " out of range");
      return ResId(uint32_t(t.number));
    }
    if (t.text.empty()) fail(lineNo_, std::string("empty ") + what);
    return ResId(t.text);
  }
  // Flags: constant names or numbers joined by '|'.
  uint32_t flags(size_t i, const char* what) {
    const Token& t = at(i, what);
    // A single number is cut to 32 bits, so -1 sets every bit.
    if (t.kind == Token::Number) return uint32_t(t.number);
    if (t.kind != Token::Word) fail(lineNo_, std::string("expected ") + what);
    uint32_t result = 0;
    std::string_view rest = t.text;
    // Takes one part per turn, up to the next bar, and ORs its value in. The list is a single
    // word, so it cannot have blanks around its bars.
    while (!rest.empty()) {
      size_t bar = rest.find('|');
      std::string_view part = rest.substr(0, bar);
      int64_t n = 0;
      uint32_t v = 0;
      if (!part.empty() && parseNumber(part, n)) v = uint32_t(n);
      else if (!constantValue(part, v)) fail(lineNo_, "unknown flag '" + std::string(part) + "'");
      result |= v;
      rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    }
    return result;
  }
  // count is the number of tokens the line may have, so the first extra one sits at that index.
  void noMore(size_t count) {
    if (tokens_.size() > count) fail(lineNo_, "unexpected '" + tokens_[count].text + "'");
  }
  template <typename Map>
  void unique(Map& map, const std::string& key, const char* what) {
    // Covers only what this text has defined so far; clashes with files loaded before are found
    // later by firstClash.
    if (map.count(key)) fail(lineNo_, std::string("duplicate ") + what + " " + key);
  }
  // Four numbers after "rect" at i.
  Rect rect(size_t i) {
    // Uses five tokens, i to i + 4, which is why the dialog code looks for options five places
    // after the "rect" word.
    if (word(i, "'rect'") != "rect") fail(lineNo_, "expected 'rect'");
    int32_t v[4];
    for (int k = 0; k < 4; ++k) v[k] = int32_t(number(i + 1 + k, "a rectangle value", -32768, 32767));
    // The text gives position and size, the result holds edges: 10 20 100 50 becomes 10, 20, 110,
    // 70. With the limits above the sums stay within 65534.
    return {v[0], v[1], v[0] + v[2], v[1] + v[3]};
  }
  fs::path file(size_t i) {
    const Token& t = at(i, "a file name");
    if (t.text.empty()) fail(lineNo_, "empty file name");
    fs::path p(t.text);
    if (p.is_absolute()) fail(lineNo_, "file names are relative to the resource folder");
    // Compared part by part, so a name such as "a..b.png" passes while "x/../y" does not.
    for (const auto& part : p)
      if (part == "..") fail(lineNo_, "file names may not leave the resource folder");
    if (!baseDir_.empty()) {
      // With the error code an unreadable path counts as missing instead of throwing a filesystem
      // exception.
      std::error_code ec;
      if (!fs::is_regular_file(baseDir_ / p, ec)) fail(lineNo_, "missing file '" + t.text + "'");
      return baseDir_ / p;
    }
    return p;
  }
  // The text of a heredoc introduced by "<<TAG" at i, up to a line "TAG".
  std::string heredoc(size_t i) {
    // Refers into tokens_, so the tag is copied out before the tokens are cleared.
    const std::string& intro = word(i, "'<<TAG'");
    if (intro.size() < 3 || intro.compare(0, 2, "<<") != 0) fail(lineNo_, "expected '<<TAG'");
    std::string tag = intro.substr(2);
    noMore(i + 1);
    // Kept so that a missing or overlong block is reported at its header and not at the last line
    // read.
    size_t startLine = lineNo_;
    std::string body;
    for (;;) {
      if (pos_ >= text_.size()) fail(startLine, "missing closing '" + tag + "'");
      // Lines are taken raw from text_ and not through tokenize, so '#', quotes and backslashes in
      // the body stay as written.
      size_t nl = text_.find('\n', pos_);
      std::string_view l = text_.substr(pos_, nl == std::string_view::npos ? std::string_view::npos : nl - pos_);
      pos_ = nl == std::string_view::npos ? text_.size() : nl + 1;
      ++lineNo_;
      // Lets a file with CRLF line ends match the tag, and gives the body plain '\n' line ends.
      if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
      // The closing line must equal the tag exactly; an indented tag is body text.
      if (l == tag) break;
      body.append(l);
      body += '\n';
      if (body.size() > kMaxResourceTextBytes) fail(startLine, "block too long");
    }
    // The header's tokens no longer belong to the current line. Callers must read what they need
    // from them before calling heredoc, and later failures carry the closing line's number.
    tokens_.clear();
    return body;
  }

  // The key of a block whose header is "kind id" alone; fails on a
  // resource of that kind already defined.
  template <typename Map>
  std::string blockKey(Map& map, const char* idWhat, const char* kindWhat) {
    ResId id = resId(1, idWhat);
    noMore(2);
    std::string key = keyOf(id);
    // Checked before the block is read, so a duplicate is reported at its header line.
    unique(map, key, kindWhat);
    return key;
  }

  // Reads quoted items, each with an optional leading number. Item numbers start at 1, and an item
  // without one follows the item before it.
  void stringList() {
    std::string key = blockKey(out_.lists, "list id", "string list");
    std::vector<std::string> items;
    while (blockLine("stringlist")) {
      size_t i = 0;
      if (tokens_[0].kind == Token::Number) {
        int64_t n = number(0, "item number", 1, kMaxListItem);
        // The number must be above the count so far, or it would fall on an item already there.
        if (uint64_t(n) <= items.size()) fail(lineNo_, "item numbers must rise");
        items.resize(size_t(n - 1));
        i = 1;
      }
      if (items.size() >= kMaxListItem) fail(lineNo_, "too many items");
      items.push_back(text(i, "item text"));
      noMore(i + 1);
    }
    out_.lists[key] = std::move(items);
  }

  // The block has no id of its own: several "strings" blocks add to one table, and an id may occur
  // only once among them.
  void stringTable() {
    noMore(1);
    while (blockLine("strings")) {
      uint32_t id = uint32_t(number(0, "string id", 0, 0xFFFF));
      if (out_.strings.count(id)) fail(lineNo_, "duplicate string " + std::to_string(id));
      out_.strings[id] = text(1, "string text");
      noMore(2);
    }
  }

  void dialog() {
    DlgTemplate d;
    ResId id = resId(1, "dialog id");
    std::string key = keyOf(id);
    unique(out_.dialogs, key, "dialog");
    d.title = text(2, "dialog title");
    d.dlu = rect(3);
    // The id, title and rectangle fill tokens 1 to 7. Options may follow in any order, each
    // stepping over its own values, and a repeated one replaces the earlier.
    for (size_t i = 8; i < tokens_.size();) {
      const std::string& opt = word(i, "a dialog option");
      if (opt == "font") {
        d.font = text(i + 1, "font name");
        d.pt = uint16_t(number(i + 2, "point size", 1, 255));
        i += 3;
      } else if (opt == "style") {
        d.style = flags(i + 1, "style");
        i += 2;
      } else if (opt == "exstyle") {
        d.exStyle = flags(i + 1, "extended style");
        i += 2;
      } else if (opt == "class") {
        d.cls = text(i + 1, "class name");
        i += 2;
      } else {
        fail(lineNo_, "unknown dialog option '" + opt + "'");
      }
    }
    while (blockLine("dialog")) {
      if (word(0, "'control'") != "control") fail(lineNo_, "expected 'control'");
      DlgItem item;
      // The allowed -1 is stored as 0xFFFF in the 16-bit field.
      item.id = uint16_t(number(1, "control id", -1, 0xFFFF));
      const Token& cls = at(2, "control class");
      item.cls = cls.kind == Token::String ? cls.text : cls.text;
      if (cls.kind == Token::Number) fail(lineNo_, "expected a control class");
      item.text = text(3, "control text");
      item.dlu = rect(4);
      // A control has its class at 2 and its text at 3, so its rectangle starts at 4 and its
      // options at 9.
      for (size_t i = 9; i < tokens_.size();) {
        const std::string& opt = word(i, "a control option");
        if (opt == "style") item.style = flags(i + 1, "style");
        else if (opt == "exstyle") item.exStyle = flags(i + 1, "extended style");
        else fail(lineNo_, "unknown control option '" + opt + "'");
        i += 2;
      }
      d.items.push_back(std::move(item));
    }
    out_.dialogs[key] = std::move(d);
  }

  // Reads entries up to the "end" of this level. A popup calls it again for its own block, so each
  // popup needs an "end" of its own.
  void menuItems(std::vector<MenuItem>& items, int depth) {
    // Bounds the recursion, and so the stack use, whatever the text holds. The top level counts as
    // depth 1.
    if (depth > kMaxResourceNesting) fail(lineNo_, "menus nested too deeply");
    while (blockLine("menu")) {
      const std::string& kw = word(0, "'item', 'popup' or 'separator'");
      MenuItem m;
      if (kw == "separator") {
        noMore(1);
        m.flags = MF_SEPARATOR;
      } else if (kw == "item" || kw == "popup") {
        size_t i = 1;
        // Only an item has an id. Its text is therefore token 2 and a popup's is token 1, and i
        // moves past whatever was read.
        if (kw == "item") m.id = uint16_t(number(i++, "command id", 0, 0xFFFF));
        m.text = text(i++, "item text");
        if (i < tokens_.size()) {
          if (word(i, "'flags'") != "flags") fail(lineNo_, "expected 'flags'");
          m.flags = flags(i + 1, "menu flags");
          noMore(i + 2);
        }
        if (kw == "popup") {
          // Added to any flags given in the text, so a popup is marked even when its line has
          // none.
          m.flags |= MF_POPUP;
          // The nested read replaces tokens_, which kw refers to, so kw must not be used after
          // this call.
          menuItems(m.items, depth + 1);
        }
      } else {
        fail(lineNo_, "unknown menu entry '" + kw + "'");
      }
      items.push_back(std::move(m));
    }
  }

  void menu() {
    std::string key = blockKey(out_.menus, "menu id", "menu");
    std::vector<MenuItem> items;
    menuItems(items, 1);
    out_.menus[key] = std::move(items);
  }

  void accelerators() {
    std::string key = blockKey(out_.accels, "table id", "accelerator table");
    std::vector<Accel> table;
    while (blockLine("accelerators")) {
      if (word(0, "'key'") != "key") fail(lineNo_, "expected 'key'");
      Accel a;
      const Token& k = at(1, "key");
      uint32_t vk = 0;
      if (k.kind == Token::String) {
        // Counts bytes, so a character that takes two or more bytes in UTF-8 is refused.
        if (k.text.size() != 1) fail(lineNo_, "a key character must be one character");
        a.key = uint8_t(k.text[0]);
      } else if (k.kind == Token::Number) {
        a.key = uint16_t(number(1, "key", 0, 0xFFFF));
      } else if (k.text.compare(0, 3, "VK_") == 0 && constantValue(k.text, vk)) {
        a.key = uint16_t(vk);
        // A key given by VK_ name is a virtual key without a VIRTKEY modifier; characters and
        // numbers need the modifier for that.
        a.flags |= FVIRTKEY;
      } else {
        fail(lineNo_, "unknown key '" + k.text + "'");
      }
      a.cmd = uint16_t(number(2, "command id", 0, 0xFFFF));
      // All modifiers are read before the letter is folded below, since VIRTKEY decides it. With
      // VIRTKEY the key "c" becomes 67, without it 99 stays.
      for (size_t i = 3; i < tokens_.size(); ++i) {
        const std::string& m = word(i, "a modifier");
        if (m == "VIRTKEY") a.flags |= FVIRTKEY;
        else if (m == "CONTROL") a.flags |= FCONTROL;
        else if (m == "SHIFT") a.flags |= FSHIFT;
        else if (m == "ALT") a.flags |= FALT;
        else if (m == "NOINVERT") a.flags |= FNOINVERT;
        else fail(lineNo_, "unknown modifier '" + m + "'");
      }
      // A character key marked VIRTKEY means the key with that letter.
      if ((a.flags & FVIRTKEY) && k.kind == Token::String && a.key >= 'a' && a.key <= 'z') a.key -= 32;
      table.push_back(a);
    }
    out_.accels[key] = std::move(table);
  }

  // Handles a one-line resource for three kinds. kind refers to the line's first token, which
  // holds because no further line is read here.
  void image(const std::string& kind) {
    ResId id = resId(1, "image id");
    std::string key = keyOf(id);
    auto& map = kind == "cursor" ? out_.cursors : kind == "icon" ? out_.icons : out_.bitmaps;
    unique(map, key, kind.c_str());
    ImageRes res;
    bool hotspot = false;
    for (size_t i = 2; i < tokens_.size();) {
      const std::string& opt = word(i, "'file'");
      if (opt == "file") {
        res.files.push_back(file(i + 1));
        // An icon may repeat "file" to list several images; the order written is the order
        // iconFiles returns.
        i += 2;
      } else if (opt == "hotspot" && kind == "cursor") {
        res.hotspot = {int32_t(number(i + 1, "hotspot x", 0, 255)), int32_t(number(i + 2, "hotspot y", 0, 255))};
        hotspot = true;
        i += 3;
      } else {
        fail(lineNo_, "unknown " + kind + " option '" + opt + "'");
      }
    }
    // Keeps the rule that a stored image has at least one file.
    if (res.files.empty()) fail(lineNo_, kind + " without a file");
    if (kind != "icon" && res.files.size() > 1) fail(lineNo_, kind + " with more than one file");
    if (kind == "cursor" && !hotspot) fail(lineNo_, "cursor without a hotspot");
    map[key] = std::move(res);
  }

  // Shared by post, data and uilist, so the same type and id clash whichever of them defined it.
  // The type and key must already have been through keyOf.
  void addRaw(const std::string& type, const std::string& key, std::string bytes) {
    auto k = std::make_pair(type, key);
    if (out_.raw.count(k)) fail(lineNo_, "duplicate resource " + type + " " + key);
    out_.raw[k] = std::move(bytes);
  }

  void post() {
    ResId id = resId(1, "template id");
    // Template 5 is written with id 1005, and postTemplate(5) adds the 1000 back when it looks it
    // up.
    if (id.isName() || id.num < 1000) fail(lineNo_, "a \"Post\" id is the template number + 1000");
    std::string key = keyOf(id);
    // A body that is not empty ends in the newline heredoc adds, so the check below looks one
    // character before it. In "ab^" plus newline that is index 2, and the "^" would otherwise take
    // the newline as its character.
    std::string body = heredoc(2);
    // "^" followed by one character is an escape; a "^" ending the text has none.
    if (!body.empty() && body.size() >= 2 && body[body.size() - 2] == '^')
      fail(lineNo_, "'^' at the end of a template");
    addRaw(keyOf(ResId("Post")), key, fromUtf8(body));
  }

  void data() {
    const Token& t = at(1, "data type");
    // A number stays numeric and the exact word RCDATA means type 10. Other text is used as a type
    // name.
    ResId type = t.kind == Token::Number ? resId(1, "data type")
                 : t.text == "RCDATA"    ? ResId(10u)
                                         : ResId(t.text);
    ResId id = resId(2, "data id");
    const std::string& how = word(3, "'file', 'hex' or '<<TAG'");
    std::string bytes;
    if (how == "file") {
      fs::path p = file(4);
      noMore(5);
      // Without a base folder there is nothing to read, so the entry is stored with no bytes.
      if (!baseDir_.empty()) {
        bool tooLarge = false;
        auto content = readFile(p, kMaxResourceFileBytes, &tooLarge);
        if (tooLarge) fail(lineNo_, "data file too large");
        if (!content) fail(lineNo_, "cannot read '" + p.string() + "'");
        // File bytes are stored as read, without the code page conversion the text form gets.
        bytes = std::move(*content);
      }
    } else if (how == "hex") {
      std::string hex = heredoc(4);
      int high = -1;
      for (char c : hex) {
        // Separators are skipped even between the two digits of a byte, so "4A" and "4 A" mean the
        // same.
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == ',') continue;
        int v = hexValue(c);
        if (v < 0) fail(lineNo_, "bad hex digit in data");
        // The first digit waits in high until its partner comes: 4 then A gives 4 * 16 + 10 = 74.
        // Going back to -1 marks that no digit is waiting.
        if (high < 0) {
          high = v;
        } else {
          bytes += char(high * 16 + v);
          high = -1;
        }
      }
      if (high >= 0) fail(lineNo_, "odd number of hex digits in data");
    } else {
      // In this form token 3 itself is the "<<TAG". The stored text has a newline after each line,
      // the last included.
      bytes = fromUtf8(heredoc(3));
    }
    addRaw(keyOf(type), keyOf(id), std::move(bytes));
  }

  // UILIST: every integer field is four bytes, the low 16 bits little-endian
  // then a zero byte and a comma; every text ends with NUL and one more
  // byte, a comma.
  static void put16(std::string& out, int32_t v) {
    // For example 300 gives the bytes 2C 01 00 2C, and -2 gives FE FF 00 2C.
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
    out += '\0';
    out += ',';
  }
  // The NUL ends the text for a reader, so uiItem refuses names and values that contain one.
  static void putText(std::string& out, std::string_view s) {
    out.append(s);
    out += '\0';
    out += ',';
  }

  // Appends one item record: kind, id, name, four edges, the properties, the value -2 and then any
  // nested items. The "item" line must already be in tokens_, and the call reads on to the
  // matching "end".
  void uiItem(std::string& out, int depth) {
    if (depth > kMaxResourceNesting) fail(lineNo_, "items nested too deeply");
    if (word(0, "'item'") != "item") fail(lineNo_, "expected 'item'");
    if (word(1, "'kind'") != "kind") fail(lineNo_, "expected 'kind'");
    int32_t kind = int32_t(number(2, "item kind", -1, 32767));
    if (word(3, "'id'") != "id") fail(lineNo_, "expected 'id'");
    int32_t id = int32_t(number(4, "item id", -32768, 65535));
    if (word(5, "'name'") != "name") fail(lineNo_, "expected 'name'");
    std::string name = text(6, "item name");
    if (word(7, "'rect'") != "rect") fail(lineNo_, "expected 'rect'");
    int64_t r[4];
    // The edges a dialog's item can have: the UILIST reader refuses others.
    for (int k = 0; k < 4; ++k) r[k] = number(8 + k, "a rectangle value", -32768, 32767);
    noMore(12);
    if (name.find('\0') != std::string::npos) fail(lineNo_, "NUL in item name");
    put16(out, kind);
    put16(out, id);
    putText(out, name);
    // The four values are written as decimal text exactly as given; unlike rect(), nothing is
    // added up.
    for (int64_t v : r) putText(out, std::to_string(v));
    // Nested records are gathered apart because they must follow all of this item's properties,
    // while the text may mix the two.
    std::string children;
    while (blockLine("item")) {
      const std::string& kw = word(0, "'prop' or 'item'");
      if (kw == "prop") {
        int32_t selector = int32_t(number(1, "property id", -32768, 32767));
        // As a property id, -2 would look like the end mark written after the last property.
        if (selector == -2) fail(lineNo_, "property id -2 ends the properties");
        // The position in this list is the number stored for the type, so "point" is written as 3.
        // Reordering or inserting entries would change the stored data.
        static const char* types[] = {"bool", "int", "fixed", "point", "rect", "text"};
        const std::string& tn = word(2, "a value type");
        auto it = std::find(std::begin(types), std::end(types), tn);
        if (it == std::end(types)) fail(lineNo_, "unknown value type '" + tn + "'");
        std::string value = text(3, "property value");
        noMore(4);
        if (value.find('\0') != std::string::npos) fail(lineNo_, "NUL in property value");
        put16(out, selector);
        put16(out, int32_t(it - std::begin(types)));
        putText(out, value);
      } else if (kw == "item") {
        if (kind != 15 && kind != 19) fail(lineNo_, "only kinds 15 and 19 hold items");
        uiItem(children, depth + 1);
      } else {
        fail(lineNo_, "unknown entry '" + kw + "'");
      }
    }
    // Written even when the item has no properties.
    put16(out, -2);
    // A container gets its closing record even with no nested items; the other kinds get none.
    if (kind == 15 || kind == 19) {
      out += children;
      // The end of a container's nested items, in the form shipped
      // resources have: a record of kind -1 with id 0, the name "Default",
      // an empty rectangle and no attributes.
      put16(out, -1);
      put16(out, 0);
      putText(out, "Default");
      for (int k = 0; k < 4; ++k) putText(out, "0");
      put16(out, -2);
    }
  }

  void uilist() {
    ResId id = resId(1, "list name");
    noMore(2);
    std::string out;
    while (blockLine("uilist")) uiItem(out, 1);
    // These are the low and high byte of -3, which is 0xFFFD in 16 bits. They are written directly
    // because put16 would add a zero byte and a comma.
    out += char(0xFD);  // kind -3 ends the dialog's list
    out += char(0xFF);
    addRaw(keyOf(ResId("UILIST")), keyOf(id), std::move(out));
  }

  std::string_view text_;
  fs::path baseDir_;
  Module::Data& out_;
  // Offset of the first byte not yet read. nextLine and heredoc both move it, and each must count
  // its lines in lineNo_ as well.
  size_t pos_ = 0;
  size_t lineNo_ = 0;
  std::string_view line_;
  // The tokens of the current line. References handed out by at and word end with the next
  // nextLine or heredoc.
  std::vector<Token> tokens_;
};

// The overloads let firstClash name a key of any of the maps: a string shows as "string 12", a raw
// entry as "post #1005".
std::string describe(const std::string& k) { return k; }
std::string describe(uint32_t k) { return "string " + std::to_string(k); }
std::string describe(const std::pair<std::string, std::string>& k) { return k.first + " " + k.second; }

// True when b holds a resource that a already has; clash then names it.
template <typename Map>
bool firstClash(const Map& a, const Map& b, std::string& clash) {
  // Goes through b in key order and stops at the first match; clash keeps its old value when there
  // is none.
  for (const auto& entry : b)
    if (a.count(entry.first)) {
      clash = describe(entry.first);
      return true;
    }
  return false;
}

template <typename Map>
void mergeInto(Map& a, Map& b) {
  // emplace leaves an existing entry alone and would drop the new one silently, so firstClash must
  // have found nothing first. The values of b are moved out.
  for (auto& entry : b) a.emplace(entry.first, std::move(entry.second));
}

}  // namespace

Module::Module() : data_(std::make_unique<Data>()) {}
// Defined here, where Data is a complete type, as the unique_ptr needs to delete it.
Module::~Module() = default;

// Loads the folder root/module, or root/module/language when a language is given. On failure it
// returns null and fills error if the caller passed one.
std::unique_ptr<Module> Module::open(std::string_view module, std::string_view language, std::string* error) {
  fs::path root = resourcesRoot();
  if (root.empty()) {
    if (error) *error = "no resources folder";
    return nullptr;
  }
  fs::path folder = root / std::string(module);
  if (!language.empty()) folder /= std::string(language);
  auto m = std::make_unique<Module>();
  if (!m->load(folder, error)) return nullptr;
  return m;
}

// Loads the folder's .iwr files one by one and stops at the first that fails. Resources merged
// from earlier files stay in the module, which open avoids by discarding it.
bool Module::load(const fs::path& folder, std::string* error) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    if (error) *error = folder.string() + ": no such resource folder";
    return false;
  }
  std::vector<fs::path> files;
  // Subfolders are not searched, and the extension must match in case. A folder that cannot be
  // opened gives an empty range here.
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.path().extension() == ".iwr") files.push_back(entry.path());
  // Directory order is unspecified; sorting makes it repeatable which of two clashing files gets
  // reported.
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    // A file past the parser's limit is refused before it is read.
    bool tooLarge = false;
    auto text = readFile(f, kMaxResourceFileBytes, &tooLarge);
    if (!text) {
      if (error) *error = f.string() + (tooLarge ? ":1: file too large" : ": cannot read");
      return false;
    }
    if (!parse(*text, f.string(), folder, error)) return false;
  }
  return true;
}

// Adds one text to the module completely or not at all. baseDir is where the files it names are
// looked up.
bool Module::parse(std::string_view text, std::string_view fileName, const fs::path& baseDir, std::string* error) {
  // Parsing goes into a separate Data, so a failure halfway leaves the module as it was.
  Data fresh;
  try {
    Parser(text, baseDir, fresh).run();
  } catch (const ParseFailure& f) {
    if (error) *error = std::string(fileName) + ":" + std::to_string(f.line) + ": " + f.message;
    return false;
  }
  // Check every kind for clashes with earlier files before merging any.
  Data& d = *data_;
  std::string clash;
  if (firstClash(d.lists, fresh.lists, clash) || firstClash(d.strings, fresh.strings, clash) ||
      firstClash(d.dialogs, fresh.dialogs, clash) || firstClash(d.menus, fresh.menus, clash) ||
      firstClash(d.accels, fresh.accels, clash) || firstClash(d.cursors, fresh.cursors, clash) ||
      firstClash(d.icons, fresh.icons, clash) || firstClash(d.bitmaps, fresh.bitmaps, clash) ||
      firstClash(d.raw, fresh.raw, clash)) {
    // No line number here: the clash is found after parsing, when the entry's line is no longer
    // known.
    if (error) *error = std::string(fileName) + ": duplicate resource " + clash;
    return false;
  }
  mergeInto(d.lists, fresh.lists);
  mergeInto(d.strings, fresh.strings);
  mergeInto(d.dialogs, fresh.dialogs);
  mergeInto(d.menus, fresh.menus);
  mergeInto(d.accels, fresh.accels);
  mergeInto(d.cursors, fresh.cursors);
  mergeInto(d.icons, fresh.icons);
  mergeInto(d.bitmaps, fresh.bitmaps);
  mergeInto(d.raw, fresh.raw);
  return true;
}

bool Module::hasList(const ResId& list) const { return data_->lists.count(keyOf(list)) != 0; }

size_t Module::listSize(const ResId& list) const {
  auto it = data_->lists.find(keyOf(list));
  return it == data_->lists.end() ? 0 : it->second.size();
}

// Items count from 1. A missing list throws, while item 0, a number past the end or a skipped
// number gives an empty string.
std::string Module::listItem(const ResId& list, uint32_t item) const {
  auto it = data_->lists.find(keyOf(list));
  if (it == data_->lists.end()) throw ResourceError("missing string list " + list.text());
  if (item == 0 || item > it->second.size()) return {};
  return it->second[item - 1];
}

// The form that does not throw: it returns false for a missing list or item and leaves text
// unchanged. A skipped number inside the list still counts as found, with empty text.
bool Module::findListItem(const ResId& list, uint32_t item, std::string& text) const {
  auto it = data_->lists.find(keyOf(list));
  if (it == data_->lists.end() || item == 0 || item > it->second.size()) return false;
  text = it->second[item - 1];
  return true;
}

bool Module::string(uint32_t id, std::string& text) const {
  auto it = data_->strings.find(id);
  if (it == data_->strings.end()) return false;
  text = it->second;
  return true;
}

// The pointer leads into the module's map. Map entries keep their address when more are added, so
// it stays good as long as the module's data lives.
const DlgTemplate* Module::dialog(const ResId& id) const {
  auto it = data_->dialogs.find(keyOf(id));
  return it == data_->dialogs.end() ? nullptr : &it->second;
}

const std::vector<MenuItem>* Module::menu(const ResId& id) const {
  auto it = data_->menus.find(keyOf(id));
  return it == data_->menus.end() ? nullptr : &it->second;
}

const std::vector<Accel>* Module::accelerators(const ResId& id) const {
  auto it = data_->accels.find(keyOf(id));
  return it == data_->accels.end() ? nullptr : &it->second;
}

// hotspot may be null, and it is written only when the cursor exists.
std::optional<fs::path> Module::cursorFile(const ResId& id, Point* hotspot) const {
  auto it = data_->cursors.find(keyOf(id));
  if (it == data_->cursors.end()) return std::nullopt;
  if (hotspot) *hotspot = it->second.hotspot;
  return it->second.files.front();
}

// Returns a copy of the list, empty when the icon is unknown.
std::vector<fs::path> Module::iconFiles(const ResId& id) const {
  auto it = data_->icons.find(keyOf(id));
  return it == data_->icons.end() ? std::vector<fs::path>{} : it->second.files;
}

std::optional<fs::path> Module::bitmapFile(const ResId& id) const {
  auto it = data_->bitmaps.find(keyOf(id));
  if (it == data_->bitmaps.end()) return std::nullopt;
  return it->second.files.front();
}

// The bytes may include NULs, so use the string's size and not a C string length. Null means no
// such entry, which differs from an entry with no bytes.
const std::string* Module::raw(const ResId& type, const ResId& id) const {
  auto it = data_->raw.find({keyOf(type), keyOf(id)});
  return it == data_->raw.end() ? nullptr : &it->second;
}

// Adds the same 1000 that ids of "post" blocks carry, so callers pass the plain template number.
const std::string* Module::postTemplate(uint32_t number) const { return raw(ResId("Post"), ResId(number + 1000)); }

}  // namespace plat
