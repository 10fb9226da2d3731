// The print options dialog of a queue: one list of choices per option of
// its printer description (print.h, editPrinterOptions).

#include "platform/print.h"

#include "modal.h"
#include "winsys.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <vector>

namespace plat {

namespace {

QString toQ(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

}  // namespace

bool editPrinterOptions(WindowId parent, std::string_view queue, const std::vector<PrinterOption>& options,
                        PrinterOptionValues* values) {
  if (!values)
    return false;
  const QString title = QStringLiteral("Print Options: %1").arg(toQ(std::string(queue)));
  auto describe = [title] { return "dialog \"" + title.toStdString() + "\""; };
  if (win::refuseUnexpectedModal(describe))
    return false;
  win::WindowRecord* owner = win::find(parent);
  QDialog dialog(owner ? owner->outer.data() : nullptr);
  dialog.setObjectName(QStringLiteral("printOptionsDialog"));
  dialog.setWindowTitle(title);
  auto* layout = new QVBoxLayout(&dialog);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  // PageRegion is the paper for a job that sends its own page size: CUPS
  // sets it from PageSize and does not offer it on its own, so neither does
  // the dialog (a region unlike the paper would only clash with it).
  std::vector<const PrinterOption*> listed;
  for (const PrinterOption& o : options)
    if (o.keyword != "PageRegion")
      listed.push_back(&o);
  std::vector<QComboBox*> boxes;
  for (const PrinterOption* shownOption : listed) {
    const PrinterOption& o = *shownOption;
    auto* box = new QComboBox(&dialog);
    box->setObjectName(toQ(o.keyword));
    std::string current = o.defaultChoice;
    for (const auto& [keyword, choice] : *values)
      if (keyword == o.keyword)
        current = choice;
    for (size_t i = 0; i < o.choices.size(); ++i) {
      const std::string& shown = i < o.choiceTexts.size() && !o.choiceTexts[i].empty() ? o.choiceTexts[i] : o.choices[i];
      box->addItem(toQ(shown), toQ(o.choices[i]));
      if (o.choices[i] == current)
        box->setCurrentIndex(static_cast<int>(i));
    }
    form->addRow(toQ((o.text.empty() ? o.keyword : o.text) + ":"), box);
    boxes.push_back(box);
  }
  if (listed.empty())
    layout->addWidget(new QLabel(QStringLiteral("This printer offers no options."), &dialog));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  win::ModalPump pump(MSGF_DIALOGBOX, parent, [&dialog] { dialog.reject(); });
  pump.describe = describe;
  if (dialog.exec() != QDialog::Accepted)
    return false;
  PrinterOptionValues chosen;
  for (size_t i = 0; i < listed.size(); ++i)
    if (boxes[i]->currentIndex() >= 0)
      chosen.emplace_back(listed[i]->keyword, boxes[i]->currentData().toString().toStdString());
  *values = std::move(chosen);
  return true;
}

}  // namespace plat
