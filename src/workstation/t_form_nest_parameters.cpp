// TFormNestParameters: the nesting parameters dialog.
#include "workstation/t_form_nest_parameters.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "nesting/text_output.h"
#include "qmxlib/locale_lib_util.h"
#include "qmxlib/message_service.h"
#include "workstation/up_down.h"

namespace {

// Lets the user edit a PlateSettings object in a modal dialog. The constructor shows the current
// settings as text, and the arrow buttons change only that text. ButtonOkClick reads the texts
// back into numbers, checks them all and only then writes to the settings, which are held by
// reference and must outlive the dialog. Cancelling therefore leaves the caller's object as it
// was, and there is nothing to undo.
QString U(const char* s) { return QString::fromUtf8(s); }

// The up-down maximum of margin and spacing is not set by the form; the toolkit's is 100.
constexpr int kSpaceUpDownMax = 100;
// "The value must not be above %g mm."
constexpr int kMsgAboveLimit = 41000;
// "The optimising time must be between %g and %g seconds."
constexpr int kMsgOptimiseSeconds = 41901;

// The label's font is copied, changed and set again because font() gives read-only access.
QLabel* BoldLabel(const char* text, QWidget* parent) {
  auto* label = new QLabel(U(text), parent);
  QFont f = label->font();
  f.setBold(true);
  label->setFont(f);
  return label;
}

// The object name lets the edit be found with findChild and has no effect on what is shown.
QLineEdit* Edit(const char* name, const char* text, QWidget* parent) {
  auto* edit = new QLineEdit(QString::fromUtf8(text), parent);
  edit->setObjectName(name);
  return edit;
}

QCheckBox* Check(const char* name, const char* text, const char* hint, QWidget* parent) {
  auto* box = new QCheckBox(U(text), parent);
  box->setObjectName(name);
  box->setToolTip(U(hint));
  return box;
}

}  // namespace

// The C locale fixes the decimal point as a dot whatever the system's language, so "12.5" reads as
// 12.5 everywhere. Unreadable text becomes 0, which the length and width checks in ButtonOkClick
// then refuse.
double TFormNestParameters::ReadNumber(const QString& text) {
  bool ok = false;
  const double value = QLocale::c().toDouble(text.trimmed(), &ok);
  return ok ? value : 0.0;
}

// A value the user leaves alone still passes through this text and back through ReadNumber on OK,
// so a digit lost here would change the setting.
QString TFormNestParameters::NumberText(double value) {
  return QString::fromStdString(JsonNumber(value));
}

TFormNestParameters::TFormNestParameters(PlateSettings& settings, bool startMode, QWidget* parent)
    : QDialog(parent), settings_(settings) {
  setObjectName("TFormNestParameters");
  setWindowTitle(U("请输入自动套料参数"));
  // setWindowFlags replaces the whole set of flags, so Qt::Dialog has to be given again to keep
  // this a dialog window.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);

  // These texts are only placeholders; the settings overwrite them at the end of the constructor.
  // The edits must exist before the up-downs, which take a pointer to them.
  EditSteelLong = Edit("EditSteelLong", "1000", this);
  EditSteelWidth = Edit("EditSteelWidth", "1000", this);
  EditSteelSpace = Edit("EditSteelSpace", "10", this);
  EditPartSpace = Edit("EditPartSpace", "10", this);
  EditOptimiseSeconds = Edit("EditOptimiseSeconds", "30", this);
  UpDownLong = new UpDown("UpDownLong", EditSteelLong, 1000, 20000, 1000, 1000, this);
  UpDownWidth = new UpDown("UpDownWidth", EditSteelWidth, 1000, 5000, 500, 1000, this);
  // The arrows have a narrower range than the OK check. A margin of 5 can be typed and kept, but
  // pressing Up first raises it to the minimum of 10 and then adds 5, giving 15.
  UpDownSteelSpace = new UpDown("UpDownSteelSpace", EditSteelSpace, 10, kSpaceUpDownMax, 5, 10, this);
  UpDownPartSpace = new UpDown("UpDownPartSpace", EditPartSpace, 10, kSpaceUpDownMax, 5, 10, this);
  CheckBoxIgnoreInnerContour =
      Check("CheckBoxIgnoreInnerContour", "为了加快套料速度，内轮廓不参与干涉计算(推荐)",
            "一般情况下选用", this);
  CheckBoxIgnoreMarkContour =
      Check("CheckBoxIgnoreMarkContour", "为了加快套料速度，喷粉轮廓不参与干涉计算(推荐)",
            "一般情况下选用", this);
  CheckBoxQuickNest = Check(
      "CheckBoxQuickNest", "为了加快套料速度，零件转动角度不要太小",
      "一般情况下可以选用。如果需要更好的套料效果不要选用，不选用将需要更长的套料时间", this);
  ButtonOk = new QPushButton(U("确认"), this);
  ButtonOk->setObjectName("ButtonOk");
  // Being the default button, it is also triggered by Enter, so that key goes through the same
  // checks as a click.
  ButtonOk->setDefault(true);
  ButtonCancel = new QPushButton(U("取消(&C)"), this);
  ButtonCancel->setObjectName("ButtonCancel");

  auto* grid = new QGridLayout;
  const struct {
    const char* label;
    QLineEdit* edit;
    UpDown* upDown;
  } rows[] = {{"板材长度(毫米):", EditSteelLong, UpDownLong},
              {"板材宽度(毫米):", EditSteelWidth, UpDownWidth},
              {"板材边距(毫米):", EditSteelSpace, UpDownSteelSpace},
              {"图块间距(毫米):", EditPartSpace, UpDownPartSpace}};
  int r = 0;
  for (const auto& row : rows) {
    grid->addWidget(BoldLabel(row.label, this), r, 0);
    grid->addWidget(row.edit, r, 1);
    grid->addWidget(row.upDown, r, 2);
    ++r;
  }
  // After the loop r is 4, which puts the time budget in the row below the four with arrows. A row
  // added to the table moves it down by itself.
  grid->addWidget(BoldLabel("优化时间(秒):", this), r, 0);
  grid->addWidget(EditOptimiseSeconds, r, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ButtonOk);
  buttons->addWidget(ButtonCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(CheckBoxIgnoreInnerContour);
  layout->addWidget(CheckBoxIgnoreMarkContour);
  layout->addWidget(CheckBoxQuickNest);
  layout->addLayout(buttons);
  setMinimumSize(358, 225);

  // Setting the texts after the up-downs were built does not put them out of step, because an
  // up-down reads its edit again at each press.
  EditSteelLong->setText(NumberText(settings.Long));
  EditSteelWidth->setText(NumberText(settings.Width));
  EditSteelSpace->setText(NumberText(settings.PartToPlateSpace));
  EditPartSpace->setText(NumberText(settings.PartToPartSpace));
  EditOptimiseSeconds->setText(NumberText(settings.OptimiseSeconds));
  CheckBoxIgnoreInnerContour->setChecked(settings.IgnoreInnerContour);
  CheckBoxIgnoreMarkContour->setChecked(settings.IgnoreMarkContour);
  CheckBoxQuickNest->setChecked(settings.QuickNest);
  // Start mode changes only the caption of the button; the checks and the storing are the same.
  if (startMode) ButtonOk->setText(QString::fromStdString(LoadMessage(40038)));

  connect(ButtonOk, &QPushButton::clicked, this, &TFormNestParameters::ButtonOkClick);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// All five numbers are read before any is checked, and the settings are written after the last
// check, so a refused value never leaves them half changed.
void TFormNestParameters::ButtonOkClick() {
  using namespace PlateLimits;
  const double length = ReadNumber(EditSteelLong->text());
  const double width = ReadNumber(EditSteelWidth->text());
  const double margin = ReadNumber(EditSteelSpace->text());
  const double spacing = ReadNumber(EditPartSpace->text());
  const double budget = ReadNumber(EditOptimiseSeconds->text());
  // Each condition states what is allowed, so a NaN, for which every comparison is false, is
  // refused too. The lower limit of a value stands before its upper limit, and the rows follow the
  // order of the edits on screen. All messages are built up front, including those of checks that
  // pass.
  const struct {
    bool ok;
    QLineEdit* edit;
    std::string message;
  } checks[] = {
      {length > 0, EditSteelLong, LoadMessage(40024)},
      {length <= kMaxPlateSize, EditSteelLong, FormatMessage(kMsgAboveLimit, {kMaxPlateSize})},
      {width > 0, EditSteelWidth, LoadMessage(40025)},
      {width <= kMaxPlateSize, EditSteelWidth, FormatMessage(kMsgAboveLimit, {kMaxPlateSize})},
      {margin >= 0, EditSteelSpace, FormatMessage(40026, {0.0})},
      {margin <= kMaxSpace, EditSteelSpace, FormatMessage(kMsgAboveLimit, {kMaxSpace})},
      {spacing >= kMinPartSpace, EditPartSpace, FormatMessage(40027, {kMinPartSpace})},
      {spacing <= kMaxSpace, EditPartSpace, FormatMessage(kMsgAboveLimit, {kMaxSpace})},
      {budget >= kMinOptimiseSeconds && budget <= kMaxOptimiseSeconds, EditOptimiseSeconds,
       FormatMessage(kMsgOptimiseSeconds, {kMinOptimiseSeconds, kMaxOptimiseSeconds})},
  };
  for (const auto& check : checks) {
    if (check.ok) continue;
    ShowMessageBox(check.message);
    check.edit->setFocus();
    return;
  }
  // From here on nothing can fail. The check boxes need no validation and are read directly.
  settings_.Long = length;
  settings_.Width = width;
  settings_.PartToPlateSpace = margin;
  settings_.PartToPartSpace = spacing;
  settings_.OptimiseSeconds = budget;
  settings_.IgnoreInnerContour = CheckBoxIgnoreInnerContour->isChecked();
  settings_.IgnoreMarkContour = CheckBoxIgnoreMarkContour->isChecked();
  settings_.QuickNest = CheckBoxQuickNest->isChecked();
  accept();
}

// No copying back is needed after exec(), since ButtonOkClick has already written to the caller's
// settings.
bool ExecuteNestParameters(QWidget* parent, PlateSettings& settings, bool startMode) {
  TFormNestParameters dialog(settings, startMode, parent);
  return dialog.exec() == QDialog::Accepted;
}
