// QMXUndo: the undo file and the states kept in it.
#include "nesting/qmx_undo.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <memory>
#include <new>
#include <unordered_map>

#include "geometry/insert.h"
#include "qmxlib/qmx_strings.h"

namespace {

// Keeps each layout state as a stretch of text in one locked temporary file and steps between the
// stretches. Record turns the live lists into text with StateText, writes it after the current
// state and adds an UndoItem with its offset, length and view. Undo and Redo go through Restore,
// which reads one stretch back and lets RestoreText rebuild the lists. items_, current_ and
// fileSize_ must stay in step with the file, and nothing can be recorded before Open has
// succeeded. A placed object is stored with its part's name, not a pointer, and is joined to a
// part again after reading.
constexpr char kCrLf[] = "\r\n";
constexpr char kExtTag[] = "#EXTDATA=";
// The length of kExtTag without its terminating zero. RestoreText skips this many characters to
// reach the hex digits, so the two constants must change together.
constexpr std::size_t kExtTagLength = 9;

// Gives 0 to 15 for a digit in either case and -1 for any other character, so DecodeHex can test
// both halves of a pair with >= 0.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Pairs of hex digits become bytes; a pair that is not two hex digits is skipped.
std::string DecodeHex(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 2);
  // The bound i + 1 leaves out an odd last digit: "4A4" gives the single byte 4 * 16 + 10 = 74.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi >= 0 && lo >= 0) out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

// Lines of a text; a CR before the LF is dropped, a last line without LF counts.
std::vector<std::string_view> SplitLines(std::string_view text) {
  // The views point into the caller's text, which must stay alive and unchanged while they are
  // used.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // For "a\r\nb" the LF is at 2, so next is 3 and the line is "a" once its CR is dropped; the
    // second pass finds no LF and takes "b". A text ending in LF gives no extra empty line.
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = next;
  }
  return lines;
}

bool Finite(const RealPointType& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The text form writes a non-finite number as NAN or INF; names and strings are hex, which
// has neither letter N nor I, so these words only come from numbers.
bool HasNonFinite(const Shape& shape) {
  std::string text;
  // A shape that cannot be written as text could not be recorded again either, so it is refused
  // like a non-finite one.
  if (!shape.ToText(text)) return true;
  return text.find("NAN") != std::string::npos || text.find("INF") != std::string::npos;
}

// Groups are flattened: the members are written one by one, at any depth, and no line is written
// for the group itself. A restored state therefore holds separate objects.
void AppendPlaced(std::string& out, const NestInsertSet* item) {
  if (item == nullptr) return;
  if (item->IsGroup()) {
    for (const NestInsertSetItem* record : item->items)
      if (record != nullptr) AppendPlaced(out, record->member);
    return;
  }
  Insert insert;
  item->ToInsert(insert);
  if (!insert.blockName) insert.blockName = std::string();
  std::string line;
  insert.ToText(line);
  out += line;
  out += kCrLf;
}

// pwrite may take fewer bytes than asked, so the loop goes on from the bytes done. A false result
// can leave part of the text in the file, which Record then cuts off.
bool WriteAll(int fd, const std::string& text, std::int64_t at) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done,
                               static_cast<off_t>(at + static_cast<std::int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Succeeds only with exactly `length` bytes. When the file ends earlier, pread returns 0 and the
// result is false.
bool ReadAll(int fd, std::string& text, std::int64_t at, std::int64_t length) {
  if (length < 0) return false;
  try {
    text.assign(static_cast<std::size_t>(length), '\0');
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::pread(fd, text.data() + done, text.size() - done,
                              static_cast<off_t>(at + static_cast<std::int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Only the last extension goes: "/opt/cut.v2.exe" gives "cut.v2". A leading dot is no extension,
// so ".cut" stays whole, and a path ending in '/' gets the fixed name.
std::string FileStem(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') == std::string::npos
                                     ? 0
                                     : path.find_last_of('/') + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name.empty() ? std::string("tarvin") : name;
}

}  // namespace

// The fields go out unescaped. ParsePartsListText cuts from the right, so a comma is allowed in
// the name but would shift the columns in the other three.
std::string PartsListText(const std::vector<UndoRowText>& rows) {
  std::string text;
  for (const UndoRowText& row : rows) {
    text += row.name;
    text += ',';
    text += row.amount;
    text += ',';
    text += row.scaleX;
    text += ',';
    text += row.scaleY;
    text += kCrLf;
  }
  return text;
}

std::vector<UndoRowText> ParsePartsListText(const std::string& text) {
  std::vector<UndoRowText> rows;
  for (std::string_view line : SplitLines(text)) {
    // In "a,b,2,1,1" the last three commas are at 7, 5 and 3, which leaves "a,b" as the name and
    // "2", "1", "1" as the numbers.
    const std::size_t c3 = line.rfind(',');
    // A comma at 0 has nothing before it, and c3 - 1 would wrap round to a search of the whole
    // line that finds the same comma again.
    if (c3 == std::string_view::npos || c3 == 0) continue;
    const std::size_t c2 = line.rfind(',', c3 - 1);
    if (c2 == std::string_view::npos || c2 == 0) continue;
    const std::size_t c1 = line.rfind(',', c2 - 1);
    if (c1 == std::string_view::npos) continue;
    UndoRowText row;
    row.name = std::string(line.substr(0, c1));
    row.amount = std::string(line.substr(c1 + 1, c2 - c1 - 1));
    row.scaleX = std::string(line.substr(c2 + 1, c3 - c2 - 1));
    row.scaleY = std::string(line.substr(c3 + 1));
    rows.push_back(std::move(row));
  }
  return rows;
}

QMXUndo::QMXUndo(void* owner_, std::string programPath_, std::string folder_,
                 RestoreCallback callback, ListIteror<NestPart*>* parts_,
                 ListIteror<NestInsertSet*>* placed_)
    : owner(owner_),
      programPath(std::move(programPath_)),
      folder(std::move(folder_)),
      restoreCallback(std::move(callback)),
      parts(parts_),
      placed(placed_) {}

// The history ends with the object: its file is removed from the folder.
QMXUndo::~QMXUndo() { CloseFile(true); }

bool QMXUndo::ClaimName(const std::string& name) {
  // O_EXCL lets only one process create the name, and O_NOFOLLOW refuses a symbolic link.
  // O_CLOEXEC keeps a program started later from inheriting the descriptor and with it the lock.
  int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (errno != EEXIST) return false;
    // A file of this name exists: it is free only when nobody holds its lock.
    fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
  }
  struct stat opened, named;
  // The order matters: the lock comes first and the truncation last, so a file is emptied only
  // once it is known to be ours. Its previous holder may unlink it between our open and our lock;
  // comparing inode and device with what the name now refers to detects that, as the lock would
  // then be on a file without this name.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &opened) != 0 ||
      !S_ISREG(opened.st_mode) || opened.st_uid != ::getuid() ||
      ::lstat(name.c_str(), &named) != 0 || named.st_ino != opened.st_ino ||
      named.st_dev != opened.st_dev || ::ftruncate(fd, 0) != 0) {
    // Held by another copy, replaced under us, or not ours: leave it as it is.
    ::close(fd);
    return false;
  }
  // The descriptor stays open from here on, because closing it would release the lock.
  fd_ = fd;
  fileName_ = name;
  return true;
}

bool QMXUndo::Open() {
  if (fd_ >= 0) return true;
  if (folder.empty()) return false;
  // Plain concatenation, hence the trailing '/' of the folder: "/tmp/" and "cut.exe" give
  // "/tmp/cut.$undo", then "/tmp/cut.$undo1" when that is taken.
  const std::string base = folder + FileStem(programPath) + ".$undo";
  for (int i = 0; i <= kMaxNameIndex; ++i)
    if (ClaimName(i == 0 ? base : base + std::to_string(i))) {
      // ClaimName has emptied the file, so offsets start at 0 and no earlier state can be reached.
      fileSize_ = 0;
      items_.clear();
      current_ = 0;
      return true;
    }
  return false;
}

void QMXUndo::CloseFile(bool remove) {
  if (fd_ < 0) return;
  // Removed while still locked, so no other copy can have claimed this name meanwhile.
  if (remove) ::unlink(fileName_.c_str());
  ::close(fd_);
  fd_ = -1;
  fileName_.clear();
}

void QMXUndo::Reset() {
  // When the truncation fails, fileSize_ keeps its value and the next state is written after the
  // old bytes.
  if (fd_ >= 0 && ::ftruncate(fd_, 0) == 0) fileSize_ = 0;
  items_.clear();
  current_ = 0;
}

// The order of the text is what RestoreText relies on: the extra text, the placed objects, then
// each part's #BLOCK line followed by its shapes. Whatever comes before the first #BLOCK belongs
// to the layout.
std::string QMXUndo::StateText(bool withParts, const std::string* extra) const {
  std::string text;
  if (withParts && extra != nullptr) {
    text += kExtTag;
    // As hex, the commas and line breaks of the parts list cannot break the one-record-per-line
    // form.
    text += QMXStrings::BytesToHex(*extra);
    text += kCrLf;
  }
  text += "#ROOT";
  text += kCrLf;
  if (placed != nullptr)
    for (const NestInsertSet* item : placed->Owner()) AppendPlaced(text, item);
  if (withParts && parts != nullptr) {
    for (const NestPart* part : parts->Owner()) {
      if (part == nullptr) continue;
      text += "#BLOCK,";
      text += TextForm::RealOrEmpty(part->basePoint.x);
      text += ',';
      text += TextForm::RealOrEmpty(part->basePoint.y);
      text += ',';
      text += QMXStrings::BytesToHex(part->name);
      text += kCrLf;
      std::string line;
      for (const Shape* shape : part->shapes.shapes) {
        if (shape == nullptr || !shape->ToText(line)) continue;
        text += line;
        text += kCrLf;
      }
    }
  }
  return text;
}

bool QMXUndo::Record(const UndoViewState& view, bool modified, bool withParts,
                     const std::string* extra) {
  if (fd_ < 0) return false;
  std::string text;
  // The text is built before the file or the redo states are touched, so running out of memory
  // here leaves the history as it was.
  try {
    text = StateText(withParts, extra);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The new state follows the current one: the redo states and their bytes go.
  if (!items_.empty() && current_ < Count() - 1) {
    items_.resize(static_cast<std::size_t>(current_) + 1);
    // With three states of 100 bytes and current_ at 0, one state remains, end is 0 + 100 and the
    // file is cut to 100 bytes.
    const std::int64_t end = items_.back().offset + items_.back().length;
    if (::ftruncate(fd_, static_cast<off_t>(end)) != 0) return false;
    fileSize_ = end;
  }
  UndoItem item;
  item.offset = fileSize_;
  if (!WriteAll(fd_, text, item.offset)) {
    if (::ftruncate(fd_, static_cast<off_t>(item.offset)) != 0) {
      // The size stays unknown beyond offset; the next state starts after whatever is there.
      struct stat st;
      if (::fstat(fd_, &st) == 0) fileSize_ = st.st_size;
    }
    return false;
  }
  item.length = static_cast<std::int64_t>(text.size());
  // The size and the item list move on only after the whole text is in the file, so a failed write
  // never leaves an item pointing at a partial state.
  fileSize_ = item.offset + item.length;
  item.withParts = withParts;
  item.modified = modified;
  item.viewScale = view.scale;
  item.viewOffsetX = view.offsetX;
  item.viewOffsetY = view.offsetY;
  item.extentMinX = view.extentMinX;
  item.extentMinY = view.extentMinY;
  item.extentMaxX = view.extentMaxX;
  item.extentMaxY = view.extentMaxY;
  item.gridOn = view.gridOn;
  items_.push_back(item);
  current_ = Count() - 1;
  return true;
}

// The first state is the starting point and cannot be undone: n states allow n - 1 steps back.
bool QMXUndo::CanUndo() const { return Count() > 1 && current_ > 0; }

bool QMXUndo::CanRedo() const { return Count() > 1 && current_ < Count() - 1; }

bool QMXUndo::Undo(UndoViewState& view, bool* modified) {
  if (!CanUndo()) return false;
  // current_ moves only after the restore has succeeded, so a failed read leaves the history where
  // it was.
  if (!Restore(current_ - 1, view, modified)) return false;
  --current_;
  return true;
}

bool QMXUndo::Redo(UndoViewState& view, bool* modified) {
  if (!CanRedo()) return false;
  if (!Restore(current_ + 1, view, modified)) return false;
  ++current_;
  return true;
}

bool QMXUndo::Restore(int index, UndoViewState& view, bool* modified) {
  if (fd_ < 0 || index < 0 || index >= Count() || parts == nullptr || placed == nullptr)
    return false;
  const UndoItem& item = items_[static_cast<std::size_t>(index)];
  std::string text;
  // The text is read in full before RestoreText clears the lists, so a read error leaves the
  // layout untouched.
  if (!ReadAll(fd_, text, item.offset, item.length)) return false;
  std::string extra;
  bool hasExtra = false;
  RestoreText(text, item.withParts, *parts, *placed, extra, hasExtra);
  view.scale = item.viewScale;
  view.offsetX = item.viewOffsetX;
  view.offsetY = item.viewOffsetY;
  view.extentMinX = item.extentMinX;
  view.extentMinY = item.extentMinY;
  view.extentMaxX = item.extentMaxX;
  view.extentMaxY = item.extentMaxY;
  view.gridOn = item.gridOn;
  if (modified != nullptr) *modified = item.modified;
  // The callback comes last, with the lists and the view already set. Undo and Redo move current_
  // after it returns, so Current() still names the state being left.
  if (restoreCallback) restoreCallback(owner, hasExtra ? &extra : nullptr);
  return true;
}

bool QMXUndo::RestoreText(const std::string& text, bool withParts, ListIteror<NestPart*>& parts,
                          ListIteror<NestInsertSet*>& placed, std::string& extra,
                          bool& hasExtra) {
  hasExtra = false;
  extra.clear();
  // Placed objects go first because they point to the parts. Without withParts the library stays,
  // and the new objects are joined to the parts already in it.
  placed.Clear();
  if (withParts) parts.Clear();
  List<NestInsertSet*>& layout = placed.Owner();
  List<NestPart*>& library = parts.Owner();
  // Placed objects with the block name they wait to be resolved by.
  std::vector<std::pair<NestInsertSet*, std::string>> pending;
  NestPart* target = nullptr;
  bool ok = true;
  try {
    for (std::string_view line : SplitLines(text)) {
      if (line.find("#BLOCK") != std::string_view::npos) {
        // Cleared before the line is examined, so the shapes after a refused #BLOCK line do not
        // end up in the part before it.
        target = nullptr;
        if (!withParts) continue;  // only a state with parts holds a library
        std::string rest(line);
        // The first field is the tag itself; the base point and the name follow.
        TextForm::NextField(rest);
        RealPointType base;
        base.x = TextForm::ToReal(TextForm::NextField(rest));
        base.y = TextForm::ToReal(TextForm::NextField(rest));
        const std::string name = DecodeHex(TextForm::NextField(rest));
        if (name.empty() || !Finite(base)) continue;
        auto part = std::make_unique<NestPart>();
        part->name = name;
        part->basePoint = base;
        target = part.get();
        library.Append(part.release());
        continue;
      }
      if (const std::size_t tag = line.find(kExtTag); tag != std::string_view::npos) {
        extra = DecodeHex(line.substr(tag + kExtTagLength));
        hasExtra = true;
        continue;
      }
      std::unique_ptr<Shape> shape(ShapeFromText(std::string(line)));
      if (!shape || HasNonFinite(*shape)) continue;
      // After a #BLOCK line every shape, inserts included, belongs to that part. Before it, only
      // inserts count, each as a placed object.
      if (target != nullptr) {
        target->AddShape(shape.release());
        continue;
      }
      if (shape->type != ShapeInsert) continue;
      const auto* insert = static_cast<const Insert*>(shape.get());
      // The part is still unknown, as the #BLOCK lines come after the placed objects; the name
      // waits in pending until the library is complete.
      auto item = std::make_unique<NestInsertSet>(nullptr);
      item->scaleX = insert->scaleX;
      item->scaleY = insert->scaleY;
      item->basePoint = insert->insertionPoint;
      item->layer = insert->layer;
      item->angle = insert->rotation;
      item->selected = insert->selected;
      pending.emplace_back(item.get(), insert->blockName.value_or(std::string()));
      layout.Append(item.release());
    }
  } catch (const std::bad_alloc&) {
    // What was read so far stays in the lists and is still joined and numbered below; only the
    // result tells of the shortage.
    ok = false;
  }
  std::unordered_map<std::string, NestPart*> byName;
  // emplace keeps the first entry, so among parts of equal name the earliest in the library wins.
  // Names must match exactly here, case included.
  for (NestPart* part : library)
    if (part != nullptr) byName.emplace(part->name, part);
  std::int32_t number = 0;
  for (auto& [item, name] : pending) {
    const auto found = byName.find(name);
    item->part = found != byName.end() ? found->second : nullptr;
    item->sequenceNo = ++number;
  }
  placed.Reset();
  parts.Reset();
  return ok;
}
