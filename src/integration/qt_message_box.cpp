// The program's message box over QMessageBox and its scripted stand-in for tests.
#include "integration/qt_message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QWidget>

#include "qmxlib/locale_lib_util.h"

namespace {

namespace F = MessageBoxFlags;
namespace R = MessageBoxResult;

// Answers the program's message requests with a QMessageBox or, in tests, from a list of prepared
// answers. InstallQtMessageBox registers ShowQtBox, which moves the call to the application's
// thread where needed; there ShowOnThisThread builds the box from MessageBoxLookOf and ResultOf
// turns the clicked button into a result code. ScriptedMessageResponder offers its own Respond as
// the handler and records each message for Texts and Showed. Two separate helpers bring a window
// to the front.
int ResultOf(QMessageBox::StandardButton b) {
  switch (b) {
    case QMessageBox::Ok: return R::kOk;
    case QMessageBox::Cancel: return R::kCancel;
    case QMessageBox::Abort: return R::kAbort;
    case QMessageBox::Retry: return R::kRetry;
    case QMessageBox::Ignore: return R::kIgnore;
    case QMessageBox::Yes: return R::kYes;
    case QMessageBox::No: return R::kNo;
    default: return R::kCancel;
  }
}

int ShowOnThisThread(const std::string& text, const std::string& caption, unsigned flags) {
  const QtMessageBoxLook look = MessageBoxLookOf(flags);
  QWidget* parent = QApplication::activeWindow();
  QMessageBox box(static_cast<QMessageBox::Icon>(look.icon), QString::fromStdString(caption),
                  QString::fromStdString(text),
                  static_cast<QMessageBox::StandardButtons>(look.buttons), parent);
  box.setDefaultButton(static_cast<QMessageBox::StandardButton>(look.defaultButton));
  // Without the same flag the box could open hidden behind a parent that stays on top.
  if (parent != nullptr && (parent->windowFlags() & Qt::WindowStaysOnTopHint))
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  box.exec();
  const QAbstractButton* clicked = box.clickedButton();
  // With no clicked button the escape button decides; a null one gives no standard button, which
  // ResultOf maps to kCancel.
  if (clicked == nullptr) return ResultOf(box.standardButton(box.escapeButton()));
  return ResultOf(box.standardButton(const_cast<QAbstractButton*>(clicked)));
}

int ShowQtBox(const std::string& text, const std::string& caption, unsigned flags) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return DefaultButton(flags);
  // Called directly here, since a blocking queued call to the thread it is made from would
  // deadlock.
  if (QThread::currentThread() == app->thread()) return ShowOnThisThread(text, caption, flags);
  int result = DefaultButton(flags);
  // Blocks the calling thread until the box closes, which keeps the captured references valid; the
  // caller must not hold a lock that the application's thread needs.
  QMetaObject::invokeMethod(
      app, [&] { result = ShowOnThisThread(text, caption, flags); },
      Qt::BlockingQueuedConnection);
  return result;
}

}  // namespace

QtMessageBoxLook MessageBoxLookOf(unsigned flags) {
  QtMessageBoxLook look;
  std::vector<QMessageBox::StandardButton> order;
  switch (flags & F::kButtonMask) {
    case F::kOkCancel: order = {QMessageBox::Ok, QMessageBox::Cancel}; break;
    case F::kAbortRetryIgnore: order = {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore}; break;
    case F::kYesNoCancel: order = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}; break;
    case F::kYesNo: order = {QMessageBox::Yes, QMessageBox::No}; break;
    case F::kRetryCancel: order = {QMessageBox::Retry, QMessageBox::Cancel}; break;
    default: order = {QMessageBox::Ok}; break;
  }
  for (const auto b : order) look.buttons |= b;
  std::size_t def = 0;
  if ((flags & F::kDefaultMask) == F::kDefaultButton2) def = 1;
  if ((flags & F::kDefaultMask) == F::kDefaultButton3) def = 2;
  // The position is capped to the last button: kOkCancel with kDefaultButton3 asks for position 2,
  // gets 1 and so makes Cancel the default.
  look.defaultButton = order[std::min(def, order.size() - 1)];
  switch (flags & F::kIconMask) {
    case F::kIconError: look.icon = QMessageBox::Critical; break;
    case F::kIconQuestion: look.icon = QMessageBox::Question; break;
    case F::kIconWarning: look.icon = QMessageBox::Warning; break;
    case F::kIconInformation: look.icon = QMessageBox::Information; break;
    default: look.icon = (flags & F::kButtonMask) == F::kOk ? QMessageBox::Information
                                                            : QMessageBox::NoIcon;
  }
  return look;
}

MessageHandler InstallQtMessageBox() { return SetMessageHandler(ShowQtBox); }

// The handler captures this, so the responder must stay at its address while scope_ holds the
// handler.
ScriptedMessageResponder::ScriptedMessageResponder()
    : scope_([this](const std::string& text, const std::string& caption, unsigned flags) {
        return Respond(text, caption, flags);
      }) {}

ScriptedMessageResponder::~ScriptedMessageResponder() = default;

void ScriptedMessageResponder::Answer(std::initializer_list<int> answers) {
  answers_.insert(answers_.end(), answers.begin(), answers.end());
}

// After Answer({kYes, kNo}) three boxes get kYes, kNo and then the default of their own flags. The
// message is recorded first, whether or not an answer is waiting.
int ScriptedMessageResponder::Respond(const std::string& text, const std::string& caption,
                                      unsigned flags) {
  shown_.push_back({text, caption, flags});
  if (answers_.empty()) return DefaultButton(flags);
  const int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

std::vector<std::string> ScriptedMessageResponder::Texts() const {
  std::vector<std::string> texts;
  for (const Shown& s : shown_) texts.push_back(s.text);
  return texts;
}

bool ScriptedMessageResponder::Showed(int number) const {
  const std::string pattern = LoadMessage(number);
  if (pattern.empty()) return false;
  const std::size_t conversion = pattern.find('%');
  // The text before the first '%' is fixed, so the pattern "Saved %s" matches a shown "Saved
  // a.dxf". A pattern that starts with '%' leaves nothing to compare, and only the exact text
  // counts.
  const std::string fixed = pattern.substr(0, conversion);
  for (const Shown& s : shown_) {
    if (s.text == pattern) return true;
    if (conversion != std::string::npos && !fixed.empty() && s.text.rfind(fixed, 0) == 0)
      return true;
  }
  return false;
}

void ForceForeground(QWidget* window) {
  if (window == nullptr) return;
  // A minimized window needs showNormal() to be restored, while show() leaves a maximized one
  // maximized.
  if (window->isMinimized()) window->showNormal();
  else window->show();
  window->raise();
  window->activateWindow();
}

void BringApplicationToFront() {
  QWidget* w = QApplication::activeWindow();
  // No window is active while another program has the focus; the first visible top-level window is
  // taken then, and if there is none ForceForeground ignores the null.
  if (w == nullptr) {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->isWindow() && top->isVisible()) {
        w = top;
        break;
      }
  }
  ForceForeground(w);
}
