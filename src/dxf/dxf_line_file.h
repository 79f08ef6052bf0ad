// A read-only DXF file read line by line through one fixed buffer, with cheap positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Reads like a C text stream: a CR LF line end arrives as one '\n' (a lone CR stays a
// character). Positions are byte offsets in the file, so a position taken with Tell can be
// returned to with Seek; seeking inside the buffered window costs nothing.
class DxfLineFile {
 public:
  DxfLineFile() = default;
  ~DxfLineFile() { Close(); }
  DxfLineFile(const DxfLineFile&) = delete;
  DxfLineFile& operator=(const DxfLineFile&) = delete;

  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }

  // Reads up to `maxChars` characters, stopping after a line end, into `out`; returns the
  // number stored (0 at the end of the file or on a read error).
  std::size_t ReadLine(char* out, std::size_t maxChars);

  std::uint64_t Tell() const { return bufferStart_ + bufferPos_; }
  void Seek(std::uint64_t position);

 private:
  static constexpr std::size_t kBufferSize = 1 << 16;

  // Next byte without consuming it; -1 at the end.
  int Peek();
  bool Refill();

  std::FILE* file_ = nullptr;
  char* buffer_ = nullptr;
  std::uint64_t bufferStart_ = 0;  // file offset of buffer_[0]
  std::size_t bufferLen_ = 0;
  std::size_t bufferPos_ = 0;
  bool atEnd_ = false;
};
