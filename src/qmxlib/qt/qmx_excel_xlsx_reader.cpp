// .xlsx reading: the zip archive is read from memory through minizip, each XML part is parsed
// as it is inflated, chunk by chunk, so that no part is ever held whole.
#include "qmxlib/qt/qmx_excel_xlsx_reader.h"

#include <unzip.h>

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

namespace QMXExcel {
namespace {

// More entries than any workbook has; bounds the index built over the archive.
constexpr std::size_t kMaxEntries = 100000;
// Total bytes of cell texts: many cells naming one long shared string must not multiply it.
constexpr std::uint64_t kMaxCellTextBytes = 128ull << 20;
// Also the size of the stack buffer in PartReader::Feed, so raising it costs stack space.
constexpr std::size_t kChunkSize = 64 * 1024;

// minizip reads the archive from memory through these callbacks.
struct MemoryStream {
  // Borrowed from the caller of Archive: the bytes must outlive the archive.
  const char* data = nullptr;
  std::uint64_t size = 0;
  // Must stay at or below size, because MemoryRead subtracts it from size without a check;
  // MemorySeek keeps that rule.
  std::uint64_t position = 0;
};

voidpf ZCALLBACK MemoryOpen(voidpf opaque, const void*, int mode) {
  // Only the read/write bits of the mode are compared; a request to write gets no stream.
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  static_cast<MemoryStream*>(opaque)->position = 0;
  return opaque;
}

// Gives fewer bytes than asked near the end: with size 100 and position 90, a request for 64
// copies 10, and the next one returns 0.
uLong ZCALLBACK MemoryRead(voidpf, voidpf stream, void* buffer, uLong size) {
  auto* s = static_cast<MemoryStream*>(stream);
  std::uint64_t left = s->size - s->position;
  uLong n = static_cast<uLong>(std::min<std::uint64_t>(left, size));
  if (n > 0) std::copy_n(s->data + s->position, n, static_cast<char*>(buffer));
  s->position += n;
  return n;
}

uLong ZCALLBACK MemoryWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK MemoryTell(voidpf, voidpf stream) { return static_cast<MemoryStream*>(stream)->position; }

long ZCALLBACK MemorySeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* s = static_cast<MemoryStream*>(stream);
  std::uint64_t base = origin == ZLIB_FILEFUNC_SEEK_CUR ? s->position
                       : origin == ZLIB_FILEFUNC_SEEK_END ? s->size
                                                           : 0;
  // Compared by subtraction so that base + offset cannot wrap around. With size 100, base 60 and
  // offset 50, 60 > 50 fails and the position stays where it was.
  if (offset > s->size || base > s->size - offset) return -1;
  s->position = base + offset;
  return 0;
}

// Nothing to release: the stream is a member of Archive and the bytes belong to the caller.
int ZCALLBACK MemoryClose(voidpf, voidpf) { return 0; }
int ZCALLBACK MemoryError(voidpf, voidpf) { return 0; }

// Folds ASCII letters only, independent of the locale; other bytes stay, so UTF-8 names are not
// damaged.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The archive with an index of its entries by name (part names match without regard to case).
class Archive {
 public:
  explicit Archive(std::string_view bytes) {
    stream_.data = bytes.data();
    stream_.size = bytes.size();
    zlib_filefunc64_def functions{};
    functions.zopen64_file = MemoryOpen;
    functions.zread_file = MemoryRead;
    functions.zwrite_file = MemoryWrite;
    functions.ztell64_file = MemoryTell;
    functions.zseek64_file = MemorySeek;
    functions.zclose_file = MemoryClose;
    functions.zerror_file = MemoryError;
    // minizip keeps this pointer for as long as the archive is open, so the object must not change
    // its address; the deleted copy operations see to that.
    functions.opaque = &stream_;
    // The name is only a label: MemoryOpen ignores it and returns the stream behind `opaque`.
    zip_ = unzOpen2_64("workbook", &functions);
    if (zip_) BuildIndex();
  }
  ~Archive() {
    if (zip_) unzClose(zip_);
  }
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // An archive whose directory could not be listed to its end is refused as a whole, even if some
  // parts were indexed.
  bool Ok() const { return zip_ != nullptr && indexed_; }
  bool Has(const std::string& name) const { return index_.count(Lower(name)) > 0; }

  // Opens the named part for Read; false when missing, encrypted, too large or unreadable.
  bool OpenPart(const std::string& name) {
    // A minizip handle has one current file, so opening a part ends the previous one. Two
    // PartReaders on the same archive must therefore not overlap.
    ClosePart();
    auto it = index_.find(Lower(name));
    if (it == index_.end()) return false;
    unz64_file_pos position = it->second;
    if (unzGoToFilePos64(zip_, &position) != UNZ_OK) return false;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    // Bit 0 of the flags marks an encrypted entry. The size check here only turns away entries
    // that admit to being too large; Read counts the bytes that really come out.
    if ((info.flag & 1) != 0 || info.uncompressed_size > kMaxPartSize) return false;
    if (unzOpenCurrentFile(zip_) != UNZ_OK) return false;
    open_ = true;
    // Starts again for each part, while totalBytes_ runs on over the life of the archive.
    partBytes_ = 0;
    return true;
  }

  // Next chunk of the open part: > 0 bytes read, 0 at its end, < 0 on a corrupt stream or when
  // a size limit is passed (the sizes in the archive's directory are not trusted).
  int Read(char* buffer, unsigned size) {
    // Also the answer to a further call after the end, since reaching the end clears open_.
    if (!open_) return -1;
    int n = unzReadCurrentFile(zip_, buffer, size);
    if (n < 0) return n;
    partBytes_ += static_cast<unsigned>(n);
    totalBytes_ += static_cast<unsigned>(n);
    if (partBytes_ > kMaxPartSize || totalBytes_ > kMaxUncompressedTotal) return -1;
    // The entry is closed as soon as its end is reached, because minizip reports a checksum
    // mismatch only at the close. Clearing open_ keeps ClosePart from closing it a second time.
    if (n == 0 && unzCloseCurrentFile(zip_) != UNZ_OK) {  // checks the CRC
      open_ = false;
      return -1;
    }
    if (n == 0) open_ = false;
    return n;
  }

  void ClosePart() {
    // The result is ignored: a part given up halfway has no complete checksum to compare.
    if (open_) unzCloseCurrentFile(zip_);
    open_ = false;
  }

 private:
  void BuildIndex() {
    int status = unzGoToFirstFile(zip_);
    char name[1024];
    while (status == UNZ_OK) {
      // Reached only while a further entry is waiting, so leaving here means that the index is
      // incomplete and indexed_ stays false.
      if (index_.size() >= kMaxEntries) return;
      unz_file_info64 info{};
      if (unzGetCurrentFileInfo64(zip_, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) return;
      unz64_file_pos position{};
      if (unzGetFilePos64(zip_, &position) != UNZ_OK) return;
      index_.emplace(Lower(name), position);  // the first of equal names wins
      status = unzGoToNextFile(zip_);
    }
    // Only the end-of-list status proves that every entry was seen; any other one means a damaged
    // directory.
    indexed_ = status == UNZ_END_OF_LIST_OF_FILE;
  }

  MemoryStream stream_;
  unzFile zip_ = nullptr;
  bool indexed_ = false;
  bool open_ = false;
  std::map<std::string, unz64_file_pos> index_;
  std::uint64_t partBytes_ = 0;
  std::uint64_t totalBytes_ = 0;
};

// One XML part parsed while it is inflated. A document type declaration is refused outright:
// workbook parts never have one, and it is where entity definitions (and entity bombs) live.
class PartReader {
 public:
  PartReader(Archive& archive, const std::string& name) : archive_(archive) {
    xml_.setEntityExpansionLimit(1024);
    // A part that cannot be opened shows only in Ok(), so callers test it before they read.
    ok_ = archive_.OpenPart(name);
  }
  ~PartReader() { archive_.ClosePart(); }
  PartReader(const PartReader&) = delete;
  PartReader& operator=(const PartReader&) = delete;

  bool Ok() const { return ok_; }
  // The next token; Invalid on any error or at the end of a truncated part (Ok() turns false),
  // EndDocument at a proper end.
  QXmlStreamReader::TokenType Next() {
    for (;;) {
      if (!ok_) return QXmlStreamReader::Invalid;
      QXmlStreamReader::TokenType token = xml_.readNext();
      if (token == QXmlStreamReader::Invalid) {
        // Running out of input is the one recoverable error: the parser is given the next chunk
        // and resumes where it stopped. The first call goes this way too, as no data has been
        // added yet. If Feed has nothing more, the part is truncated and the error stands.
        if (xml_.error() == QXmlStreamReader::PrematureEndOfDocumentError && Feed()) continue;
        ok_ = false;
        return token;
      }
      // Predefined entities such as &amp; and character references arrive as plain Characters, so
      // an EntityReference token is a name that nothing defines.
      if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) {
        ok_ = false;
        return QXmlStreamReader::Invalid;
      }
      return token;
    }
  }
  const QXmlStreamReader& Xml() const { return xml_; }
  void Fail() { ok_ = false; }

  // Reads to the end of the document; true when it was well formed.
  bool Finish() {
    QXmlStreamReader::TokenType t;
    do t = Next();
    while (t != QXmlStreamReader::EndDocument && t != QXmlStreamReader::Invalid);
    return t == QXmlStreamReader::EndDocument;
  }

 private:
  bool Feed() {
    char buffer[kChunkSize];
    int n = archive_.Read(buffer, sizeof buffer);
    if (n <= 0) return false;
    // QByteArray copies the bytes, so the stack buffer may go away when Feed returns.
    xml_.addData(QByteArray(buffer, n));
    return true;
  }

  // Borrowed; the archive has to outlive the reader, whose destructor closes the part through it.
  Archive& archive_;
  QXmlStreamReader xml_;
  bool ok_ = false;
};

// Compares the local name only, so "x:row" matches "row" when a file uses a prefix for the main
// namespace.
bool IsStart(const PartReader& r, QLatin1StringView name) {
  return r.Xml().tokenType() == QXmlStreamReader::StartElement && r.Xml().name() == name;
}

// Takes unprefixed attributes only, so a lookup of "id" does not pick up "r:id". A missing
// attribute and an empty one look alike to callers that test isEmpty(); HasAttribute tells them
// apart.
QString Attribute(const PartReader& r, QLatin1StringView name) {
  for (const QXmlStreamAttribute& a : r.Xml().attributes())
    if (a.name() == name && a.prefix().isEmpty()) return a.value().toString();
  return QString();
}

// Lets ReadSheet refuse a row whose "r" is present but empty instead of numbering it by position.
bool HasAttribute(const PartReader& r, QLatin1StringView name) {
  for (const QXmlStreamAttribute& a : r.Xml().attributes())
    if (a.name() == name && a.prefix().isEmpty()) return true;
  return false;
}

// The relationship id attribute ("r:id") of a sheet entry, whatever the prefix is called.
QString RelationshipId(const PartReader& r) {
  for (const QXmlStreamAttribute& a : r.Xml().attributes())
    if (a.name() == QLatin1StringView("id") && !a.namespaceUri().isEmpty()) return a.value().toString();
  return QString();
}

// Strings of the format may carry characters as "_xHHHH_" (UTF-16 code units).
QString DecodeEscapes(const QString& text) {
  if (!text.contains(QLatin1StringView("_x"))) return text;
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    // An escape is seven units long, from the underscore at i to the one at i + 6. If the four
    // units between are not a hexadecimal number, the text stays as written.
    if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
      bool ok = false;
      unsigned code = text.mid(i + 2, 4).toUInt(&ok, 16);
      if (ok) {
        out += QChar(static_cast<char16_t>(code));
        // Stops on the closing underscore, which the loop then steps over, so that it cannot open
        // another escape. "_x005F_x000D_" thus becomes the literal text "_x000D_" and not a
        // carriage return.
        i += 6;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string Utf8(const QString& text) {
  // Unpaired surrogates from escapes become U+FFFD on the way to UTF-8.
  return text.toUtf8().toStdString();
}

struct Relationship {
  std::string type;
  std::string target;  // part name, resolved
};

// The part name `target` points to from the part `source` ("" for the package itself).
bool ResolveTarget(const std::string& source, const std::string& target, std::string& part) {
  std::string path;
  if (!target.empty() && target[0] == '/') {
    // A leading slash means from the root of the package, so the folder of the source plays no
    // part.
    path = target.substr(1);
  } else {
    std::size_t slash = source.rfind('/');
    // Relative targets start in the folder of the source: "worksheets/sheet1.xml" from
    // "xl/workbook.xml" gives "xl/worksheets/sheet1.xml".
    path = (slash == std::string::npos ? std::string() : source.substr(0, slash + 1)) + target;
  }
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string segment = path.substr(start, end - start);
    if (segment == "..") {
      // A ".." that would climb above the package root makes the target invalid.
      if (segments.empty()) return false;
      segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      // Empty and "." segments are dropped, so "xl//./a.xml" becomes "xl/a.xml", the form in which
      // the index can find it.
      segments.push_back(segment);
    }
    start = end + 1;
  }
  part.clear();
  for (const std::string& s : segments) part += (part.empty() ? "" : "/") + s;
  return !part.empty();
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; the empty name of the package gives
// "_rels/.rels".
std::string RelationshipsPartOf(const std::string& part) {
  std::size_t slash = part.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? part : part.substr(slash + 1);
  return folder + "_rels/" + name + ".rels";
}

bool EndsWith(const std::string& text, std::string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Relationships of `part` by id; a missing relationships part gives none.
bool ReadRelationships(Archive& archive, const std::string& part, std::map<std::string, Relationship>& out) {
  std::string relsName = RelationshipsPartOf(part);
  if (!archive.Has(relsName)) return true;
  PartReader r(archive, relsName);
  if (!r.Ok()) return false;
  for (;;) {
    QXmlStreamReader::TokenType t = r.Next();
    if (t == QXmlStreamReader::Invalid) return false;
    if (t == QXmlStreamReader::EndDocument) return true;
    if (!IsStart(r, QLatin1StringView("Relationship"))) continue;
    // External targets are addresses outside the archive and must not be resolved as part names.
    if (Attribute(r, QLatin1StringView("TargetMode")).compare(QLatin1StringView("External"), Qt::CaseInsensitive) == 0)
      continue;
    Relationship rel;
    rel.type = Utf8(Attribute(r, QLatin1StringView("Type")));
    // A bad target drops only this relationship. If a sheet depends on it, ReadPackage fails later
    // when the id is not found.
    if (!ResolveTarget(part, Utf8(Attribute(r, QLatin1StringView("Target"))), rel.target)) continue;
    // emplace keeps the first relationship when an id occurs twice.
    out.emplace(Utf8(Attribute(r, QLatin1StringView("Id"))), rel);
    if (out.size() > kMaxEntries) return false;
  }
}

// Collects the text of <t> elements inside the current element (a shared string item or an
// inline string), leaving out phonetic runs, up to the end of the element named `end`.
bool ReadStringItem(PartReader& r, QLatin1StringView end, QString& text) {
  // Depth of open <rPh> elements; text counts only at depth 0, which leaves the pronunciation
  // hints out of the value.
  int phonetic = 0;
  bool inText = false;
  for (;;) {
    QXmlStreamReader::TokenType t = r.Next();
    if (t == QXmlStreamReader::Invalid || t == QXmlStreamReader::EndDocument) return false;
    if (t == QXmlStreamReader::StartElement) {
      if (r.Xml().name() == QLatin1StringView("rPh")) ++phonetic;
      inText = r.Xml().name() == QLatin1StringView("t") && phonetic == 0;
    } else if (t == QXmlStreamReader::EndElement) {
      if (r.Xml().name() == QLatin1StringView("rPh")) --phonetic;
      if (r.Xml().name() == end) {
        // Decoded only when the whole item is collected, because the parser may split one text
        // over several Characters tokens and cut an escape in two.
        text = DecodeEscapes(text);
        return true;
      }
      inText = false;
    } else if (t == QXmlStreamReader::Characters && inText) {
      // Checked before appending, in UTF-16 units and with escapes still undecoded. A text over
      // the limit fails the whole read; it is not shortened.
      if (text.size() + r.Xml().text().size() > static_cast<qsizetype>(kMaxCellTextLength)) return false;
      text += r.Xml().text();
    }
  }
}

bool ReadSharedStrings(Archive& archive, const std::string& part, std::vector<std::string>& strings) {
  PartReader r(archive, part);
  if (!r.Ok()) return false;
  for (;;) {
    QXmlStreamReader::TokenType t = r.Next();
    if (t == QXmlStreamReader::Invalid) return false;
    if (t == QXmlStreamReader::EndDocument) return true;
    if (!IsStart(r, QLatin1StringView("si"))) continue;
    if (strings.size() >= kMaxSharedStrings) return false;
    QString text;
    if (!ReadStringItem(r, QLatin1StringView("si"), text)) return false;
    // Cells refer to strings by position, so an empty item has to be stored as well: the third
    // <si> must end up at index 2.
    strings.push_back(Utf8(text));
  }
}

// One <sheet> element of the workbook part; relationshipId is the key under which ReadPackage
// looks up the part holding the cells.
struct SheetEntry {
  std::string name;
  std::string relationshipId;
};

bool ReadWorkbookPart(Archive& archive, const std::string& part, std::vector<SheetEntry>& sheets,
                      std::size_t& activeTab) {
  PartReader r(archive, part);
  if (!r.Ok()) return false;
  bool viewSeen = false;
  for (;;) {
    QXmlStreamReader::TokenType t = r.Next();
    if (t == QXmlStreamReader::Invalid) return false;
    if (t == QXmlStreamReader::EndDocument) return true;
    if (IsStart(r, QLatin1StringView("sheet"))) {
      if (sheets.size() >= kMaxSheets) return false;
      // Document order is the order of the tabs, and activeTab counts in it from 0.
      sheets.push_back({Utf8(Attribute(r, QLatin1StringView("name"))), Utf8(RelationshipId(r))});
    } else if (IsStart(r, QLatin1StringView("workbookView")) && !viewSeen) {
      // Further views describe other windows on the same book; only the first decides the active
      // sheet.
      viewSeen = true;
      bool ok = false;
      unsigned tab = Attribute(r, QLatin1StringView("activeTab")).toUInt(&ok);
      // A missing or unreadable activeTab means the first sheet. The value is not yet checked
      // against the number of sheets; ReadPackage does that.
      activeTab = ok ? tab : 0;
    }
  }
}

// Reading state shared by the sheets of one workbook.
struct CellBudget {
  // Distinct cell positions stored so far, over all sheets; a repeated position is not counted
  // again.
  std::size_t cells = 0;
  std::uint64_t textBytes = 0;
};

// from_chars ignores the locale, but takes neither leading blanks nor a plus sign, so both are
// stripped first. The whole text must be used up: "1.5 " is a number, "1,5" is not. `value` may
// have been written even when the result is false.
bool ParseNumber(const std::string& text, double& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  while (first < last && (*first == ' ' || *first == '\t' || *first == '\n' || *first == '\r')) ++first;
  while (last > first && (last[-1] == ' ' || last[-1] == '\t' || last[-1] == '\n' || last[-1] == '\r')) --last;
  if (first < last && *first == '+') ++first;
  auto [end, error] = std::from_chars(first, last, value);
  // from_chars also accepts "inf" and "nan", which must not become number cells.
  return error == std::errc() && end == last && std::isfinite(value);
}

// Reads one <c> element (the reader stands on its start) into `sheet`.
bool ReadCell(PartReader& r, int row, int& column, const std::vector<std::string>& strings, Sheet& sheet,
              CellBudget& budget) {
  QString ref = Attribute(r, QLatin1StringView("r"));
  // A cell without a reference follows the one before it: after C5 comes D5.
  int cellRow = row, cellColumn = column + 1;
  if (!ref.isEmpty() && !ParseCellReference(ref.toLatin1().toStdString(), cellRow, cellColumn)) return false;
  if (cellColumn > kMaxColumns || cellRow < 1) return false;
  // Kept for the next cell without a reference; ReadSheet sets it back to 0 at each row.
  column = cellColumn;
  std::string type = Utf8(Attribute(r, QLatin1StringView("t")));

  QString value, inlineText;
  bool inValue = false;
  for (;;) {
    QXmlStreamReader::TokenType t = r.Next();
    if (t == QXmlStreamReader::Invalid || t == QXmlStreamReader::EndDocument) return false;
    if (t == QXmlStreamReader::StartElement) {
      // Only text directly in <v> is the value; the formula in <f> passes by unread.
      inValue = r.Xml().name() == QLatin1StringView("v");
      // ReadStringItem reads up to and including </is>, so the loop goes on behind the inline
      // string.
      if (r.Xml().name() == QLatin1StringView("is") && !ReadStringItem(r, QLatin1StringView("is"), inlineText))
        return false;
    } else if (t == QXmlStreamReader::EndElement) {
      if (r.Xml().name() == QLatin1StringView("c")) break;
      inValue = false;
    } else if (t == QXmlStreamReader::Characters && inValue) {
      if (value.size() + r.Xml().text().size() > static_cast<qsizetype>(kMaxCellTextLength)) return false;
      value += r.Xml().text();
    }
  }

  Cell cell;
  std::string v = Utf8(value);
  if (type == "s") {
    unsigned long index = 0;
    auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), index);
    // The value must be a plain index from 0 into the shared strings. Anything else, or an index
    // past the table, fails the whole file.
    if (v.empty() || error != std::errc() || end != v.data() + v.size() || index >= strings.size()) return false;
    cell.kind = CellKind::kText;
    cell.text = strings[index];
  } else if (type == "inlineStr") {
    cell.kind = CellKind::kText;
    cell.text = Utf8(inlineText);
  } else if (type == "b") {
    cell.kind = CellKind::kBoolean;
    cell.number = (v == "1" || v == "true") ? 1 : 0;
    // Without a value there is no false to show, so the cell counts as empty.
    if (v.empty()) cell.kind = CellKind::kEmpty;
  } else if (type == "e") {
    cell.kind = CellKind::kError;
    cell.text = v;
  } else if (type == "str" || type == "d") {
    // "str" is the text result of a formula and "d" a date in ISO form; both are kept as written.
    cell.kind = v.empty() ? CellKind::kEmpty : CellKind::kText;
    cell.text = v;
  } else if (!v.empty()) {
    // A number, or something unreadable as one, kept as the text it is.
    if (ParseNumber(v, cell.number)) {
      cell.kind = CellKind::kNumber;
    } else {
      cell.kind = CellKind::kText;
      cell.text = v;
    }
  }
  // Every use of a shared string is charged, as each cell holds its own copy. With a text of 32767
  // bytes, 4096 cells make 134213632 and fit into 134217728; the next one fails.
  budget.textBytes += cell.text.size();
  if (budget.textBytes > kMaxCellTextBytes) return false;
  // A later cell at the same position replaces the earlier one. Cells without a value are stored
  // too, as kEmpty, and so extend the used range.
  auto [it, added] = sheet.cells.insert_or_assign({cellRow, cellColumn}, std::move(cell));
  (void)it;
  if (added && ++budget.cells > kMaxCells) return false;
  return true;
}

bool ReadSheet(Archive& archive, const std::string& part, const std::vector<std::string>& strings,
               Sheet& sheet, CellBudget& budget) {
  PartReader r(archive, part);
  if (!r.Ok()) return false;
  // Row 0 means that no row has been seen yet; both numbers carry the position for elements that
  // do not state theirs.
  int row = 0, column = 0;
  for (;;) {
    QXmlStreamReader::TokenType t = r.Next();
    if (t == QXmlStreamReader::Invalid) return false;
    if (t == QXmlStreamReader::EndDocument) return true;
    if (IsStart(r, QLatin1StringView("row"))) {
      if (HasAttribute(r, QLatin1StringView("r"))) {
        bool ok = false;
        long long n = Attribute(r, QLatin1StringView("r")).toLongLong(&ok);
        // The range is checked on the wide type, before the cast to int could change the number.
        if (!ok || n < 1 || n > kMaxRows) return false;
        row = static_cast<int>(n);
      } else if (++row > kMaxRows) {
        return false;
      }
      column = 0;
    } else if (IsStart(r, QLatin1StringView("c"))) {
      if (row == 0) row = 1;  // a cell outside any row element: be lenient
      // `row` goes in by value: a cell whose reference names another row is stored there, but does
      // not move the position of the cells after it.
      if (!ReadCell(r, row, column, strings, sheet, budget)) return false;
    }
  }
}

// Follows the links of the package: its relationships name the workbook part, whose relationships
// name the shared strings and the sheets. The strings must be complete before any sheet is read,
// because ReadCell resolves its indexes at once.
bool ReadPackage(Archive& archive, Workbook& book) {
  std::map<std::string, Relationship> packageRels;
  if (!ReadRelationships(archive, "", packageRels)) return false;
  std::string workbookPart = "xl/workbook.xml";
  // Only the end of the type is compared, since the strict and the transitional form of the format
  // use different namespaces before it. Without a match the usual part name above is used.
  for (const auto& [id, rel] : packageRels)
    if (EndsWith(rel.type, "/officeDocument")) workbookPart = rel.target;

  std::vector<SheetEntry> entries;
  std::size_t activeTab = 0;
  if (!ReadWorkbookPart(archive, workbookPart, entries, activeTab) || entries.empty()) return false;
  std::map<std::string, Relationship> rels;
  if (!ReadRelationships(archive, workbookPart, rels)) return false;

  std::vector<std::string> strings;
  for (const auto& [id, rel] : rels)
    if (EndsWith(rel.type, "/sharedStrings") && archive.Has(rel.target)) {
      // A book without this part is fine as long as no cell has type "s"; with an empty table
      // every such index is out of range.
      if (!ReadSharedStrings(archive, rel.target, strings)) return false;
      break;
    }

  Workbook read;
  CellBudget budget;
  for (const SheetEntry& entry : entries) {
    Sheet sheet;
    sheet.name = entry.name;
    auto rel = rels.find(entry.relationshipId);
    // A listed sheet whose part cannot be found fails the whole book, so no sheet goes missing
    // silently.
    if (rel == rels.end() || !archive.Has(rel->second.target)) return false;
    // Chart sheets hold no cells; they are sheets of the book all the same.
    if (!EndsWith(rel->second.type, "/chartsheet") && !ReadSheet(archive, rel->second.target, strings, sheet, budget))
      return false;
    read.sheets.push_back(std::move(sheet));
  }
  // An active tab past the end falls back to the first sheet: 5 in a book of 3 sheets gives 0.
  read.activeSheet = activeTab < read.sheets.size() ? activeTab : 0;
  // The only write to `book`, after the last step that can refuse the file.
  book = std::move(read);
  return true;
}

}  // namespace

// `bytes` is only viewed, so it must stay valid during the call. On success the old content of
// `book` is replaced, path included, which leaves the path empty.
bool ReadXlsx(std::string_view bytes, Workbook& book) {
  try {
    Archive archive(bytes);
    if (!archive.Ok()) return false;
    return ReadPackage(archive, book);
  } catch (...) {
    return false;
  }
}

bool ReadXlsxFile(const std::string& path, Workbook& book) {
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    // tellg gives -1 on failure, so this test catches that case together with an empty file, and
    // it comes before memory of that size is taken.
    if (size <= 0 || static_cast<std::uint64_t>(size) > kMaxWorkbookFileSize) return false;
    in.seekg(0);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!in.read(bytes.data(), size)) return false;
    if (!ReadXlsx(bytes, book)) return false;
    // Has to follow ReadXlsx, which replaces the whole book and would wipe a path set earlier.
    book.path = path;
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace QMXExcel
