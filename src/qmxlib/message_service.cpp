// The replaceable message box service and its text-only default.
#include "qmxlib/message_service.h"

#include <cstdio>
#include <mutex>

namespace {

// Routes a message box to the installed handler, or to stderr when there is none. Handler and
// title are shared state behind this one mutex. ShowMessageBox copies both under the lock, so a
// replacement made meanwhile affects later boxes, not the one being shown.
std::mutex& ServiceMutex() {
  static std::mutex m;
  return m;
}
MessageHandler& InstalledHandler() {
  static MessageHandler handler;
  return handler;
}
std::string& Title() {
  static std::string title;
  return title;
}

int PrintToStderr(const std::string& text, const std::string& caption, unsigned flags) {
  if (caption.empty())
    std::fprintf(stderr, "%s\n", text.c_str());
  else
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  return DefaultButton(flags);
}

}  // namespace

// The old handler is moved out before the slot is overwritten, so the caller can put it back;
// nested replacements must be undone in reverse order.
MessageHandler SetMessageHandler(MessageHandler handler) {
  std::lock_guard<std::mutex> guard(ServiceMutex());
  MessageHandler previous = std::move(InstalledHandler());
  InstalledHandler() = std::move(handler);
  return previous;
}

// kYesNo | kDefaultButton2 is 0x104: index 1 in set 4, so the result is kNo.
int DefaultButton(unsigned flags) {
  using namespace MessageBoxFlags;
  namespace R = MessageBoxResult;
  int index = (flags & kDefaultMask) == kDefaultButton3   ? 2
              : (flags & kDefaultMask) == kDefaultButton2 ? 1
                                                          : 0;
  struct Set {
    int buttons[3];
    int count;
  };
  // Row order follows the button-set values 0 to 5, which index the table directly.
  static const Set sets[] = {
      {{R::kOk, 0, 0}, 1},                    {{R::kOk, R::kCancel, 0}, 2},
      {{R::kAbort, R::kRetry, R::kIgnore}, 3}, {{R::kYes, R::kNo, R::kCancel}, 3},
      {{R::kYes, R::kNo, 0}, 2},              {{R::kRetry, R::kCancel, 0}, 2},
  };
  unsigned set = flags & kButtonMask;
  // An unknown set counts as an OK box, and a default button the set lacks, such as the third of
  // kYesNo, as its first.
  if (set >= sizeof(sets) / sizeof(sets[0])) set = 0;
  if (index >= sets[set].count) index = 0;
  return sets[set].buttons[index];
}

void SetApplicationTitle(const std::string& title) {
  std::lock_guard<std::mutex> guard(ServiceMutex());
  Title() = title;
}

std::string ApplicationTitle() {
  std::lock_guard<std::mutex> guard(ServiceMutex());
  return Title();
}

int ShowMessageBox(const std::string& text, unsigned flags) {
  MessageHandler handler;
  std::string caption;
  {
    std::lock_guard<std::mutex> guard(ServiceMutex());
    handler = InstalledHandler();
    caption = Title();
  }
  // Flags 0 are an OK box with the information icon; handlers see that icon.
  if (flags == 0) flags = MessageBoxFlags::kOk | MessageBoxFlags::kIconInformation;
  // The handler runs outside the lock so that it may show further boxes itself.
  return handler ? handler(text, caption, flags) : PrintToStderr(text, caption, flags);
}
