// Buffered line reading with CR LF folding and in-window seeks.
#include "dxf/dxf_line_file.h"

#include <sys/types.h>

#include <new>

bool DxfLineFile::Open(const std::string& path) {
  Close();
  if (!buffer_) {
    buffer_ = new (std::nothrow) char[kBufferSize];
    if (!buffer_) return false;
  }
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) return false;
  std::setvbuf(file_, nullptr, _IONBF, 0);
  bufferStart_ = 0;
  bufferLen_ = 0;
  bufferPos_ = 0;
  atEnd_ = false;
  return true;
}

void DxfLineFile::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  delete[] buffer_;
  buffer_ = nullptr;
  bufferStart_ = 0;
  bufferLen_ = 0;
  bufferPos_ = 0;
}

bool DxfLineFile::Refill() {
  if (!file_ || atEnd_) return false;
  // The stream stands at the end of the old window, so the new one starts there; after a Seek,
  // bufferLen_ is 0 and bufferStart_ stays at the target.
  bufferStart_ += bufferLen_;
  bufferPos_ = 0;
  bufferLen_ = std::fread(buffer_, 1, kBufferSize, file_);
  if (bufferLen_ == 0) {
    atEnd_ = true;  // end of file or a read error (a folder, a vanished disk)
    return false;
  }
  return true;
}

int DxfLineFile::Peek() {
  if (bufferPos_ >= bufferLen_ && !Refill()) return -1;
  // Goes through unsigned char so that a byte 0xFF reads as 255, not as the -1 that means the end.
  return static_cast<unsigned char>(buffer_[bufferPos_]);
}

void DxfLineFile::Seek(std::uint64_t position) {
  if (!file_) return;
  // The window's end counts as inside, since the next Peek then refills from there: with 65536
  // bytes held from offset 0, position 65536 needs no fseeko.
  if (position >= bufferStart_ && position <= bufferStart_ + bufferLen_) {
    bufferPos_ = static_cast<std::size_t>(position - bufferStart_);
    return;
  }
  atEnd_ = false;
  bufferStart_ = position;
  bufferLen_ = 0;
  bufferPos_ = 0;
  if (fseeko(file_, static_cast<off_t>(position), SEEK_SET) != 0) atEnd_ = true;
}

std::size_t DxfLineFile::ReadLine(char* out, std::size_t maxChars) {
  std::size_t n = 0;
  while (n < maxChars) {
    int c = Peek();
    if (c < 0) break;
    ++bufferPos_;
    // Peek may refill here, so a CR LF split over two windows still becomes one '\n'.
    if (c == '\r' && Peek() == '\n') {
      ++bufferPos_;
      c = '\n';
    }
    out[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  return n;
}
