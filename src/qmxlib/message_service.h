// The program's message box as a replaceable service: the workstation installs a Qt box, tests
// install a recorder, the batch tool keeps the default (text on stderr, default button).
#pragma once

#include <functional>
#include <string>

// Box flags: one button set, one icon and optionally a default-button choice, or-ed together.
// Flags 0 mean an OK box with the information icon.
namespace MessageBoxFlags {
inline constexpr unsigned kOk = 0x0;
inline constexpr unsigned kOkCancel = 0x1;
inline constexpr unsigned kAbortRetryIgnore = 0x2;
inline constexpr unsigned kYesNoCancel = 0x3;
inline constexpr unsigned kYesNo = 0x4;
inline constexpr unsigned kRetryCancel = 0x5;
inline constexpr unsigned kButtonMask = 0xF;
inline constexpr unsigned kIconError = 0x10;
inline constexpr unsigned kIconQuestion = 0x20;
inline constexpr unsigned kIconWarning = 0x30;
inline constexpr unsigned kIconInformation = 0x40;
inline constexpr unsigned kIconMask = 0xF0;
inline constexpr unsigned kDefaultButton2 = 0x100;
inline constexpr unsigned kDefaultButton3 = 0x200;
inline constexpr unsigned kDefaultMask = 0xF00;
}  // namespace MessageBoxFlags

// The button chosen.
namespace MessageBoxResult {
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kAbort = 3;
inline constexpr int kRetry = 4;
inline constexpr int kIgnore = 5;
inline constexpr int kYes = 6;
inline constexpr int kNo = 7;
}  // namespace MessageBoxResult

// Shows `text` with `caption` as a box of the given flags and returns the button chosen.
using MessageHandler =
    std::function<int(const std::string& text, const std::string& caption, unsigned flags)>;

// Installs `handler` for every later ShowMessageBox (an empty one restores the default) and
// returns the handler it replaces (empty when that was the default). Thread-safe.
MessageHandler SetMessageHandler(MessageHandler handler);

// The button a box of these flags chooses when nobody answers (the first button, or the one
// named by kDefaultButton2/3).
int DefaultButton(unsigned flags);

// Caption of every box; empty until set.
void SetApplicationTitle(const std::string& title);
std::string ApplicationTitle();

// Shows a message through the installed handler, with the application title as caption.
// Flags 0 reach the handler as kOk | kIconInformation.
// The default handler writes "caption: text" to stderr and returns DefaultButton(flags).
int ShowMessageBox(const std::string& text, unsigned flags = 0);

// Installs a handler for the lifetime of the object and puts the previous one back after.
class ScopedMessageHandler {
 public:
  explicit ScopedMessageHandler(MessageHandler handler)
      : previous_(SetMessageHandler(std::move(handler))) {}
  ~ScopedMessageHandler() { SetMessageHandler(std::move(previous_)); }
  ScopedMessageHandler(const ScopedMessageHandler&) = delete;
  ScopedMessageHandler& operator=(const ScopedMessageHandler&) = delete;

 private:
  MessageHandler previous_;
};
