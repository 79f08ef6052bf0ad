// TFormEditPartInfo: a part's name and amount.
#include "workstation/t_form_edit_part_info.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "qmxlib/locale_lib_util.h"
#include "qmxlib/message_service.h"
#include "workstation/up_down.h"

namespace {

// Edits a part's name and amount in a small modal dialog. ExecuteEditPartInfo fills the edits from
// the caller's variables, runs the dialog and copies the values back after OK. The OK button
// reaches accept() only through ButtonOkClick, which reads the edits in the same way as PartName
// and Amount, so the caller gets the values that were checked.
QString U(const char* s) { return QString::fromUtf8(s); }

constexpr int kMaxNameLength = 32;
constexpr int kMaxAmount = 1000;

}  // namespace

TFormEditPartInfo::TFormEditPartInfo(const std::string& name, int amount, QWidget* parent)
    : QDialog(parent) {
  setObjectName("TFormEditPartInfo");
  setWindowTitle(U("设置零件信息"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
  auto* group = new QGroupBox(U("零件信息"), this);
  group->setObjectName("GroupBoxPartInfo");
  EditPartName = new QLineEdit(QString::fromStdString(name), group);
  EditPartName->setObjectName("EditPartName");
  // The edit enforces this limit itself, so ButtonOkClick has no length check. A longer name
  // passed in is cut as well: of 40 characters the first 32 remain.
  EditPartName->setMaxLength(kMaxNameLength);
  EditAmount = new QLineEdit(QString::number(amount), group);
  EditAmount->setObjectName("EditAmount");
  UpDownAmount = new UpDown("UpDownAmount", EditAmount, 1, 32667, 1, 1, group);
  auto* grid = new QGridLayout(group);
  grid->addWidget(new QLabel(U("图块名称"), group), 0, 0);
  grid->addWidget(EditPartName, 0, 1, 1, 2);
  grid->addWidget(new QLabel(U("数量"), group), 1, 0);
  grid->addWidget(EditAmount, 1, 1);
  grid->addWidget(UpDownAmount, 1, 2);
  ButtonOk = new QPushButton(U("确定"), this);
  ButtonOk->setObjectName("ButtonOk");
  ButtonOk->setDefault(true);
  ButtonCancel = new QPushButton(U("取消(&C)"), this);
  ButtonCancel->setObjectName("ButtonCancel");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ButtonOk);
  buttons->addWidget(ButtonCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(buttons);
  setMinimumSize(284, 120);
  connect(ButtonOk, &QPushButton::clicked, this, &TFormEditPartInfo::ButtonOkClick);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Text that is no whole int, such as "", "2.5" or a number too large for int, gives 1 and so
// passes the amount checks, while " 12 " gives 12.
int TFormEditPartInfo::ReadAmount(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  return ok ? value : 1;
}

std::string TFormEditPartInfo::PartName() const {
  return EditPartName->text().trimmed().toStdString();
}

int TFormEditPartInfo::Amount() const { return ReadAmount(EditAmount->text()); }

// The order of the table decides which message appears when several checks fail. The name START is
// refused in any case, so "Start" fails but "START1" passes. An amount of 0 passes; -3 and 1001 do
// not.
void TFormEditPartInfo::ButtonOkClick() {
  const QString name = EditPartName->text().trimmed();
  const int amount = Amount();
  const struct {
    bool ok;
    QLineEdit* edit;
    std::string message;
  } checks[] = {
      {!name.isEmpty(), EditPartName, LoadMessage(40031)},
      {name.compare("START", Qt::CaseInsensitive) != 0, EditPartName, LoadMessage(40039)},
      {amount >= 0, EditAmount, LoadMessage(40012)},
      {amount <= kMaxAmount, EditAmount, FormatMessage(40036, {kMaxAmount})},
  };
  for (const auto& check : checks) {
    if (check.ok) continue;
    ShowMessageBox(check.message);
    check.edit->setFocus();
    return;
  }
  accept();
}

// Cancelling leaves both references untouched. The edits can still be read after exec() because
// the dialog object lives until this function returns.
bool ExecuteEditPartInfo(QWidget* parent, std::string& name, int& amount) {
  TFormEditPartInfo dialog(name, amount, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  name = dialog.PartName();
  amount = dialog.Amount();
  return true;
}
