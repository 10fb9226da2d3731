// The printer list from CUPS, through the library's public C functions
// cupsGetDests and cupsFreeDests, loaded at run time so that the program
// runs (without printers) where CUPS is not installed.
#include "platform/print.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/sys.h"

namespace plat {

namespace printers_detail {

// The destination records cupsGetDests returns.
struct CupsOption {
  // Laid out as CUPS's own option record: the library reads arrays of these in cupsCreateJob, so
  // order and types must not change.
  char* name;
  char* value;
};
// Must match the library's destination record field by field; printers() steps through an array
// that CUPS allocated, so a wrong size would misplace every record after the first.
struct CupsDest {
  char* name;
  char* instance;
  int isDefault;
  int numOptions;
  CupsOption* options;
};
using GetDestsFn = int (*)(CupsDest**);
using FreeDestsFn = void (*)(int, CupsDest*);
// The http_t argument is always CUPS_HTTP_DEFAULT (null): the library's own
// connection to the server $CUPS_SERVER or the client configuration names.
using GetPpd2Fn = const char* (*)(void* http, const char* name);
using CreateJobFn = int (*)(void* http, const char* name, const char* title, int numOptions, CupsOption* options);
using StartDocumentFn = int (*)(void* http, const char* name, int job, const char* docname, const char* format,
                                int last);
using WriteRequestDataFn = int (*)(void* http, const char* buffer, size_t length);
using FinishDocumentFn = int (*)(void* http, const char* name);
using CancelJob2Fn = int (*)(void* http, const char* name, int job, int purge);

// The HTTP status with which CUPS says that it is ready for more document data.
constexpr int kHttpContinue = 100;
constexpr int kIppOkLast = 0x00FF;  // IPP status codes below 0x0100 are successes

// getDests and freeDests are either both set or both null. The others may be null even with the
// library loaded, so callers test them before use.
struct CupsLibrary {
  DynLib lib;
  GetDestsFn getDests = nullptr;
  FreeDestsFn freeDests = nullptr;
  GetPpd2Fn getPpd2 = nullptr;
  CreateJobFn createJob = nullptr;
  StartDocumentFn startDocument = nullptr;
  WriteRequestDataFn writeRequestData = nullptr;
  FinishDocumentFn finishDocument = nullptr;
  CancelJob2Fn cancelJob2 = nullptr;
  // A job needs the whole set: even starting one may have to cancel it again.
  bool jobs() const { return createJob && startDocument && writeRequestData && finishDocument && cancelJob2; }
};

// Loaded once and never unloaded: CUPS keeps per-process state (its
// connection, its cached destinations) in the library's own globals.
CupsLibrary& Cups() {
  // Allocated and never deleted, so no destructor closes the library at exit while other code may
  // still use it.
  static CupsLibrary& cups = *new CupsLibrary();
  static std::once_flag once;
  std::call_once(once, [] {
    // The versioned name comes first, as the plain one is usually installed only with the
    // development files.
    for (const char* name : {"libcups.so.2", "libcups.so"}) {
      if (!cups.lib.open(name))
        continue;
      cups.getDests = cups.lib.function<GetDestsFn>("cupsGetDests");
      cups.freeDests = cups.lib.function<FreeDestsFn>("cupsFreeDests");
      // Listing printers is the least that makes a library usable. Descriptions and jobs are
      // optional, and a function not found stays null.
      if (cups.getDests && cups.freeDests) {
        cups.getPpd2 = cups.lib.function<GetPpd2Fn>("cupsGetPPD2");
        cups.createJob = cups.lib.function<CreateJobFn>("cupsCreateJob");
        cups.startDocument = cups.lib.function<StartDocumentFn>("cupsStartDocument");
        cups.writeRequestData = cups.lib.function<WriteRequestDataFn>("cupsWriteRequestData");
        cups.finishDocument = cups.lib.function<FinishDocumentFn>("cupsFinishDocument");
        cups.cancelJob2 = cups.lib.function<CancelJob2Fn>("cupsCancelJob2");
        break;
      }
      // Cleared before closing, or they would point into an unloaded library and pass the null
      // checks.
      cups.getDests = nullptr;
      cups.freeDests = nullptr;
      cups.lib.close();
    }
  });
  return cups;
}

std::vector<PrinterInfo> (*gTestSource)() = nullptr;
constexpr double kPpdMaxPoints = 32767;  // the largest page a 16.16 point number holds (11.5 m)
// Bounds on what a description may list (real ones have a few dozen).
constexpr size_t kPpdMaxOptions = 256;
constexpr size_t kPpdMaxChoices = 1024;
// Replaces the whole of printerDescription(), while gDescriptionReader only refines what was
// parsed from the fetched file.
PrinterDescription (*gDescriptionSource)(std::string_view) = nullptr;
PrinterDescriptionReader gDescriptionReader = nullptr;
// Not owned: the sink must live as long as it is set, because a running job calls it through this
// pointer.
const RawJobSink* gJobSink = nullptr;

// The first word of a PPD value: up to a blank, a slash or the line's end.
std::string PpdKeyword(std::string_view s) {
  // A colon ends the word too: "A4/ISO A4: ..." gives "A4", and so does "A4: ...".
  size_t end = 0;
  while (end < s.size() && s[end] != ' ' && s[end] != '\t' && s[end] != '/' && s[end] != ':')
    ++end;
  return std::string(s.substr(0, end));
}

// The value after the first colon, without outer blanks, a trailing carriage return or enclosing
// quotes; later colons belong to the value. A line without a colon gives an empty string.
std::string PpdValue(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos)
    return {};
  std::string_view v = line.substr(colon + 1);
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
    v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\r' || v.back() == '\t'))
    v.remove_suffix(1);
  // The size check keeps a lone quote mark from being counted as both the opening and the closing
  // one.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
    v = v.substr(1, v.size() - 2);
  return std::string(v);
}

// A paper's size and its printable area come on separate lines, in either order; both find the
// same entry by name. The reference holds only until another paper is added.
PaperSize& PpdPaper(PrinterDescription* d, const std::string& name) {
  for (PaperSize& p : d->papers)
    if (p.name == name)
      return p;
  d->papers.push_back({});
  d->papers.back().name = name;
  return d->papers.back();
}

// Folds ASCII letters only and ignores the locale; other bytes have to be equal.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i]))
      return false;
  }
  return true;
}

// "*Keyword" or "*Keyword/Text" up to the colon: the keyword and its text
// (the keyword when there is none).
void PpdKeywordAndText(std::string_view s, std::string* keyword, std::string* text) {
  const size_t colon = s.find(':');
  s = s.substr(0, colon);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  const size_t slash = s.find('/');
  *keyword = std::string(s.substr(0, slash));
  *text = slash == std::string_view::npos ? *keyword : std::string(s.substr(slash + 1));
}

// The lines of the description's options: "*OpenUI *Key/Text: PickOne" opens
// an option, "*CloseUI" ends it, "*Key Choice/Text: ..." inside adds a
// choice, "*DefaultKey: Choice" names a default (kept in defaults until the
// end, as it may come before its option). True when the line was one.
bool PpdOptionLine(std::string_view line, PrinterDescription* d, int* open,
                   std::vector<std::pair<std::string, std::string>>* defaults) {
  if (line.substr(0, 8) == "*OpenUI " || line.substr(0, 12) == "*JCLOpenUI ") {
    // The search starts at 1 to skip the line's own star. "*OpenUI *PageSize/Media Size: PickOne"
    // gives keyword "PageSize" and text "Media Size".
    const size_t star = line.find('*', 1);
    *open = -1;
    // The previous option is already closed here, so the choices of a refused option are not added
    // to the one before it.
    if (star == std::string_view::npos || d->options.size() >= kPpdMaxOptions)
      return true;
    PrinterOption o;
    PpdKeywordAndText(line.substr(star + 1), &o.keyword, &o.text);
    if (o.keyword.empty() || o.keyword.find(' ') != std::string::npos)
      return true;
    // The open option is remembered by index, since adding to the vector can move its elements.
    d->options.push_back(std::move(o));
    *open = static_cast<int>(d->options.size()) - 1;
    return true;
  }
  if (line.substr(0, 8) == "*CloseUI" || line.substr(0, 11) == "*JCLCloseUI") {
    *open = -1;
    return true;
  }
  // "*DefaultPageSize: A4" is kept as the pair "PageSize", "A4".
  if (line.substr(0, 8) == "*Default" && defaults->size() < kPpdMaxOptions) {
    std::string keyword, text;
    PpdKeywordAndText(line.substr(8), &keyword, &text);
    const std::string choice = PpdKeyword(PpdValue(line));
    if (!keyword.empty() && !choice.empty())
      defaults->emplace_back(keyword, choice);
    return false;  // the main keywords read their defaults too
  }
  if (*open < 0)
    return false;
  PrinterOption& o = d->options[static_cast<size_t>(*open)];
  // The length is tested first so that the index below stays inside the line. For "PageSize" (8
  // letters) a line needs at least 11 characters: the star, the keyword, a blank and one more.
  if (line.size() <= o.keyword.size() + 2 || line.substr(1, o.keyword.size()) != o.keyword ||
      line[o.keyword.size() + 1] != ' ')
    return false;
  if (o.choices.size() >= kPpdMaxChoices)
    return false;
  std::string choice, text;
  std::string_view rest = line.substr(o.keyword.size() + 2);
  while (!rest.empty() && rest.front() == ' ')
    rest.remove_prefix(1);
  PpdKeywordAndText(rest, &choice, &text);
  if (!choice.empty() && choice.find(' ') == std::string::npos) {
    // choices and choiceTexts run in parallel: the same index must mean the same choice, so add to
    // both or to neither.
    o.choices.push_back(choice);
    o.choiceTexts.push_back(text);
  }
  return false;  // *PageSize lines are papers too
}

}  // namespace printers_detail

PrinterDescription parsePrinterDescription(std::string_view text) {
  using namespace printers_detail;
  PrinterDescription d;
  int openOption = -1;
  std::vector<std::pair<std::string, std::string>> defaults;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = text.substr(at, end - at);
    // Steps over the newline. After a last line without one, this lies past the end and the loop
    // stops.
    at = end + 1;
    // Only lines that begin with a star hold a keyword, and "*%" begins a comment. Further lines
    // of a value that spans several are skipped here unless they start with a star.
    if (line.size() < 2 || line[0] != '*' || line[1] == '%')
      continue;
    // Matches whole keywords: what follows the key must be a colon, a blank or the end of the
    // line, so "Font" does not match a longer word that begins with it. The line has at least two
    // characters here, which keeps substr in range.
    auto starts = [&](std::string_view key) {
      return line.substr(1, key.size()) == key &&
             (line.size() == key.size() + 1 || line[key.size() + 1] == ':' || line[key.size() + 1] == ' ');
    };
    const std::string value = PpdValue(line);
    // True only for lines that open or close an option. Default and choice lines go on to the
    // tests below, because "*DefaultPageSize" matters to both.
    if (PpdOptionLine(line, &d, &openOption, &defaults))
      continue;
    if (starts("LanguageLevel")) {
      d.postScript = true;
      d.languageLevel = std::atoi(value.c_str());
    } else if (starts("PSVersion")) {
      d.postScript = true;
    } else if (starts("Font")) {
      // The name starts after "*Font ", which is 6 characters.
      const std::string name = line.size() > 6 ? PpdKeyword(line.substr(6)) : std::string();
      if (!name.empty())
        d.fonts.push_back(name);
    } else if (starts("DefaultPageSize")) {
      d.defaultPaper = PpdKeyword(value);
    } else if (starts("DefaultResolution")) {
      int x = 0, y = 0;
      // "600x1200dpi" reads two numbers, giving 600 by 1200; "600dpi" reads one, used for both
      // directions. A first number out of range leaves the resolution as it was.
      const int n = std::sscanf(value.c_str(), "%dx%d", &x, &y);
      if (n >= 1 && x > 0 && x < 100000) {
        d.resolutionX = x;
        d.resolutionY = n == 2 && y > 0 && y < 100000 ? y : x;
      }
    } else if (starts("PaperDimension") || starts("ImageableArea")) {
      const bool dimension = starts("PaperDimension");
      // The length of the star, the keyword and one blank: 1 + 14 + 1 = 16 for PaperDimension, 1 +
      // 13 + 1 = 15 for ImageableArea.
      const size_t keyEnd = dimension ? 16 : 15;
      const std::string name = line.size() > keyEnd ? PpdKeyword(line.substr(keyEnd)) : std::string();
      if (name.empty())
        continue;
      double v[4] = {};
      const int n = std::sscanf(value.c_str(), "%lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3]);
      // A size has two numbers and an area four; a line with fewer readable ones is dropped before
      // a paper is created for it.
      if (n != (dimension ? 2 : 4))
        continue;
      // Sizes are points on real paper: a value that is not a number or lies
      // beyond the largest page (kPpdMaxPoints) is a broken line, not a paper,
      // so the page and dot arithmetic built on it never overflows.
      bool sane = true;
      for (int i = 0; i < n; ++i)
        sane = sane && std::isfinite(v[i]) && v[i] >= 0 && v[i] <= kPpdMaxPoints;
      if (!sane)
        continue;
      PaperSize& p = PpdPaper(&d, name);
      if (dimension) {
        p.width = v[0];
        p.length = v[1];
      } else {
        // The area is given as its lower left and then its upper right corner, measured from the
        // bottom of the page, hence left, bottom, right, top.
        p.left = v[0];
        p.bottom = v[1];
        p.right = v[2];
        p.top = v[3];
      }
    }
  }
  // Applied once all the options are known. When a keyword has several defaults the last one wins,
  // and a default without an option is ignored.
  for (const auto& [keyword, choice] : defaults)
    for (PrinterOption& o : d.options)
      if (o.keyword == keyword)
        o.defaultChoice = choice;
  return d;
}

// CUPS writes the description to a temporary file and returns its name, copied here at once. The
// caller has to delete the file. An empty result means that there is none.
std::string fetchPrinterDescription(std::string_view queue) {
  printers_detail::CupsLibrary& cups = printers_detail::Cups();
  if (!cups.getPpd2 || queue.empty())
    return {};
  // The queue name is copied to get the terminating null that a string_view does not promise.
  const char* file = cups.getPpd2(nullptr, std::string(queue).c_str());
  return file ? std::string(file) : std::string();
}

PrinterDescription printerDescription(std::string_view queue) {
  if (printers_detail::gDescriptionSource)
    return printers_detail::gDescriptionSource(queue);
  const std::string file = fetchPrinterDescription(queue);
  if (file.empty())
    return {};
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  PrinterDescription d = parsePrinterDescription(text.str());
  if (printers_detail::gDescriptionReader) {
    // The reader works on a copy, so one that fails halfway leaves the parsed description as it
    // was. It is given the file's name and therefore has to run before the file is deleted.
    PrinterDescription read = d;
    if (printers_detail::gDescriptionReader(file, &read))
      d = std::move(read);
  }
  ::unlink(file.c_str());
  return d;
}

void setPrinterDescriptionReader(PrinterDescriptionReader reader) {
  printers_detail::gDescriptionReader = reader;
}

void setPrinterDescriptionForTesting(PrinterDescription (*source)(std::string_view queue)) {
  printers_detail::gDescriptionSource = source;
}

void setRawJobSinkForTesting(const RawJobSink* sink) {
  printers_detail::gJobSink = sink;
}

// A job goes to one of three places: a file when `file` is set, the test sink when `sink` is true,
// otherwise CUPS. `running` holds from a successful start() until finish() or cancel().
struct RawJob::Impl {
  std::string queue;
  int job = 0;
  bool running = false;
  // Set by the first failed write; from then on write() refuses data and finish() cancels the job.
  bool broken = false;
  bool sink = false;
  std::FILE* file = nullptr;
  std::string path;
  // The raw type tells CUPS to pass the bytes on without filtering them.
  std::string format = "application/vnd.cups-raw";
};

RawJob::RawJob() : d_(std::make_unique<Impl>()) {}
RawJob::~RawJob() {
  // A job dropped without finish() is cancelled, so that half a document is not printed.
  if (d_->running)
    cancel();
}

bool RawJob::running() const {
  return d_->running;
}
int RawJob::jobId() const {
  return d_->job;
}

// Used by the next start(), since a job already begun has passed its format on. An empty format
// brings back the raw one.
void RawJob::setDocumentFormat(std::string_view format) {
  d_->format = format.empty() ? std::string("application/vnd.cups-raw") : std::string(format);
}
const std::string& RawJob::documentFormat() const {
  return d_->format;
}

bool RawJob::start(std::string_view queue, std::string_view title, std::string_view outputPath,
                   const PrinterOptionValues& options) {
  if (d_->running)
    return false;
  // The reset below clears what the previous job left behind; the format is carried across because
  // it is set before start().
  std::string format = std::move(d_->format);
  *d_ = Impl{};
  d_->format = std::move(format);
  d_->queue = std::string(queue);
  // An output path takes precedence over both the test sink and CUPS, and the queue and options
  // are not used for it.
  if (!outputPath.empty()) {
    d_->path = std::string(outputPath);
    d_->file = std::fopen(d_->path.c_str(), "wb");
    d_->running = d_->file != nullptr;
    return d_->running;
  }
  // The job's options (the device mode's option set) go with the job;
  // an option without a keyword or a choice is left out.
  PrinterOptionValues sent;
  sent.reserve(options.size());
  for (const auto& [keyword, choice] : options)
    if (!keyword.empty() && !choice.empty())
      sent.emplace_back(keyword, choice);
  if (const RawJobSink* sink = printers_detail::gJobSink) {
    d_->sink = true;
    if (sink->format)
      sink->format(d_->format);
    // A sink callback that is not set counts as success, here and in the later steps.
    d_->running = !sink->start || sink->start(queue, title, sent);
    return d_->running;
  }
  printers_detail::CupsLibrary& cups = printers_detail::Cups();
  if (!cups.jobs() || queue.empty())
    return false;
  const std::string name(queue), docTitle(title.empty() ? std::string_view("Untitled") : title);
  // These records only point into the strings of `sent`, which must stay alive and unchanged until
  // cupsCreateJob has returned.
  std::vector<printers_detail::CupsOption> cupsOptions;
  cupsOptions.reserve(sent.size());
  for (auto& [keyword, choice] : sent)
    cupsOptions.push_back(printers_detail::CupsOption{keyword.data(), choice.data()});
  d_->job = cups.createJob(nullptr, name.c_str(), docTitle.c_str(), static_cast<int>(cupsOptions.size()),
                           cupsOptions.empty() ? nullptr : cupsOptions.data());
  // CUPS returns 0 when it could not create the job; real job ids are positive.
  if (d_->job <= 0) {
    d_->job = 0;
    return false;
  }
  // The final 1 says that this is the job's last document, so CUPS need not wait for another.
  if (cups.startDocument(nullptr, name.c_str(), d_->job, docTitle.c_str(), d_->format.c_str(), 1) !=
      printers_detail::kHttpContinue) {
    // The job already exists in the queue at this point; without the cancel it would stay there
    // with no document.
    cups.cancelJob2(nullptr, name.c_str(), d_->job, 1);
    d_->job = 0;
    return false;
  }
  d_->running = true;
  return true;
}

bool RawJob::write(const void* bytes, size_t count) {
  if (!d_->running || d_->broken)
    return false;
  bool ok;
  // A short count is a failure, even though part of the bytes may already have been written.
  if (d_->file)
    ok = std::fwrite(bytes, 1, count, d_->file) == count;
  else if (d_->sink)
    ok = !printers_detail::gJobSink || !printers_detail::gJobSink->write ||
         printers_detail::gJobSink->write(bytes, count);
  else
    ok = printers_detail::Cups().writeRequestData(nullptr, static_cast<const char*>(bytes), count) ==
         printers_detail::kHttpContinue;
  if (!ok)
    d_->broken = true;
  return ok;
}

bool RawJob::finish() {
  if (!d_->running)
    return false;
  d_->running = false;
  // The document has a gap, so it is cancelled instead of completed. `running` is set back because
  // cancel() refuses a job that is not running, and `&& false` reports failure whatever cancel()
  // returns.
  if (d_->broken) {
    d_->running = true;
    return cancel() && false;
  }
  if (d_->file) {
    // Closing flushes the buffered bytes, so a full disk may show only now, after successful
    // writes.
    const bool ok = std::fclose(d_->file) == 0;
    d_->file = nullptr;
    return ok;
  }
  if (d_->sink)
    return !printers_detail::gJobSink || !printers_detail::gJobSink->finish || printers_detail::gJobSink->finish();
  return printers_detail::Cups().finishDocument(nullptr, d_->queue.c_str()) <= printers_detail::kIppOkLast;
}

bool RawJob::cancel() {
  if (!d_->running)
    return false;
  d_->running = false;
  // The partial output file is deleted as well, so a cancelled job leaves nothing that looks like
  // a finished one.
  if (d_->file) {
    std::fclose(d_->file);
    d_->file = nullptr;
    ::unlink(d_->path.c_str());
    return true;
  }
  if (d_->sink)
    return !printers_detail::gJobSink || !printers_detail::gJobSink->cancel || printers_detail::gJobSink->cancel();
  printers_detail::CupsLibrary& cups = printers_detail::Cups();
  // Cancelled (and purged) before the open document is closed, so that the
  // queue never holds a complete job that could print.
  return cups.cancelJob2(nullptr, d_->queue.c_str(), d_->job, 1) <= printers_detail::kIppOkLast;
}

void setPrintersForTesting(std::vector<PrinterInfo> (*source)()) {
  printers_detail::gTestSource = source;
}

std::vector<PrinterInfo> printers() {
  if (printers_detail::gTestSource)
    return printers_detail::gTestSource();
  std::vector<PrinterInfo> list;
  printers_detail::CupsLibrary& cups = printers_detail::Cups();
  if (!cups.getDests)
    return list;
  printers_detail::CupsDest* dests = nullptr;
  // CUPS allocates the array; it goes back through freeDests with the same count, after the names
  // have been copied into the list.
  int count = cups.getDests(&dests);
  for (int i = 0; i < count && dests; ++i) {
    const printers_detail::CupsDest& d = dests[i];
    if (!d.name)
      continue;
    bool known = false;
    // CUPS lists a queue's instances as separate destinations with the same name. "office" and
    // "office/draft" become one "office" here, which is the default if either of them is.
    for (PrinterInfo& p : list)
      if (p.name == d.name) {
        p.isDefault = p.isDefault || d.isDefault != 0;
        known = true;
      }
    if (!known)
      list.push_back({d.name, d.isDefault != 0});
  }
  if (dests)
    cups.freeDests(count, dests);
  return list;
}

// Empty when no printer is marked as default; the first in the list is not taken instead.
std::string defaultPrinter() {
  for (const PrinterInfo& p : printers())
    if (p.isDefault)
      return p.name;
  return {};
}

// Returns the name as the printer list spells it, so asking for "OFFICE" can give "Office"; empty
// when nothing matches. The first match wins if names differ only in case.
std::string findPrinter(std::string_view name) {
  if (name.empty())
    return {};
  for (const PrinterInfo& p : printers())
    if (printers_detail::EqualIgnoringCase(p.name, name))
      return p.name;
  return {};
}

}  // namespace plat
