// NestPart (all but its contour builder), the START part and the block-name rules.
#include "nesting/nest_part.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "dxf/dxf_text_codec.h"
#include "geometry/circle.h"
#include "geometry/insert.h"
#include "geometry/line.h"
#include "geometry/real_arc_type.h"
#include "geometry/real_point_type.h"
#include "geometry/tolerances.h"

namespace {

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[i]);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
    if (ca != cb) return false;
  }
  return true;
}

bool IsAscii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Length of the UTF-8 sequence starting with `lead` (1 for stray bytes).
std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

// One character of a name: its UTF-8 form in memory and the bytes it is written as.
struct NameChar {
  std::string text;
  std::string bytes;
};

// The characters of `name` with the bytes the DXF writer emits for them: GBK when the whole
// name can be expressed in GBK, else the name's own bytes. Byte rules of block names count
// these bytes, and a character is never split.
std::vector<NameChar> SplitName(const std::string& name) {
  std::vector<NameChar> chars;
  if (IsAscii(name)) {
    for (char c : name) chars.push_back({std::string(1, c), std::string(1, c)});
    return chars;
  }
  bool validUtf8 = DxfText::IsValidUtf8(name);
  bool asGbk = validUtf8 && DxfText::Encode(name) != name;
  for (std::size_t i = 0; i < name.size();) {
    std::size_t n = validUtf8 ? Utf8Length(static_cast<unsigned char>(name[i])) : 1;
    if (i + n > name.size()) n = name.size() - i;
    std::string text = name.substr(i, n);
    std::string bytes = (asGbk && n > 1) ? DxfText::Encode(text) : text;
    chars.push_back({text, bytes});
    i += n;
  }
  return chars;
}

std::size_t ByteCount(const std::vector<NameChar>& chars) {
  std::size_t n = 0;
  for (const NameChar& c : chars) n += c.bytes.size();
  return n;
}

std::string JoinText(const std::vector<NameChar>& chars) {
  std::string s;
  for (const NameChar& c : chars) s += c.text;
  return s;
}

// The longest prefix of whole characters that fits in maxBytes; a character that the limit
// would cut in half becomes "_" when that still fits.
std::vector<NameChar> CutToBytes(const std::vector<NameChar>& chars, std::size_t maxBytes) {
  std::vector<NameChar> out;
  std::size_t used = 0;
  for (const NameChar& c : chars) {
    if (used + c.bytes.size() <= maxBytes) {
      out.push_back(c);
      used += c.bytes.size();
      continue;
    }
    if (used < maxBytes) out.push_back({"_", "_"});
    break;
  }
  return out;
}

// Sum of (1-based position x byte as signed 8-bit), made non-negative, modulo 1000.
int CheckNumber(const std::vector<NameChar>& chars) {
  long long sum = 0;
  long long position = 1;
  for (const NameChar& c : chars)
    for (char b : c.bytes) sum += position++ * static_cast<signed char>(b);
  return static_cast<int>(std::llabs(sum) % 1000);
}

bool IsForbiddenInBlockName(unsigned char c) {
  switch (c) {
    case ' ': case '#': case '(': case ')': case '&': case '%': case '+': case '~':
    case '!': case '@': case '.': case '/': case '\\': case '^': case '`': case '|':
    case '*': case '?': case ',': case '<': case '>': case '=': case ':': case ';':
    case '"': case '\'': case '[': case ']': case '{': case '}':
      return true;
    default:
      // Control characters (a line end above all) would break the DXF line structure.
      return c < 0x20 || c == 0x7F;
  }
}

}  // namespace

NestPart::NestPart() : contourCursor(contours) {}

NestPart::~NestPart() {
  contours.Clear();
  sourceOf.clear();
  shapes.Clear();
}

bool NestPart::IsStartPart() const { return EqualNoCase(name, "START"); }

void NestPart::AddShape(Shape* shape) {
  if (shape) shapes.AppendShape(shape);
}

bool NestPart::CopyShapesFrom(const List<Shape*>& list) {
  if (&list == &shapes.shapes) return true;
  // Contours and their source map point into the old shapes; they are rebuilt on demand.
  contours.Clear();
  contourCursor.Reset();
  sourceOf.clear();
  shapes.Clear();
  try {
    for (Shape* s : list) {
      if (!s) continue;
      Shape* copy = s->Clone();
      if (!copy) return false;
      shapes.AppendShape(copy);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

int NestPart::CopyFrom(const NestPart& other) {
  if (&other == this) return 0;
  bool ok = CopyShapesFrom(other.shapes.shapes);
  basePoint.x = other.basePoint.x;
  basePoint.y = other.basePoint.y;
  name = other.name;
  return ok ? 0 : 1;
}

namespace {

// A coordinate that two shapes equal under IsSame hold within Tol::Identity of each other (the
// smaller x of a line's ends, the x of a centre or point). False for shapes without one.
bool MatchKey(const Shape& s, double& key) {
  if (s.type == ShapeLine) {
    const auto* l = dynamic_cast<const Line*>(&s);
    if (!l) return false;
    key = std::min(l->start.x, l->end.x);
  } else if (s.type == ShapeArc) {
    const auto* a = dynamic_cast<const RealArcType*>(&s);
    if (!a) return false;
    key = a->centre.x;
  } else if (s.type == ShapeCircle) {
    const auto* c = dynamic_cast<const Circle*>(&s);
    if (!c) return false;
    key = c->centre.x;
  } else if (s.type == ShapePoint) {
    const auto* p = dynamic_cast<const RealPointType*>(&s);
    if (!p) return false;
    key = p->x;
  } else {
    return false;
  }
  return std::isfinite(key);
}

}  // namespace

// Each shape of this part takes the first shape of `other`, in list order, that is the same and
// not yet taken. Shapes with a match key look only among the shapes of `other` whose key lies
// near theirs (a sorted index), which keeps long outlines of separate elements n log n.
bool NestPart::IsSamePart(const NestPart& other) const {
  if (!basePoint.SameAs(other.basePoint)) return false;
  if (shapes.Count() != other.shapes.Count()) return false;
  std::vector<const Shape*> theirs;
  theirs.reserve(static_cast<std::size_t>(other.shapes.Count()));
  for (const Shape* o : other.shapes.shapes) theirs.push_back(o);
  const std::size_t n = theirs.size();
  std::vector<char> taken(n, 0);
  std::vector<std::pair<double, std::size_t>> keyed;
  std::vector<std::size_t> keyless;
  keyed.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    double key = 0;
    if (MatchKey(*theirs[i], key))
      keyed.emplace_back(key, i);
    else
      keyless.push_back(i);
  }
  std::sort(keyed.begin(), keyed.end());
  // The window is wider than the tolerance so that rounding of key +- tolerance loses nothing;
  // IsSame decides.
  const double reach = 2.0 * Tol::Identity;
  for (const Shape* s : shapes.shapes) {
    std::size_t best = n;
    auto consider = [&](std::size_t i) {
      if (i >= best || taken[i]) return;
      const Shape* o = theirs[i];
      if (o->type == s->type && s->IsSame(*o)) best = i;
    };
    double key = 0;
    if (MatchKey(*s, key)) {
      auto it = std::lower_bound(keyed.begin(), keyed.end(), key - reach,
                                 [](const std::pair<double, std::size_t>& e, double v) { return e.first < v; });
      for (; it != keyed.end() && it->first <= key + reach; ++it) consider(it->second);
      for (std::size_t i : keyless) consider(i);
    } else {
      for (std::size_t i = 0; i < n; ++i) consider(i);
    }
    if (best == n) return false;
    taken[best] = 1;
  }
  return true;
}

void NestPart::SanitizeName() { name = SafeBlockName(name); }

NestPart* MakeStartPart() {
  try {
    auto* part = new NestPart;
    part->name = "START";
    auto* marker = new Insert;
    marker->blockName = std::string();
    marker->layer = 0;
    marker->scaleX = 1;
    marker->scaleY = 1;
    marker->rotation = 0;
    part->AddShape(marker);
    return part;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::string SafeBlockName(const std::string& name) {
  std::string safe = name;
  for (char& c : safe)
    if (IsForbiddenInBlockName(static_cast<unsigned char>(c))) c = '_';
  return ShortenName(safe, 31);
}

std::string ShortenName(const std::string& name, int maxLength) {
  std::vector<NameChar> chars = SplitName(name);
  std::size_t limit = maxLength > 0 ? static_cast<std::size_t>(maxLength) : 0;
  if (ByteCount(chars) <= limit) return name;

  const int check = CheckNumber(chars);
  const std::size_t room = maxLength > 4 ? static_cast<std::size_t>(maxLength - 4) : 0;
  while (ByteCount(chars) > room) {
    auto it = chars.begin();
    while (it != chars.end() && it->bytes != "_") ++it;
    if (it == chars.end()) break;
    chars.erase(it);
  }
  if (ByteCount(chars) > room) chars = CutToBytes(chars, room);
  std::string shortened = JoinText(chars);
  shortened += '_';
  shortened += std::to_string(check);
  return shortened;
}

std::string AppendIndex(const std::string& name, int index) {
  std::string suffix = "_";
  suffix += std::to_string(index);
  std::vector<NameChar> chars = SplitName(name);
  if (ByteCount(chars) + suffix.size() < 32) return name + suffix;
  if (suffix.size() < 31) {
    // Cut at a character boundary; a split character is dropped, not half-kept.
    std::vector<NameChar> kept;
    std::size_t used = 0;
    for (const NameChar& c : chars) {
      if (used + c.bytes.size() + suffix.size() > 31) break;
      kept.push_back(c);
      used += c.bytes.size();
    }
    return JoinText(kept) + suffix;
  }
  return std::to_string(index);
}

void MakePartNamesUnique(List<NestPart*>& parts) {
  for (NestPart* part : parts) {
    if (!part) continue;
    const std::string safe = SafeBlockName(part->name);
    const std::string base = ShortenName(safe, 31);
    std::string candidate = base;
    int count = 0;
    bool restart = true;
    while (restart) {
      restart = false;
      for (NestPart* other : parts) {
        if (other == part || !other) continue;
        if (EqualNoCase(other->name, candidate)) {
          ++count;
          candidate = AppendIndex(base, count);
          restart = true;
          break;
        }
      }
    }
    // The name taken is the candidate found free, so it is unique and fits a block name.
    part->name = candidate;
  }
}
