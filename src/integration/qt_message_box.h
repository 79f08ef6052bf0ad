// The program's message box over QMessageBox, the scripted responder that GUI tests install
// in its place, and bringing a window to the front.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "qmxlib/message_service.h"

class QWidget;

// Installs a handler into the core message service that shows every ShowMessageBox as a modal
// QMessageBox: caption = the application title, the flags' buttons, icon and default button;
// the box stays on top when the active window does. Calls from other threads are carried to
// the main thread and wait for the answer. Returns the handler it replaced.
MessageHandler InstallQtMessageBox();

// The box ShowMessageBox would show for these flags (for tests of the mapping).
struct QtMessageBoxLook {
  int buttons = 0;        // QMessageBox::StandardButtons
  int icon = 0;           // QMessageBox::Icon
  int defaultButton = 0;  // QMessageBox::StandardButton
};
QtMessageBoxLook MessageBoxLookOf(unsigned flags);

// Answers every message box from a script while it lives (installed with
// ScopedMessageHandler): each box takes the next scripted answer, or its default button when
// the script is used up. Records what was shown.
class ScriptedMessageResponder {
 public:
  struct Shown {
    std::string text;
    std::string caption;
    unsigned flags = 0;
  };

  ScriptedMessageResponder();
  ~ScriptedMessageResponder();
  ScriptedMessageResponder(const ScriptedMessageResponder&) = delete;
  ScriptedMessageResponder& operator=(const ScriptedMessageResponder&) = delete;

  // Queues the answers (MessageBoxResult values) of the next boxes.
  void Answer(std::initializer_list<int> answers);
  const std::vector<Shown>& shown() const { return shown_; }
  // Texts shown, in order.
  std::vector<std::string> Texts() const;
  // True when a box showed the catalogue text of `number` (as it stands, or as the beginning of
  // a formatted text when the pattern has no conversion before its end).
  bool Showed(int number) const;
  void Clear() { shown_.clear(); }

 private:
  int Respond(const std::string& text, const std::string& caption, unsigned flags);

  std::deque<int> answers_;
  std::vector<Shown> shown_;
  ScopedMessageHandler scope_;
};

// Brings a window to the front: restores it when minimised, shows, raises and activates it.
void ForceForeground(QWidget* window);
// ForceForeground of the application's main (active or first top-level) window.
void BringApplicationToFront();
