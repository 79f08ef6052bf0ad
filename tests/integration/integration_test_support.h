// Shared pieces of the integration tests: the Qt application, the English catalogue and a
// scripted message responder.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <deque>
#include <string>
#include <vector>

#include "qmxlib/locale_lib_util.h"
#include "qmxlib/message_service.h"

namespace integration_test {

// Creates the application (offscreen) and loads the English catalogue once.
inline void EnsureApplication() {
  if (!QApplication::instance()) {
    static int argc = 1;
    static char name[] = "integration_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives until the process ends
  }
  if (!Locale().IsLoaded())
    Locale().LoadLocaleLibrary(std::string(TARVIN_SOURCE_DIR) + "/resources/locale/LocaleLib.en.txt");
}

// Answers message boxes from a script and records every box shown. A box beyond the script is
// answered with its default button.
class ScriptedResponder {
 public:
  struct Shown {
    std::string text;
    unsigned flags;
  };

  explicit ScriptedResponder(std::vector<int> answers = {})
      : answers_(answers.begin(), answers.end()),
        handler_([this](const std::string& text, const std::string&, unsigned flags) {
          shown.push_back({text, flags});
          if (answers_.empty()) return DefaultButton(flags);
          int answer = answers_.front();
          answers_.pop_front();
          return answer;
        }) {}

  std::vector<Shown> shown;

 private:
  std::deque<int> answers_;
  ScopedMessageHandler handler_;
};

}  // namespace integration_test
