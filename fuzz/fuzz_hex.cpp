// Fuzzes the hex codec and SplitAt on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "qmxlib/qmx_strings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  std::string bytes = QMXStrings::HexToBytes(text);
  if (bytes.size() > text.size()) std::abort();  // every byte needs at least one character
  if (QMXStrings::HexToBytes(QMXStrings::BytesToHex(text)) != text) std::abort();
  if (QMXStrings::BytesToText(text.data(), text.size()) != text) std::abort();

  // The first byte chooses the separator length (0 to 3), taken from the front of the rest.
  if (size > 0) {
    std::size_t n = data[0] % 4;
    std::string rest = text.substr(1);
    std::string separator = rest.substr(0, n);
    std::string subject = rest.substr(separator.size());
    std::string before, after;
    QMXStrings::SplitAt(subject, separator, before, after);
    std::size_t at = separator.empty() ? std::string::npos : subject.find(separator);
    if (at == std::string::npos) {
      if (before != subject || !after.empty()) std::abort();
    } else if (before + separator + after != subject || before.find(separator) != std::string::npos) {
      std::abort();
    }
    QMXStrings::SplitAt(subject, separator, subject, after);  // aliasing must be safe
    if (subject != before) std::abort();
  }
  return 0;
}
