// Common dialogs: each is a plat dialog run modally; the file, folder and
// colour choosers are Qt's widgets inside it, never native dialogs. A file
// dialog's template is a plat child dialog below the chooser, driven by the
// caller's hook, which hears the CDN_ notifications.
#include "platform/commondlg.h"

#include "platform/clipboard.h"
#include "platform/dialog.h"
#include "platform/print.h"

#include "modal.h"
#include "testing.h"
#include "winsys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace plat {

namespace {

constexpr const char* kRunProp = "PlatCommonDialog";

// The hook before plat's own handling; InitDialog reaches plat first, so
// that the hook finds the dialog complete.
WndProc chained(WndProc hook, WndProc own) {
  return [hook = std::move(hook), own = std::move(own)](Event& e) -> intptr_t {
    if (e.kind == Ev::InitDialog) {
      intptr_t mine = own(e);
      if (!hook) return mine;
      return hook(e);
    }
    if (hook)
      if (intptr_t r = hook(e)) return r;
    return own(e);
  };
}

// A dialog template with pixel sizes.
DlgTemplate frameTemplate(std::string title, int32_t width, int32_t height) {
  DlgTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.title = std::move(title);
  t.dlu = {0, 0, (width * 4 + kDialogBaseX - 1) / kDialogBaseX, (height * 8 + kDialogBaseY - 1) / kDialogBaseY};
  return t;
}

// A modal dialog template sized in dialog units.
DlgTemplate unitTemplate(std::string title, int32_t width, int32_t height) {
  DlgTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.title = std::move(title);
  t.dlu = {0, 0, width, height};
  return t;
}

// Adds a control to the template; `r` holds its left, top, width and
// height in dialog units.
void addItem(DlgTemplate& t, uint32_t id, const char* cls, const char* text, Rect r, uint32_t style) {
  t.items.push_back({style, 0, {r.left, r.top, r.left + r.right, r.top + r.bottom}, uint16_t(id), cls, text});
}

QWidget* clientOf(WindowId w) {
  WindowRecord* r = find(w);
  return r ? r->clientWidget.data() : nullptr;
}

// Sets the frame's client area to the size, keeping its place.
void fitFrame(WindowId frame, int32_t width, int32_t height) {
  Rect now = windowRect(frame);
  Point o = toScreen(frame, {0, 0});
  Rect client{o.x, o.y, o.x + width, o.y + height};
  Rect w = win::windowRectFor(style(frame), uint32_t(windowLong(frame, GWL_EXSTYLE)), client);
  setPos(frame, 0, offset(w, now.left - w.left, now.top - w.top), SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
}

// ---- the file dialog ----

struct FileRun;

class FileWidget : public QFileDialog {
 public:
  FileWidget(FileRun* run, QWidget* parent) : QFileDialog(parent), run_(run) {}
  void accept() override;
  void reject() override;

 private:
  FileRun* run_;
};

struct FileRun {
  FileDialogSpec* spec = nullptr;
  bool save = false;
  bool folderOnly = false;
  WindowId frame = 0;
  WindowId child = 0;
  QPointer<FileWidget> widget;
  std::vector<std::pair<std::string, std::string>> filters;  // display text, patterns
  QStringList qtFilters;
  bool accepted = false;
  bool focusedOnce = false;  // the name field had the first focus
  std::string folder;  // chooseFolder's answer
  std::string lastSelection;

  intptr_t notify(int32_t code) {
    if (!child || !isWindow(child)) return 0;
    OfNotify n;
    n.hdr = {frame, 0, code};
    n.spec = spec;
    return send(child, Ev::Notify, 0, 0, reinterpret_cast<intptr_t>(&n));
  }

  void tryAccept();
};

FileRun* runOf(WindowId w) {
  for (WindowId x = w; x; x = parent(x))
    if (intptr_t p = prop(x, kRunProp)) return reinterpret_cast<FileRun*>(p);
  return nullptr;
}

std::string utf8(const QString& s) { return s.toStdString(); }

void FileWidget::accept() {
  win::fromQt([&] { run_->tryAccept(); });
}

void FileWidget::reject() {
  win::fromQt([&] { endDialog(run_->frame, 0); });
}

void FileRun::tryAccept() {
  if (!widget) return;
  QStringList files = widget->selectedFiles();
  // Qt reads quotes in the name field as a list of names ("a" "b"): a name
  // holding a quote, which a file name here may, came back as its quoted
  // part, a file in another folder. The typed text is one name when it
  // names an existing file, or, saving, when it is not a quoted list.
  if (auto* edit = widget->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      !folderOnly && edit && edit->text().contains(QLatin1Char('"'))) {
    const QString typed = edit->text();
    const QString literal = QDir(widget->directory().absolutePath()).absoluteFilePath(typed);
    if (QFileInfo::exists(literal) || (save && !typed.startsWith(QLatin1Char('"')))) files = QStringList{literal};
  }
  if (files.isEmpty()) return;
  if (folderOnly) {
    QFileInfo info(files.front());
    if (!info.isDir()) {
      beep();
      return;
    }
    folder = utf8(info.absoluteFilePath());
    accepted = true;
    endDialog(frame, 1);
    return;
  }
  uint32_t flags = spec->flags;
  // A name typed without extension takes the chosen type's extension (its
  // first pattern, when that names one), else the caller's default; without
  // a default nothing is appended.
  QString extension = QString::fromStdString(spec->defExt);
  if (save && !extension.isEmpty()) {
    const qsizetype chosen = qtFilters.indexOf(widget->selectedNameFilter());
    if (chosen >= 0 && size_t(chosen) < filters.size()) {
      const std::string& patterns = filters[size_t(chosen)].second;
      const std::string first = patterns.substr(0, patterns.find(';'));
      if (first.size() > 2 && first.compare(0, 2, "*.") == 0 && first.find_first_of("*?.", 2) == std::string::npos)
        extension = QString::fromStdString(first.substr(2));
    }
  }
  for (QString& f : files) {
    QFileInfo info(f);
    if (info.isDir()) {
      widget->setDirectory(f);
      return;
    }
    if (info.suffix().isEmpty() && !extension.isEmpty()) f += QLatin1Char('.') + extension;
    info = QFileInfo(f);
    // A save dialog names new files: there the flag only asks for the folder.
    if (!save && (flags & OFN_FILEMUSTEXIST) && !info.exists()) {
      beep();
      return;
    }
    if ((flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !info.absoluteDir().exists()) {
      beep();
      return;
    }
  }
  if (save && (flags & OFN_OVERWRITEPROMPT) && QFileInfo::exists(files.front())) {
    QString question = QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(files.front()).fileName());
    auto describe = [&] { return "message box \"" + utf8(widget->windowTitle()) + "\": " + utf8(question); };
    // A question no test expects is answered No (testing.h).
    if (win::refuseUnexpectedModal(describe)) return;
    QMessageBox box(QMessageBox::Question, widget->windowTitle(), question, QMessageBox::Yes | QMessageBox::No, widget);
    // Ended (as No) when a procedure throws, or in a test when nothing drives it any more.
    win::ModalPump pump(MSGF_DIALOGBOX, frame, [&box] { box.done(QMessageBox::No); });
    pump.describe = describe;
    if (box.exec() != QMessageBox::Yes) return;
  }
  std::string result;
  std::string first = utf8(QFileInfo(files.front()).absoluteFilePath());
  std::string dir = utf8(QFileInfo(files.front()).absolutePath());
  if ((flags & OFN_ALLOWMULTISELECT) && files.size() > 1) {
    result = dir + '\0';
    for (const QString& f : files) result += utf8(QFileInfo(f).fileName()) + '\0';
    result += '\0';
    spec->fileOffset = uint16_t(std::min<size_t>(dir.size() + 1, 0xFFFF));
    spec->extensionOffset = 0;
  } else {
    result = first;
    if (flags & OFN_ALLOWMULTISELECT) result += std::string(2, '\0');
    size_t slash = first.rfind('/');
    size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = first.rfind('.');
    spec->fileOffset = uint16_t(std::min<size_t>(nameAt, 0xFFFF));
    spec->extensionOffset = uint16_t(dot != std::string::npos && dot > nameAt ? std::min<size_t>(dot + 1, 0xFFFF) : 0);
  }
  if (result.size() > kMaxFileDialogText) {
    beep();
    return;
  }
  spec->file = result;
  int index = int(qtFilters.indexOf(widget->selectedNameFilter()));
  spec->filterIndex = index < 0 ? spec->filterIndex : uint32_t(index + 1);
  // The hook may refuse the name (dialog result non-zero): the dialog stays.
  if ((flags & OFN_ENABLEHOOK) && notify(CDN_FILEOK)) return;
  if (!(flags & OFN_NOCHANGEDIR)) {
    std::error_code ec;
    std::filesystem::current_path(dir, ec);
  }
  accepted = true;
  endDialog(frame, 1);
}

// Display text and patterns, NUL-separated, the list ended by an empty string.
std::vector<std::pair<std::string, std::string>> parseFilter(const std::string& filter) {
  std::vector<std::pair<std::string, std::string>> out;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < filter.size()) {
    size_t end = filter.find('\0', start);
    if (end == std::string::npos) end = filter.size();
    if (end == start) break;
    parts.push_back(filter.substr(start, end - start));
    start = end + 1;
  }
  for (size_t i = 0; i + 1 < parts.size(); i += 2) out.emplace_back(parts[i], parts[i + 1]);
  return out;
}

constexpr int32_t kChooserWidth = 560;
constexpr int32_t kChooserHeight = 360;

// The chooser keeps Qt's focus; plat's stays off its items. The first time
// the name field has it, as a file dialog starts; later the part of the
// chooser that had it last gets it back (a click on the panel below the
// chooser leaves typing in the name field).
void focusChooser(FileRun& run) {
  if (!run.widget) return;
  QWidget* target = run.focusedOnce ? run.widget->focusWidget()
                                    : run.widget->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (target && target->isVisible()) {
    target->setFocus();
    run.focusedOnce = true;
  } else {
    run.widget->setFocus();
  }
}

intptr_t fileFrameProc(FileRun& run, Event& e) {
  switch (e.kind) {
    case Ev::InitDialog: {
      WindowId frame = e.window;
      run.frame = frame;
      setProp(frame, kRunProp, reinterpret_cast<intptr_t>(&run));
      QWidget* host = clientOf(frame);
      if (!host) return 0;
      win::QtCall call;
      auto* fd = new FileWidget(&run, host);
      run.widget = fd;
      fd->setWindowFlags(Qt::Widget);
      fd->setOption(QFileDialog::DontUseNativeDialog);
      fd->setOption(QFileDialog::DontConfirmOverwrite);
      FileDialogSpec& spec = *run.spec;
      if (run.folderOnly) {
        fd->setFileMode(QFileDialog::Directory);
        fd->setOption(QFileDialog::ShowDirsOnly);
      } else {
        fd->setAcceptMode(run.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        if (spec.flags & OFN_ALLOWMULTISELECT) fd->setFileMode(QFileDialog::ExistingFiles);
        else if (!run.save && (spec.flags & OFN_FILEMUSTEXIST)) fd->setFileMode(QFileDialog::ExistingFile);
        else fd->setFileMode(QFileDialog::AnyFile);
        for (const auto& [text, patterns] : run.filters) {
          const QString raw = QString::fromStdString(patterns);
          QString p = raw;
          p.replace(QLatin1Char(';'), QLatin1Char(' '));
          // The chooser reads the patterns from the parentheses that end each
          // entry. A display text that already ends with its patterns keeps
          // them once, in the chooser's spelling.
          QString shown = QString::fromStdString(toUtf8(text));
          for (const QString& tail : {QStringLiteral(" (") + raw + QLatin1Char(')'), QStringLiteral(" (") + p + QLatin1Char(')')}) {
            if (shown.endsWith(tail)) {
              shown.chop(tail.size());
              break;
            }
          }
          run.qtFilters << shown + QStringLiteral(" (") + p + QLatin1Char(')');
        }
        if (!run.qtFilters.isEmpty()) {
          fd->setNameFilters(run.qtFilters);
          int index = spec.filterIndex > 0 ? int(spec.filterIndex) - 1 : 0;
          if (index < run.qtFilters.size()) fd->selectNameFilter(run.qtFilters[index]);
        }
      }
      std::string start = spec.initialDir;
      std::string name = spec.file.substr(0, spec.file.find('\0'));
      if (size_t slash = name.rfind('/'); slash != std::string::npos) {
        if (start.empty()) start = name.substr(0, slash);
        name = name.substr(slash + 1);
      }
      // No start folder, or one that does not exist (a Documents folder never
      // made), gives the current folder. Left to itself the chooser would open
      // in the folder some earlier chooser showed last, in this process or,
      // through Qt's own settings file, in an earlier one.
      std::error_code noFolder;
      if (start.empty() || !std::filesystem::is_directory(start, noFolder))
        start = std::filesystem::current_path(noFolder).string();
      if (!start.empty()) fd->setDirectory(QString::fromStdString(start));
      if (!name.empty()) fd->selectFile(QString::fromStdString(name));
      // The chooser's own parts tell of changes the program makes as well as
      // the user's: the folder model, the type list and the name field.
      auto selectionChanged = [&run] {
        win::fromQt([&] {
          std::string now = fileDialogPath(run.frame);
          if (now == run.lastSelection) return;
          run.lastSelection = now;
          run.notify(CDN_SELCHANGE);
        });
      };
      QObject::connect(fd, &QFileDialog::currentChanged, fd, selectionChanged);
      if (auto* name = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        QObject::connect(name, &QLineEdit::textChanged, fd, selectionChanged);
      if (auto* model = fd->findChild<QFileSystemModel*>())
        QObject::connect(model, &QFileSystemModel::rootPathChanged, fd,
                         [&run] { win::fromQt([&] { run.notify(CDN_FOLDERCHANGE); }); });
      if (auto* types = fd->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
        QObject::connect(types, &QComboBox::currentIndexChanged, fd, [&run](int index) {
          // The record holds the new type's index when the hook hears of it.
          win::fromQt([&] {
            if (index >= 0) run.spec->filterIndex = uint32_t(index + 1);
            run.notify(CDN_TYPECHANGE);
          });
        });
      fd->setGeometry(0, 0, kChooserWidth, kChooserHeight);
      fd->show();
      call.finish();
      // The caller's template (or an empty child for the hook) below the chooser.
      if (spec.flags & (OFN_ENABLEHOOK | OFN_ENABLETEMPLATE)) {
        DlgTemplate child;
        if ((spec.flags & OFN_ENABLETEMPLATE) && spec.childTemplate) child = *spec.childTemplate;
        child.style = (child.style & ~(WS_POPUP | WS_CAPTION | WS_BORDER | WS_THICKFRAME | DS_MODALFRAME)) | WS_CHILD |
                      DS_CONTROL | WS_VISIBLE | WS_CLIPSIBLINGS;
        child.cls.clear();
        child.dlu = {0, 0, child.dlu.width(), child.dlu.height()};
        WndProc hook = (spec.flags & OFN_ENABLEHOOK) ? spec.hook : WndProc();
        if (!hook) hook = [](Event&) -> intptr_t { return 0; };
        run.child = createDialog(child, frame, hook, reinterpret_cast<intptr_t>(&spec));
        if (run.child) {
          Rect cr = windowRect(run.child);
          move(run.child, {0, kChooserHeight, cr.width(), kChooserHeight + cr.height()});
        }
      }
      Rect childRect = run.child ? windowRect(run.child) : Rect{};
      fitFrame(frame, std::max(kChooserWidth, childRect.width()), kChooserHeight + childRect.height());
      if (spec.flags & OFN_ENABLEHOOK) run.notify(CDN_INITDONE);
      if (!spec.title.empty()) setText(frame, spec.title);
      return 0;
    }
    case Ev::Activate:
      if (loWord(e.wparam) != WA_INACTIVE) focusChooser(run);
      return 1;
    case Ev::SetFocus:
      // Right after each activation the frame takes plat's focus itself
      // (nothing of plat's inside it holds the focus), and with it Qt's goes
      // to the frame's own widget, where typed keys reach nothing. Qt's focus
      // goes back to the chooser; the dialog's usual step to its first item
      // would put the keyboard in the caller's template below the chooser.
      focusChooser(run);
      return 1;
    case Ev::Command:
      if (e.code == IDCANCEL) endDialog(e.window, 0);
      return 1;
    case Ev::Destroy:
      removeProp(e.window, kRunProp);
      return 0;
    default: return 0;
  }
}

bool runFileDialog(FileDialogSpec& spec, bool save, bool folderOnly, std::string* folder) {
  FileRun run;
  run.spec = &spec;
  run.save = save;
  run.folderOnly = folderOnly;
  run.filters = parseFilter(spec.filter);
  std::string title = !spec.title.empty() ? spec.title : folderOnly ? "Choose a Folder" : save ? "Save As" : "Open";
  DlgTemplate t = frameTemplate(title, kChooserWidth, kChooserHeight);
  intptr_t result = dialogBox(t, spec.owner, [&run](Event& e) { return fileFrameProc(run, e); }, 0);
  if (folder && run.accepted) *folder = run.folder;
  return result == 1 && run.accepted;
}

}  // namespace

bool openFileDialog(FileDialogSpec& spec) { return runFileDialog(spec, false, false, nullptr); }
bool saveFileDialog(FileDialogSpec& spec) { return runFileDialog(spec, true, false, nullptr); }

std::string fileDialogPath(WindowId dialog) {
  FileRun* run = runOf(dialog);
  if (!run || !run->widget) return {};
  QStringList files = run->widget->selectedFiles();
  return files.isEmpty() ? std::string() : utf8(QFileInfo(files.front()).absoluteFilePath());
}

std::string fileDialogFolder(WindowId dialog) {
  FileRun* run = runOf(dialog);
  return run && run->widget ? utf8(run->widget->directory().absolutePath()) : std::string();
}

std::string fileDialogSpecText(WindowId dialog) {
  FileRun* run = runOf(dialog);
  if (!run || !run->widget) return {};
  QStringList files = run->widget->selectedFiles();
  return files.isEmpty() ? std::string() : utf8(QFileInfo(files.front()).fileName());
}

bool chooseFolder(WindowId owner, std::string_view title, std::string& folder) {
  FileDialogSpec spec;
  spec.owner = owner;
  spec.title = title;
  spec.initialDir = folder;
  std::string chosen;
  if (!runFileDialog(spec, false, true, &chosen)) return false;
  folder = chosen;
  return true;
}

// ---- the colour dialog ----

namespace {

QColor dialogColor(Color c) { return QColor(redOf(c), greenOf(c), blueOf(c)); }
Color plainColor(const QColor& c) { return rgb(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())); }

}  // namespace

bool chooseColor(ColorDialogSpec& spec) {
  QPointer<QColorDialog> chooser;
  int32_t chooserHeight = 0;
  bool chosen = false;
  DlgTemplate t;
  if ((spec.flags & CC_ENABLETEMPLATE) && spec.tmpl) t = *spec.tmpl;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.cls.clear();
  t.title = !spec.title.empty() ? spec.title : t.title.empty() ? "Color" : t.title;
  bool hasOk = false, hasCancel = false;
  for (const DlgItem& i : t.items) {
    hasOk |= i.id == IDOK;
    hasCancel |= i.id == IDCANCEL;
  }
  int32_t bottom = t.dlu.height();
  if (!hasOk || !hasCancel) bottom += 20;
  if (!hasOk) t.items.push_back({BS_DEFPUSHBUTTON | WS_TABSTOP, 0, {t.dlu.width() > 120 ? t.dlu.width() - 110 : 4, bottom - 18, t.dlu.width() > 120 ? t.dlu.width() - 60 : 54, bottom - 4}, IDOK, "Button", "OK"});
  if (!hasCancel)
    t.items.push_back({WS_TABSTOP, 0, {t.dlu.width() > 120 ? t.dlu.width() - 55 : 58, bottom - 18, t.dlu.width() > 120 ? t.dlu.width() - 5 : 108, bottom - 4}, IDCANCEL, "Button", "Cancel"});
  t.dlu = {0, 0, std::max(t.dlu.width(), int32_t(112)), bottom};
  WndProc own = [&](Event& e) -> intptr_t {
    switch (e.kind) {
      case Ev::InitDialog: {
        QWidget* host = clientOf(e.window);
        if (!host) return 0;
        win::QtCall call;
        for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, dialogColor(spec.custom[i]));
        chooser = new QColorDialog(host);
        chooser->setWindowFlags(Qt::Widget);
        chooser->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
        if (spec.flags & CC_RGBINIT) chooser->setCurrentColor(dialogColor(spec.color));
        QSize size = chooser->sizeHint();
        chooser->setGeometry(0, 0, size.width(), size.height());
        chooser->show();
        call.finish();
        chooserHeight = size.height();
        // The template's items go below the chooser.
        for (WindowId c : children(e.window)) {
          Rect r = windowRect(c);
          Point o = fromScreen(e.window, {r.left, r.top});
          move(c, {o.x, o.y + chooserHeight, o.x + r.width(), o.y + chooserHeight + r.height()});
        }
        Rect client = clientRect(e.window);
        fitFrame(e.window, std::max(client.width(), int32_t(size.width())), client.height() + chooserHeight);
        return 1;
      }
      case Ev::Command:
        if (e.code == IDOK) {
          if (chooser) spec.color = plainColor(chooser->currentColor());
          chosen = true;
          endDialog(e.window, 1);
        } else if (e.code == IDCANCEL) {
          endDialog(e.window, 0);
        }
        return 1;
      default: return 0;
    }
  };
  WndProc hook = (spec.flags & CC_ENABLEHOOK) ? spec.hook : WndProc();
  intptr_t result = dialogBox(t, spec.owner, chained(hook, own), reinterpret_cast<intptr_t>(&spec));
  for (int i = 0; i < 16; ++i) spec.custom[i] = plainColor(QColorDialog::customColor(i));
  return result == 1 && chosen;
}

// ---- Print ----

namespace {

DlgTemplate printTemplate() {
  DlgTemplate t = unitTemplate("Print", 240, 82);
  addItem(t, 1093, "Static", "&Printer:", {7, 9, 40, 10}, SS_LEFT);
  addItem(t, kPrintDialogPrinterList, "ComboBox", "", {50, 7, 120, 80}, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP);
  addItem(t, kPrintDialogNoPrinter, "Static", "", {50, 24, 120, 10}, SS_LEFT);
  addItem(t, 1092, "Static", "&Copies:", {7, 42, 40, 10}, SS_LEFT);
  addItem(t, kPrintDialogCopies, "Edit", "1", {50, 40, 40, 12}, ES_LEFT | ES_NUMBER | WS_BORDER | WS_TABSTOP);
  addItem(t, IDOK, "Button", "OK", {180, 7, 53, 14}, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP);
  addItem(t, IDCANCEL, "Button", "Cancel", {180, 24, 53, 14}, WS_TABSTOP);
  return t;
}

}  // namespace

bool printDialog(PrintDialogSpec& spec) {
  std::vector<std::string> queues;
  WndProc own = [&](Event& e) -> intptr_t {
    switch (e.kind) {
      case Ev::InitDialog: {
        for (const PrinterInfo& p : printers()) queues.push_back(p.name);
        std::string first = findPrinter(spec.printer);
        if (first.empty()) first = defaultPrinter();
        int32_t selected = 0;
        for (size_t i = 0; i < queues.size(); ++i) {
          sendDlgItem(e.window, kPrintDialogPrinterList, Ev::Control, CB_ADDSTRING, 0,
                      reinterpret_cast<intptr_t>(queues[i].c_str()));
          if (queues[i] == first) selected = int32_t(i);
        }
        if (queues.empty()) {
          // Nothing to print to: said in the dialog, and OK stays grey.
          setDlgItemText(e.window, kPrintDialogNoPrinter, "No printer is installed.");
          enable(dlgItem(e.window, IDOK), false);
        } else {
          sendDlgItem(e.window, kPrintDialogPrinterList, Ev::Control, CB_SETCURSEL, uintptr_t(selected), 0);
        }
        setDlgItemText(e.window, kPrintDialogCopies, std::to_string(std::clamp<int>(spec.copies, 1, 9999)));
        return 1;
      }
      case Ev::Command:
        if (e.code == IDOK && hiWord(e.wparam) == 0) {
          intptr_t sel = sendDlgItem(e.window, kPrintDialogPrinterList, Ev::Control, CB_GETCURSEL, 0, 0);
          if (sel < 0 || size_t(sel) >= queues.size()) return 1;
          const std::string copies = dlgItemText(e.window, kPrintDialogCopies);
          long n = 0;
          bool digits = !copies.empty() && copies.size() <= 4;
          for (char c : copies) digits = digits && c >= '0' && c <= '9';
          if (digits) n = std::stol(copies);
          if (n < 1) {
            // Not a number of copies: the field keeps the focus.
            gotoDlgCtl(e.window, dlgItem(e.window, kPrintDialogCopies));
            return 1;
          }
          spec.printer = queues[size_t(sel)];
          spec.copies = uint16_t(n);
          endDialog(e.window, 1);
        } else if (e.code == IDCANCEL) {
          endDialog(e.window, 0);
        }
        return 1;
      default: return 0;
    }
  };
  const WndProc hook = (spec.flags & PD_ENABLEPRINTHOOK) ? spec.hook : WndProc();
  const intptr_t result =
      dialogBox(printTemplate(), spec.owner, chained(hook, own), reinterpret_cast<intptr_t>(&spec));
  return result == 1;
}

// ---- Paste Special ----

namespace {

constexpr uint32_t kPasteRadio = 101;
constexpr uint32_t kPasteList = 103;
constexpr uint32_t kPasteResult = 104;

DlgTemplate pasteTemplate() {
  DlgTemplate t = unitTemplate("Paste Special", 260, 140);
  addItem(t, 100, "Static", "Source: the clipboard", {7, 7, 180, 10}, SS_LEFT);
  addItem(t, kPasteRadio, "Button", "&Paste", {7, 24, 55, 10}, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP);
  addItem(t, 102, "Static", "&As:", {68, 24, 40, 10}, SS_LEFT | WS_GROUP);
  addItem(t, kPasteList, "ListBox", "", {68, 36, 124, 60}, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP);
  addItem(t, kPasteResult, "Static", "", {7, 102, 185, 30}, SS_LEFT);
  addItem(t, IDOK, "Button", "OK", {200, 7, 53, 14}, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP);
  addItem(t, IDCANCEL, "Button", "Cancel", {200, 24, 53, 14}, WS_TABSTOP);
  return t;
}

}  // namespace

bool pasteSpecial(PasteSpecialSpec& spec) {
  spec.selected = -1;
  std::vector<int32_t> shown;  // entry indexes in list order
  auto showResult = [&](WindowId dlg) {
    intptr_t sel = sendDlgItem(dlg, kPasteList, Ev::Control, LB_GETCURSEL, 0, 0);
    std::string text;
    if (sel >= 0 && size_t(sel) < shown.size()) text = spec.entries[size_t(shown[size_t(sel)])].result;
    setDlgItemText(dlg, kPasteResult, text);
  };
  WndProc own = [&](Event& e) -> intptr_t {
    switch (e.kind) {
      case Ev::InitDialog: {
        checkDlgButton(e.window, kPasteRadio, BST_CHECKED);
        for (size_t i = 0; i < spec.entries.size(); ++i) {
          if (!isClipboardFormatAvailable(spec.entries[i].format)) continue;
          shown.push_back(int32_t(i));
          sendDlgItem(e.window, kPasteList, Ev::Control, LB_ADDSTRING, 0,
                      reinterpret_cast<intptr_t>(spec.entries[i].name.c_str()));
        }
        if (shown.empty()) enable(dlgItem(e.window, IDOK), false);
        else sendDlgItem(e.window, kPasteList, Ev::Control, LB_SETCURSEL, 0, 0);
        showResult(e.window);
        return 1;
      }
      case Ev::Command:
        if (e.code == kPasteList && hiWord(e.wparam) == LBN_SELCHANGE) {
          showResult(e.window);
        } else if ((e.code == kPasteList && hiWord(e.wparam) == LBN_DBLCLK) || e.code == IDOK) {
          intptr_t sel = sendDlgItem(e.window, kPasteList, Ev::Control, LB_GETCURSEL, 0, 0);
          if (sel < 0 || size_t(sel) >= shown.size()) return 1;
          spec.selected = shown[size_t(sel)];
          endDialog(e.window, 1);
        } else if (e.code == IDCANCEL) {
          endDialog(e.window, 0);
        }
        return 1;
      default: return 0;
    }
  };
  intptr_t result = dialogBox(pasteTemplate(), spec.owner, chained(spec.hook, own), reinterpret_cast<intptr_t>(&spec));
  if (result != 1) spec.selected = -1;
  return result == 1 && spec.selected >= 0;
}

}  // namespace plat

namespace plat::testing {

namespace {

// The repeats still running, each with the expectation it holds between its
// steps.
struct Repeat {
  QPointer<QTimer> timer;
  std::shared_ptr<std::unique_ptr<ExpectModalRuns>> expected;
};

std::vector<Repeat>& liveRepeats() {
  static std::vector<Repeat> repeats;
  return repeats;
}

void forgetRepeat(const QTimer* timer) {
  auto& repeats = liveRepeats();
  repeats.erase(std::remove_if(repeats.begin(), repeats.end(),
                               [timer](const Repeat& r) { return !r.timer || r.timer == timer; }),
                repeats.end());
}

}  // namespace

void repeatUntil(std::function<bool()> step) {
  auto* timer = new QTimer(QCoreApplication::instance());
  auto expected = std::make_shared<std::unique_ptr<ExpectModalRuns>>(std::make_unique<ExpectModalRuns>());
  liveRepeats().push_back({timer, expected});
  QObject::connect(timer, &QTimer::timeout, timer, [timer, step = std::move(step), expected] {
    // Qt does not fire a timer again while its slot runs: a modal run that
    // the step itself starts is not one this timer drives.
    expected->reset();
    if (!step()) {
      *expected = std::make_unique<ExpectModalRuns>();
      return;
    }
    timer->stop();
    forgetRepeat(timer);
    timer->deleteLater();
  });
  timer->start(5);
}

void stopRepeats() {
  std::vector<Repeat> repeats;
  repeats.swap(liveRepeats());
  for (Repeat& r : repeats) {
    r.expected->reset();
    delete r.timer.data();
  }
}

namespace {

FileWidget* shownFileWidget() {
  for (QWidget* w : QApplication::allWidgets())
    if (auto* fd = dynamic_cast<FileWidget*>(w); fd && fd->isVisible()) return fd;
  return nullptr;
}

}  // namespace

WindowId fileDialogFrame() {
  for (auto& [id, r] : sys().windows)
    if (r->alive && !r->isChild())
      if (FileRun* run = runOf(id); run && run->frame == id && run->widget && run->widget->isVisible()) return id;
  return 0;
}

bool acceptFileDialog(const std::string& names) {
  FileWidget* fd = shownFileWidget();
  if (!fd) return false;
  QString text = QString::fromStdString(names);
  // A quoted list goes into the name field, as does a name while the field
  // has the keyboard (the user types it there: the chooser leaves a focused
  // field's text alone on a selection); otherwise one name is selected.
  auto* edit = fd->findChild<QLineEdit*>("fileNameEdit");
  if (text.startsWith(QLatin1Char('"')) || (edit && edit->hasFocus())) {
    if (edit) edit->setText(text);
  } else {
    fd->selectFile(text);
  }
  static_cast<QDialog*>(fd)->accept();
  return true;
}

bool selectFileDialogName(const std::string& name) {
  FileWidget* fd = shownFileWidget();
  if (!fd) return false;
  // Choosing in the list takes the keyboard to the list, as a click there
  // does, so the name field follows the choice.
  for (const char* view : {"listView", "treeView"})
    if (auto* w = fd->findChild<QAbstractItemView*>(QLatin1String(view)); w && w->isVisible()) {
      w->setFocus();
      break;
    }
  fd->selectFile(QString::fromStdString(name));
  return true;
}

bool selectFileDialogFilter(int32_t index) {
  FileWidget* fd = shownFileWidget();
  if (!fd) return false;
  auto* types = fd->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  if (!types || index < 0 || index >= types->count()) return false;
  types->setCurrentIndex(index);
  return true;
}

}  // namespace plat::testing
