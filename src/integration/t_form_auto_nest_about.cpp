// TFormAutoNestAbout: the About box.
#include "integration/t_form_auto_nest_about.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

#include "qmxlib/locale_lib_util.h"
#include "qmxlib/message_service.h"

namespace {

// Builds the fixed-size About dialog and runs it modally. The constructor creates the labels and
// the button from catalogue texts, the application's title and icon and the system description,
// then arranges them in nested layouts. ShowAbout owns the dialog for the length of one modal run.
QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

QString TFormAutoNestAbout::SystemText() {
  return QSysInfo::prettyProductName() + ", " + QSysInfo::kernelType() + " " +
         QSysInfo::kernelVersion() + " " + QSysInfo::currentCpuArchitecture();
}

TFormAutoNestAbout::TFormAutoNestAbout(QWidget* parent) : QDialog(parent) {
  setObjectName("TFormAutoNestAbout");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
  setWindowTitle(Q(LoadMessage(40028)));

  ImageIcon = new QLabel(this);
  ImageIcon->setObjectName("ImageIcon");
  ImageIcon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
  LabelAppName = new QLabel(Q(ApplicationTitle()), this);
  LabelAppName->setObjectName("LabelAppName");
  // font() hands out a copy, so the bold, larger version takes effect only through the setFont
  // below.
  QFont bold = LabelAppName->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 2);
  LabelAppName->setFont(bold);
  LabelSupportedOS = new QLabel(Q(FormatMessage(29, {SystemText().toStdString()})), this);
  LabelSupportedOS->setObjectName("LabelSupportedOS");
  LabelSupportedOS->setWordWrap(true);
  // The number and message 19 are joined first and fill message 2 as a single argument, "6.14"
  // followed by a space and that text.
  LabelVersion =
      new QLabel(Q(FormatMessage(2, {std::string(kVersion) + " " + LoadMessage(19)})), this);
  LabelVersion->setObjectName("LabelVersion");
  LabelStatus = new QLabel(QString::fromUtf8("套料更便捷、功能更实用 - Tarvin"), this);
  LabelStatus->setObjectName("LabelStatus");
  LabelStatus->setFrameShape(QFrame::StyledPanel);
  ButtonOk = new QPushButton(QString::fromUtf8("确认"), this);
  ButtonOk->setObjectName("ButtonOk");
  ButtonOk->setDefault(true);
  // accept() closes the dialog and so ends the exec() loop in ShowAbout.
  connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);

  auto* top = new QHBoxLayout;
  top->addWidget(ImageIcon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->addWidget(LabelAppName);
  texts->addWidget(LabelVersion);
  texts->addWidget(LabelSupportedOS);
  top->addLayout(texts, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ButtonOk);
  // Constructed with the dialog as parent, this becomes its layout; the nested layouts added below
  // are then owned through it.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
  layout->addWidget(LabelStatus);
  setFixedSize(420, 200);
}

void ShowAbout(QWidget* parent) {
  // The dialog lives on the stack: exec() returns only once it is closed, and its child widgets
  // are destroyed with it on return.
  TFormAutoNestAbout about(parent);
  about.exec();
}
