/*
 * Reads mesh model files (PLY, STL, OBJ, binary glTF, 3MF, VRML) into one ModelMesh of positions,
 * normals and triangles. ReadMeshFile opens only regular files and reads the first MiB.
 * ReadingBytes then checks that head and, when the file cannot be read, throws; when it can, it
 * estimates the memory reading will take, which is compared with MemoryLeftBytes before the whole
 * file is read. ParseMeshBytes repeats those checks on the full bytes and dispatches. PLY, text
 * STL and OBJ pass this file's own structural checks before Assimp reads them, glTF goes straight
 * to Assimp, 3MF goes through lib3mf, and VRML through the parser here. Assimp scenes are
 * flattened by FromScene, and every path that lacks usable normals gets them from
 * ComputeVertexNormals. Allocation failures surface as a "too large for the memory left"
 * FileError.
 */
#include "render/mesh_files.h"

#include <Model/COM/NMR_DLLInterfaces.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <new>
#include <unordered_map>
#include <vector>

#include "common/errors.h"
#include "common/memory_left.h"

namespace km {
namespace {

// Every failure while reading a model goes through here, so each message begins with the path.
[[noreturn]] void Fail(const std::string& path, const std::string& reason) {
  throw FileError(path + ": " + reason);
}

// Lowers byte by byte through std::tolower; used for extensions, STL keywords and whole text STL
// files.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Count(uint64_t n) { return std::to_string(n); }

// How much of a file is looked at before anything is allocated for it: the
// whole header of a PLY must lie within it.
constexpr size_t kFirstBytes = 1 << 20;

// The most vertices or faces a file may declare (Assimp counts in 32 bits).
constexpr uint64_t kMaxItems = std::numeric_limits<uint32_t>::max();

// True only for a non-empty string that is entirely an unsigned decimal number: a sign, a blank,
// any trailing character or a value past 2^64 - 1 refuses it.
bool ParseWhole(std::string_view text, uint64_t& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && !text.empty();
}

// As with std::from_chars, "inf" and "nan" are taken and a leading '+' is refused; the checkers
// that use this leave non-finite values to later stages.
bool ParseNumber(std::string_view text, double& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // Out-of-range values are read as the infinities they overflow to.
  return (ec == std::errc() || ec == std::errc::result_out_of_range) && ptr == end && !text.empty();
}

// Words of a text, separated by blanks (and, where asked, commas), with
// their 1-based line numbers.
class Words {
 public:
  // The text is only viewed, so it must outlive the Words. A copy keeps its own position, which
  // CheckAsciiStl uses to look ahead.
  explicit Words(std::string_view text, bool commas = false) : text_(text), commas_(commas) {}
  // Skips blanks, counting newlines, then returns the next run of non-blank characters. False at
  // the end of the text, with word left as it was.
  bool Next(std::string_view& word) {
    while (at_ < text_.size() && Blank(text_[at_])) {
      if (text_[at_] == '\n') ++line_;
      ++at_;
    }
    if (at_ >= text_.size()) return false;
    const size_t start = at_;
    while (at_ < text_.size() && !Blank(text_[at_])) ++at_;
    word = text_.substr(start, at_ - start);
    return true;
  }
  // The line of the word last returned. After Next has returned false, it is the line where the
  // text ends.
  size_t line() const { return line_; }

 private:
  bool Blank(char c) const {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || (commas_ && c == ',');
  }
  std::string_view text_;
  bool commas_;
  size_t at_ = 0, line_ = 1;
};

// --- PLY -------------------------------------------------------------------

struct PlyProperty {
  // size, integer and isSigned come from PlyType: of the item type for a list, of the value for a
  // scalar.
  std::string name;
  int size = 0;  // bytes of a scalar, or of a list's items
  bool integer = false;
  bool isSigned = false;
  int countSize = 0;  // bytes of a list's count; 0 for a scalar
};
// One "element" line of the header. Its properties keep their declared order, which is the order
// their values follow one another in each item of the body.
struct PlyElement {
  std::string name;
  uint64_t count = 0;
  std::vector<PlyProperty> properties;
};
enum class PlyFormat { Ascii, Little, Big };
// bodyStart is the byte offset just after the newline that ends the end_header line.
struct PlyHeader {
  PlyFormat format = PlyFormat::Ascii;
  std::vector<PlyElement> elements;
  size_t bodyStart = 0;
  // The count of the first element of that name, or 0 when there is none, so a PLY without a face
  // element counts 0 faces.
  uint64_t Count(const std::string& name) const {
    for (const PlyElement& e : elements)
      if (e.name == name) return e.count;
    return 0;
  }
};

// Maps PLY's type names, in both the old and the sized spelling, to a size and kind. An unknown
// name returns false and leaves p unchanged.
bool PlyType(const std::string& name, PlyProperty& p) {
  struct Type {
    const char* name;
    int size;
    bool integer, isSigned;
  };
  static const Type kTypes[] = {
      {"char", 1, true, true},    {"int8", 1, true, true},     {"uchar", 1, true, false},
      {"uint8", 1, true, false},  {"short", 2, true, true},    {"int16", 2, true, true},
      {"ushort", 2, true, false}, {"uint16", 2, true, false},  {"int", 4, true, true},
      {"int32", 4, true, true},   {"uint", 4, true, false},    {"uint32", 4, true, false},
      {"float", 4, false, true},  {"float32", 4, false, true}, {"double", 8, false, true},
      {"float64", 8, false, true}};
  for (const Type& t : kTypes) {
    if (name != t.name) continue;
    p.size = t.size;
    p.integer = t.integer;
    p.isSigned = t.isSigned;
    return true;
  }
  return false;
}

// The list holding a face's corners: either spelling of the name, and only within an element named
// face.
bool IsFaceList(const PlyElement& element, const PlyProperty& p) {
  return element.name == "face" && p.countSize > 0 &&
         (p.name == "vertex_indices" || p.name == "vertex_index");
}

// The header, read line by line: a comment is a whole line, so a comment
// holding "end_header" does not end it.
PlyHeader ParsePlyHeader(const std::string& bytes, const std::string& path) {
  // The first line must be exactly "ply", ended by LF or CRLF, so the find below always succeeds.
  if (bytes.compare(0, 4, "ply\n") != 0 && bytes.compare(0, 5, "ply\r\n") != 0) Fail(path, "not a PLY file");
  PlyHeader header;
  bool haveFormat = false;
  size_t at = bytes.find('\n') + 1;
  for (;;) {
    const size_t end = bytes.find('\n', at);
    // The header must end within the bytes given, at most kFirstBytes from every caller, so a
    // missing newline at that length means a header too long rather than an unfinished one.
    if (end == std::string::npos)
      Fail(path,
           bytes.size() >= kFirstBytes ? "PLY header longer than 1 MiB" : "PLY header without end_header");
    std::string line = bytes.substr(at, end - at);
    at = end + 1;
    // CRLF headers: the carriage return is dropped before the words are split.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Words words(line);
    std::string_view word;
    if (!words.Next(word)) continue;
    std::vector<std::string> rest;
    for (std::string_view w; words.Next(w);) rest.emplace_back(w);
    if (word == "comment" || word == "obj_info") continue;
    if (word == "end_header") {
      if (!rest.empty()) Fail(path, "bad PLY header line: " + line);
      break;
    }
    if (word == "format") {
      // One format line only. Its version word is required but its value is not checked.
      if (rest.size() != 2 || haveFormat) Fail(path, "bad PLY header line: " + line);
      if (rest[0] == "ascii")
        header.format = PlyFormat::Ascii;
      else if (rest[0] == "binary_little_endian")
        header.format = PlyFormat::Little;
      else if (rest[0] == "binary_big_endian")
        header.format = PlyFormat::Big;
      else
        Fail(path, "unknown PLY format " + rest[0]);
      haveFormat = true;
    } else if (word == "element") {
      PlyElement element;
      if (rest.size() != 2 || !ParseWhole(rest[1], element.count))
        Fail(path, "bad PLY element line (the count must be a whole number): " + line);
      // Caps each count at 2^32 - 1, so PlyLeastBodyBytes stays in 64 bits and the counts fit
      // Assimp's.
      if (element.count > kMaxItems) Fail(path, "PLY element " + rest[0] + " declares more than 2^32 items");
      element.name = rest[0];
      header.elements.push_back(element);
    } else if (word == "property") {
      if (header.elements.empty()) Fail(path, "PLY property before any element");
      PlyProperty p;
      bool ok = false;
      // "property list <count type> <item type> <name>": the count's type must be an integer type
      // and the item's type goes into p. "list uchar int vertex_indices" gives countSize 1, size
      // 4, integer, signed.
      if (rest.size() == 4 && rest[0] == "list") {
        PlyProperty count;
        ok = PlyType(rest[1], count) && count.integer && PlyType(rest[2], p);
        p.countSize = count.size;
        p.name = rest[3];
      } else if (rest.size() == 2) {
        ok = PlyType(rest[0], p);
        p.name = rest[1];
      }
      if (!ok) Fail(path, "unsupported PLY property: " + line);
      // A property belongs to the element declared last before it.
      header.elements.back().properties.push_back(p);
    } else {
      Fail(path, "bad PLY header line: " + line);
    }
  }
  if (!haveFormat) Fail(path, "PLY header without a format line");
  header.bodyStart = at;
  bool haveVertices = false;
  for (const PlyElement& element : header.elements) {
    // Items without properties would take no bytes, so an element declaring items must have at
    // least one property.
    if (element.count > 0 && element.properties.empty())
      Fail(path, "PLY element " + element.name + " has no properties");
    if (element.name == "vertex") {
      haveVertices = true;
      // x, y and z must be scalar properties of the vertex element; their position among its other
      // properties does not matter.
      for (const char* axis : {"x", "y", "z"}) {
        const auto has = [&](const PlyProperty& p) { return p.name == axis && p.countSize == 0; };
        if (std::none_of(element.properties.begin(), element.properties.end(), has))
          Fail(path, std::string("PLY vertices without ") + axis);
      }
    }
    if (element.name == "face" && element.count > 0) {
      const auto has = [&](const PlyProperty& p) { return IsFaceList(element, p); };
      if (std::none_of(element.properties.begin(), element.properties.end(), has))
        Fail(path, "PLY faces without a vertex_indices list");
    }
  }
  // A vertex element is required even when its count is 0, the PLY of an empty model.
  if (!haveVertices) Fail(path, "PLY file without vertices");
  return header;
}

// The fewest bytes the declared items can take: binary, every scalar and
// every list's count; text, one digit and one blank for each.
uint64_t PlyLeastBodyBytes(const PlyHeader& header) {
  uint64_t total = 0;
  for (const PlyElement& element : header.elements) {
    uint64_t item = 0;
    for (const PlyProperty& p : element.properties)
      item += header.format == PlyFormat::Ascii
                  ? 2
                  : static_cast<uint64_t>(p.countSize > 0 ? p.countSize : p.size);
    total += element.count * item;  // at most 2^32 * 2^16 * 8
  }
  return total;
}

// Reads a binary value of a PLY property as a double.
double PlyBinaryValue(const char* at, int size, bool integer, bool isSigned, bool bigEndian) {
  // size is one of PlyType's sizes (1, 2, 4 or 8), so it fits raw.
  unsigned char raw[8];
  std::memcpy(raw, at, static_cast<size_t>(size));
  // Reversed, big-endian bytes are in the least-significant-first order the integer loop reads.
  if (bigEndian) std::reverse(raw, raw + size);
  if (!integer) {
    if (size == 4) {
      float f;
      std::memcpy(&f, raw, 4);
      return f;
    }
    double d;
    std::memcpy(&d, raw, 8);
    return d;
  }
  uint64_t u = 0;
  for (int i = size - 1; i >= 0; --i) u = (u << 8) | raw[i];
  // Two's complement: a 2-byte signed value of bytes ff ff reads as 65535; its top bit is set, so
  // 65536 is subtracted, giving -1.
  if (isSigned && size < 8 && (u >> (size * 8 - 1)) != 0)
    return static_cast<double>(u) - std::ldexp(1.0, size * 8);
  return static_cast<double>(u);
}

// Walks the whole body as the header describes it, without keeping
// anything: the data must be all there, every text value a number, every
// list's count sensible and every face's corners existing vertices.
void CheckPlyBody(const std::string& bytes, const PlyHeader& header, const std::string& path) {
  const uint64_t vertices = header.Count("vertex");
  // The negated test also refuses NaN, which compares false both ways.
  const auto checkCorner = [&](double index, const std::string& where) {
    if (!(index >= 0 && index < static_cast<double>(vertices)))
      Fail(path, where + " refers to vertex " +
                     (std::isfinite(index) ? Count(static_cast<uint64_t>(std::max(0.0, index))) : "NaN") +
                     (index < 0 ? " (negative)" : "") + "; the file has " + Count(vertices) + " vertices");
  };
  if (header.format == PlyFormat::Ascii) {
    // Text values are read as blank-separated words in element order; line breaks between items
    // carry no meaning.
    Words words(std::string_view(bytes).substr(header.bodyStart));
    std::string_view word;
    const auto next = [&](const PlyElement& element, uint64_t i) {
      if (!words.Next(word))
        Fail(path,
             "PLY data ends early, in " + element.name + " " + Count(i) + " of " + Count(element.count));
      double value;
      if (!ParseNumber(word, value))
        Fail(path, "PLY line " + Count(words.line()) + " (after the header): '" + std::string(word) +
                       "' is not a number");
      return value;
    };
    for (const PlyElement& element : header.elements) {
      for (uint64_t i = 0; i < element.count; ++i) {
        for (const PlyProperty& p : element.properties) {
          if (p.countSize == 0) {
            next(element, i);
            continue;
          }
          const double n = next(element, i);
          // A list length must be a whole number from 0 to 65535: "3.5" or "-1" fails.
          if (!(n >= 0 && n <= 65535 && n == std::floor(n)))
            Fail(path, "bad PLY list length in " + element.name + " " + Count(i));
          for (int k = 0; k < static_cast<int>(n); ++k) {
            const double v = next(element, i);
            // Only a face's corners are checked against the vertex count; the items of other lists
            // just have to be numbers.
            if (IsFaceList(element, p)) checkCorner(v, "face " + Count(i));
          }
        }
      }
    }
    // Words after the last declared item are not looked at.
    return;
  }
  const bool big = header.format == PlyFormat::Big;
  size_t at = header.bodyStart;
  // Returns the next size bytes and advances past them. at never passes bytes.size(), so the
  // subtraction cannot wrap.
  const auto take = [&](int size, const PlyElement& element, uint64_t i) {
    if (bytes.size() - at < static_cast<size_t>(size))
      Fail(path, "PLY data ends early, in " + element.name + " " + Count(i) + " of " + Count(element.count));
    const char* here = bytes.data() + at;
    at += static_cast<size_t>(size);
    return here;
  };
  for (const PlyElement& element : header.elements) {
    // Elements of scalars only are checked at once.
    const bool scalars = std::all_of(element.properties.begin(), element.properties.end(),
                                     [](const PlyProperty& p) { return p.countSize == 0; });
    // 1000 vertices of float x, y, z need 12000 bytes and are skipped in one step.
    if (scalars) {
      uint64_t item = 0;
      for (const PlyProperty& p : element.properties) item += static_cast<uint64_t>(p.size);
      const uint64_t need = item * element.count;
      // The message counts how many whole items the remaining bytes would hold.
      if (bytes.size() - at < need)
        Fail(path, "PLY data ends early, in " + element.name + " " +
                       Count((bytes.size() - at) / std::max<uint64_t>(item, 1)) + " of " +
                       Count(element.count));
      at += static_cast<size_t>(need);
      continue;
    }
    for (uint64_t i = 0; i < element.count; ++i) {
      for (const PlyProperty& p : element.properties) {
        if (p.countSize == 0) {
          take(p.size, element, i);
          continue;
        }
        // A list's count is read as an unsigned integer whatever its declared signedness.
        const double n = PlyBinaryValue(take(p.countSize, element, i), p.countSize, true, false, big);
        // The same 65535 cap as for text lengths.
        if (n > 65535) Fail(path, "bad PLY list length in " + element.name + " " + Count(i));
        const auto items = static_cast<size_t>(n);
        // Lists other than a face's corners are only skipped over, in one step.
        if (!IsFaceList(element, p)) {
          if (bytes.size() - at < items * static_cast<size_t>(p.size))
            Fail(path,
                 "PLY data ends early, in " + element.name + " " + Count(i) + " of " + Count(element.count));
          at += items * static_cast<size_t>(p.size);
          continue;
        }
        for (size_t k = 0; k < items; ++k)
          checkCorner(PlyBinaryValue(take(p.size, element, i), p.size, p.integer, p.isSigned, big),
                      "face " + Count(i));
      }
    }
  }
}

// --- STL -------------------------------------------------------------------

bool StartsWithSolid(const std::string& bytes) {
  // Leading blanks are skipped, and "solid" is matched in any case.
  size_t i = 0;
  while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i]))) ++i;
  return Lower(bytes.substr(i, 5)) == "solid";
}

// The count at bytes 80 to 83, after the 80-byte header; every caller has made sure of at least 84
// bytes.
uint32_t StlDeclaredFaces(const std::string& bytes) {
  uint32_t n = 0;
  std::memcpy(&n, bytes.data() + 80, 4);
  return n;
}

// A binary STL is 84 + 50 n bytes for the n faces its header declares, even
// when its 80-byte header happens to begin with "solid".
bool IsBinaryStl(const std::string& firstBytes, uint64_t size) {
  // A header declaring 2 faces makes a binary STL only of a file exactly 184 bytes long. 50ULL
  // keeps the product in 64 bits.
  return size >= 84 && firstBytes.size() >= 84 && size == 84 + 50ULL * StlDeclaredFaces(firstBytes);
}

bool LooksLikeText(std::string_view bytes) {
  // Text here means no NUL, no DEL and no control character other than tab, newline, carriage
  // return, form feed and vertical tab. Bytes from 0x80 up pass, so UTF-8 passes.
  return std::none_of(bytes.begin(), bytes.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c == 0 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') || c == 0x7f;
  });
}

// The structure of a text STL, checked before Assimp reads it: every facet
// has a normal and three corners of three numbers each, and the file ends
// with endsolid. Keywords in any case. The number of facets.
uint64_t CheckAsciiStl(const std::string& text, const std::string& path) {
  Words words(text);
  std::string_view word;
  // The next word, lowered, must be keyword; running out of words is an early end within the facet
  // given.
  const auto expect = [&](const char* keyword, uint64_t facet) {
    if (!words.Next(word)) Fail(path, "the STL file ends early, in facet " + Count(facet) + " (no endsolid)");
    if (Lower(std::string(word)) != keyword)
      Fail(path, "STL line " + Count(words.line()) + ": '" + std::string(word) + "' where '" + keyword +
                     "' belongs");
  };
  const auto numbers = [&](uint64_t facet) {
    for (int k = 0; k < 3; ++k) {
      double value;
      if (!words.Next(word))
        Fail(path, "the STL file ends early, in facet " + Count(facet) + " (no endsolid)");
      if (!ParseNumber(word, value))
        Fail(path, "STL line " + Count(words.line()) + ": '" + std::string(word) + "' is not a number");
    }
  };
  uint64_t facets = 0;
  bool inSolid = false;
  // Outside a solid only "solid" may come; inside one, facets until "endsolid". Several solids in
  // a row are accepted and their facets all counted.
  while (words.Next(word)) {
    const std::string keyword = Lower(std::string(word));
    if (!inSolid) {
      if (keyword != "solid")
        Fail(path, "STL line " + Count(words.line()) + ": '" + std::string(word) + "' after endsolid");
      // The rest of the line names the solid.
      const size_t line = words.line();
      // Copies of Words advance over the words on the solid line; the first word on a later line
      // is left for the next round.
      Words peek = words;
      while (peek.Next(word) && peek.line() == line) words = peek;
      inSolid = true;
      continue;
    }
    if (keyword == "endsolid") {
      // The name after it, if any, lies on the same line.
      const size_t line = words.line();
      Words peek = words;
      while (peek.Next(word) && peek.line() == line) words = peek;
      inSolid = false;
      continue;
    }
    if (keyword != "facet")
      Fail(path, "STL line " + Count(words.line()) + ": '" + std::string(word) +
                     "' where a facet or endsolid belongs");
    // Facets are counted from 1 in the messages.
    ++facets;
    expect("normal", facets);
    numbers(facets);
    expect("outer", facets);
    expect("loop", facets);
    int corners = 0;
    // Corners are counted until endloop, so a facet with other than three corners gets its own
    // message.
    for (;;) {
      if (!words.Next(word))
        Fail(path, "the STL file ends early, in facet " + Count(facets) + " (no endsolid)");
      const std::string w = Lower(std::string(word));
      if (w == "endloop") break;
      if (w != "vertex")
        Fail(path, "STL line " + Count(words.line()) + ": '" + std::string(word) +
                       "' where a vertex or endloop belongs");
      numbers(facets);
      ++corners;
    }
    if (corners != 3)
      Fail(path,
           "STL facet " + Count(facets) + " has " + std::to_string(corners) + " corners; a facet has three");
    expect("endfacet", facets);
  }
  // The text ended inside a solid.
  if (inSolid) Fail(path, "the STL file ends early, after facet " + Count(facets) + " (no endsolid)");
  return facets;
}

// --- OBJ -------------------------------------------------------------------

bool IsObjStatement(std::string_view word) {
  // The statement keywords are matched case-sensitively.
  static const char* const kStatements[] = {
      "v",   "vt",   "vn",     "vp",     "f",      "fo",     "l",        "p",          "g",         "o",
      "s",   "mg",   "usemtl", "mtllib", "maplib", "usemap", "lod",      "shadow_obj", "trace_obj", "cstype",
      "deg", "bmat", "step",   "curv",   "curv2",  "surf",   "parm",     "trim",       "hole",      "scrv",
      "sp",  "end",  "con",    "ctech",  "stech",  "bevel",  "c_interp", "d_interp",   "call",      "csh"};
  return std::any_of(std::begin(kStatements), std::end(kStatements),
                     [word](const char* s) { return word == s; });
}

// Every line of an OBJ is text and begins with a statement of the format
// (or is blank or a comment), with arguments of the statement's kind.
// Whether any statement is there.
bool CheckObjText(const std::string& bytes, const std::string& path) {
  bool statements = false;
  size_t at = 0, line = 1;
  // Lines are split at '\n'. Words treats a '\r' before it as a blank, so CRLF files pass.
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    const std::string_view text(bytes.data() + at, end - at);
    if (!LooksLikeText(text)) Fail(path, "not an OBJ file: binary data on line " + Count(line));
    Words words(text);
    std::string_view word;
    // A first word beginning with '#' makes the line a comment. Among the arguments, a word
    // beginning with '#' ends them.
    if (words.Next(word) && word[0] != '#') {
      statements = true;
      const std::string where = "OBJ line " + Count(line) + ": ";
      if (!IsObjStatement(word))
        Fail(path, where + "'" + std::string(word.substr(0, 40)) + "' is not an OBJ statement");
      std::vector<std::string_view> arguments;
      for (std::string_view w; words.Next(w) && w[0] != '#';) arguments.push_back(w);
      // vt takes 1 to 3 numbers, vn exactly 3, v 3 to 7. The arguments of other statements are not
      // checked, except for the face-like ones below.
      const bool vector = word == "v" || word == "vn" || word == "vt";
      if (vector) {
        // v x y z [w | r g b], vn x y z, vt u [v [w]]
        const size_t least = word == "vt" ? 1 : 3, most = word == "v" ? 7 : 3;
        if (arguments.size() < least || arguments.size() > most)
          Fail(path, where + std::string(word) + " with " + Count(arguments.size()) + " numbers");
        for (std::string_view a : arguments) {
          double value;
          if (!ParseNumber(a, value))
            Fail(path, where + "'" + std::string(a.substr(0, 40)) + "' is not a number");
        }
      }
      if (word == "f" || word == "fo" || word == "l" || word == "p") {
        // Corners v, v/vt, v//vn or v/vt/vn; indices whole, negative ones
        // counting back.
        for (std::string_view a : arguments) {
          std::vector<std::string_view> fields;
          // Fields between slashes: "3//7" gives "3", "" and "7".
          for (size_t start = 0;;) {
            const size_t slash = a.find('/', start);
            fields.push_back(a.substr(start, slash == std::string_view::npos ? a.npos : slash - start));
            if (slash == std::string_view::npos) break;
            start = slash + 1;
          }
          // A whole number that fits 64 bits and is not zero; negative values count back from the
          // last vertex.
          const auto index = [](std::string_view field) {
            int64_t value = 0;
            const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
            return ec == std::errc() && ptr == field.data() + field.size() && value != 0;
          };
          // Only the texture index may be left out, between two slashes.
          bool ok = fields.size() <= 3;
          for (size_t k = 0; ok && k < fields.size(); ++k)
            ok = index(fields[k]) || (k == 1 && fields.size() == 3 && fields[k].empty());
          if (!ok)
            Fail(path, where + "'" + std::string(a.substr(0, 40)) +
                           "' is not a corner (v, v/vt, v//vn or v/vt/vn)");
        }
      }
    }
    // After the last line, end + 1 passes the end of the text and the loop stops.
    at = end + 1;
    ++line;
  }
  return statements;
}

// --- glTF binary and 3MF ---------------------------------------------------

uint32_t Le32(const std::string& bytes, size_t at) {
  // Every caller has made sure that at + 4 (at + 8 for Le64) lies within bytes.
  uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}
uint64_t Le64(const std::string& bytes, size_t at) {
  uint64_t v = 0;
  std::memcpy(&v, bytes.data() + at, 8);
  return v;
}

// A 12-byte header (magic, version, total length) followed by the 8-byte header of the JSON chunk,
// whose length is at offset 12. With a 1000-byte file and a 900-byte JSON chunk, 20 + 900 <= 1000
// passes.
void CheckGlbHeader(const std::string& firstBytes, uint64_t size, const std::string& path) {
  if (size < 20 || firstBytes.compare(0, 4, "glTF") != 0) Fail(path, "not a glTF binary file");
  if (Le32(firstBytes, 4) != 2)
    Fail(path, "glTF binary of version " + Count(Le32(firstBytes, 4)) + "; only 2 is read");
  // The declared length must equal the file's size exactly; extra bytes at the end fail too.
  if (Le32(firstBytes, 8) != size)
    Fail(path,
         "the glTF binary declares " + Count(Le32(firstBytes, 8)) + " bytes; the file has " + Count(size));
  if (20ULL + Le32(firstBytes, 12) > size)
    Fail(path, "the glTF binary's JSON chunk runs past the end of the file");
}

// The bytes the entries of a ZIP archive hold once inflated, from its
// central directory (read through readAt). Throws for a file that is not a
// ZIP archive or whose directory runs outside it.
template <class ReadAt>
uint64_t ZipInflatedBytes(uint64_t size, ReadAt readAt, const std::string& path) {
  // The end record is 22 bytes followed by a comment of at most 65535, so only the last 65557
  // bytes are searched. The search goes backward from the last place a whole record fits, and the
  // first match found is the one nearest the end.
  const uint64_t tailSize = std::min<uint64_t>(size, 65535 + 22);
  const std::string tail = readAt(size - tailSize, tailSize);
  size_t end = std::string::npos;
  for (size_t i = tail.size() >= 22 ? tail.size() - 22 + 1 : 0; i-- > 0;)
    if (tail.compare(i, 4, "PK\x05\x06") == 0) {
      end = i;
      break;
    }
  if (end == std::string::npos)
    Fail(path, "the 3MF package (a ZIP archive) has no central directory: damaged or truncated");
  // The directory's size and start offset, at +12 and +16 of the end record.
  uint64_t directorySize = Le32(tail, end + 12), directoryStart = Le32(tail, end + 16);
  // The end record's offset in the file; the directory must lie wholly before it.
  const uint64_t endOffset = size - tailSize + end;
  // 0xFFFFFFFF in either field means the value is held in the ZIP64 end record.
  if (directoryStart == 0xFFFFFFFFu || directorySize == 0xFFFFFFFFu) {
    // ZIP64: the locator just before the end record gives the ZIP64 end
    // record, which holds the directory's size and start.
    if (end < 20 || tail.compare(end - 20, 4, "PK\x06\x07") != 0)
      Fail(path, "the 3MF package's ZIP64 directory locator is missing: damaged or truncated");
    // The ZIP64 record's offset, at +8 of the locator. The record's fixed part is 56 bytes and
    // must end before the end record.
    const uint64_t record = Le64(tail, end - 20 + 8);
    if (record > endOffset || endOffset - record < 56)
      Fail(path, "the 3MF package's ZIP64 end record lies outside the file");
    const std::string zip64 = readAt(record, 56);
    if (zip64.compare(0, 4, "PK\x06\x06") != 0) Fail(path, "the 3MF package's ZIP64 end record is damaged");
    directorySize = Le64(zip64, 40);
    directoryStart = Le64(zip64, 48);
  }
  // Compared against the room left rather than as a sum, so a huge declared size cannot wrap.
  if (directoryStart > endOffset || directorySize > endOffset - directoryStart)
    Fail(path, "the 3MF package's central directory lies outside the file");
  const std::string directory = readAt(directoryStart, directorySize);
  uint64_t total = 0;
  // Each directory entry has a fixed 46-byte part; the walk stops once fewer than 46 bytes remain.
  for (size_t at = 0; at + 46 <= directory.size();) {
    if (directory.compare(at, 4, "PK\x01\x02") != 0)
      Fail(path, "the 3MF package's central directory is damaged");
    uint64_t inflated = Le32(directory, at + 24);
    uint16_t nameLength = 0, extraLength = 0, commentLength = 0;
    std::memcpy(&nameLength, directory.data() + at + 28, 2);
    std::memcpy(&extraLength, directory.data() + at + 30, 2);
    std::memcpy(&commentLength, directory.data() + at + 32, 2);
    if (inflated == 0xFFFFFFFFu) {
      // The ZIP64 extra field holds the size in 64 bits, first.
      size_t extra = at + 46 + nameLength;
      const size_t extraEnd = std::min(directory.size(), extra + extraLength);
      bool found = false;
      // Extra fields are (id, length) pairs; id 1 is the ZIP64 field, whose first 8 bytes are the
      // inflated size.
      while (extra + 4 <= extraEnd && !found) {
        uint16_t id = 0, length = 0;
        std::memcpy(&id, directory.data() + extra, 2);
        std::memcpy(&length, directory.data() + extra + 2, 2);
        if (id == 1 && extra + 12 <= extraEnd) {
          inflated = Le64(directory, extra + 4);
          found = true;
        }
        extra += 4ULL + length;
      }
      if (!found) Fail(path, "the 3MF package's central directory is damaged");
    }
    // Each entry counts at most 2^50 bytes, so one forged size cannot wrap the total by itself.
    total += std::min<uint64_t>(inflated, uint64_t{1} << 50);
    // The entry's variable-length name, extra field and comment follow its fixed part.
    at += 46ULL + nameLength + extraLength + commentLength;
  }
  return total;
}

// --- memory ----------------------------------------------------------------

[[noreturn]] void FailMemory(const std::string& path, uint64_t need, uint64_t available) {
  // Called with 0 free once an allocation has failed; the message then leaves out the free amount.
  Fail(path, "too large for the memory left: reading it takes about " + MebibyteText(need) +
                 (available > 0 ? ", " + MebibyteText(available) + " are free" : ""));
}

// What reading needs, judged before anything is allocated, from the first
// bytes and the file's size (and, for 3MF, its central directory). The
// factors are measured on Assimp's readers with some room.
template <class ReadAt>
uint64_t ReadingBytes(const std::string& first, uint64_t size, MeshFileFormat format, ReadAt readAt,
                      const std::string& path) {
  // An empty file is refused in every format.
  if (size == 0) Fail(path, "the file is empty");
  switch (format) {
    case MeshFileFormat::Ply: {
      // The header is checked and the body's least size compared with the file before anything
      // larger is read. Example: a 50000-byte file declaring 1000 vertices and 2000 faces needs
      // 100000 + 160000 + 400000 = 660000 bytes.
      const PlyHeader header = ParsePlyHeader(first, path);
      const uint64_t body = size - header.bodyStart;
      const uint64_t least = PlyLeastBodyBytes(header);
      if (least > body)
        Fail(path, "the PLY header declares " + Count(header.Count("vertex")) + " vertices and " +
                       Count(header.Count("face")) + " faces, at least " + Count(least) +
                       " bytes; the file holds " + Count(body) + " after its header");
      return 2 * size + 160 * header.Count("vertex") + 200 * header.Count("face");
    }
    case MeshFileFormat::Stl: {
      // A binary STL of 100 faces is 5084 bytes and needs 10168 + 40000 = 50168.
      if (IsBinaryStl(first, size)) return 2 * size + 400ULL * StlDeclaredFaces(first);
      // A text STL must begin with "solid" and look like text throughout its first bytes.
      if (StartsWithSolid(first) && LooksLikeText(first)) return 10 * size;
      // Binary data whatever its header says (many begin with "solid").
      if (size >= 84 && !LooksLikeText(first))
        Fail(path, "a binary STL of " + Count(StlDeclaredFaces(first)) + " faces is " +
                       Count(84 + 50ULL * StlDeclaredFaces(first)) + " bytes; the file has " + Count(size) +
                       " (truncated, or extra bytes at its end)");
      // Shorter than a binary header and not text beginning with "solid".
      Fail(path, "not an STL file (neither text beginning with 'solid' nor binary)");
    }
    case MeshFileFormat::Obj:
      if (!LooksLikeText(first)) Fail(path, "not an OBJ file: binary data");
      return 40 * size;
    case MeshFileFormat::Glb:
      CheckGlbHeader(first, size, path);
      return 6 * size;
    case MeshFileFormat::ThreeMf:
      // A 3MF package must begin with a ZIP local file header. The estimate counts its inflated
      // content sixteen times, read from the central directory.
      if (first.compare(0, 4, "PK\x03\x04") != 0) Fail(path, "not a 3MF file (a ZIP archive)");
      return 2 * size + 16 * ZipInflatedBytes(size, readAt, path);
    case MeshFileFormat::Vrml:
      // VRML is not checked here; ParseVrml checks it as it reads.
      return 12 * size;
  }
  // Reached only by a value outside the enumerators.
  return size;
}

// --- Assimp ----------------------------------------------------------------

const char* FormatHint(MeshFileFormat format) {
  // The extension hint given to Assimp, which has no file name for bytes read from memory.
  switch (format) {
    case MeshFileFormat::Ply:
      return "ply";
    case MeshFileFormat::Stl:
      return "stl";
    case MeshFileFormat::Obj:
      return "obj";
    case MeshFileFormat::Glb:
      return "glb";
    case MeshFileFormat::ThreeMf:
      return "3mf";
    case MeshFileFormat::Vrml:
      return "wrl";
  }
  return "";
}

bool Finite(const aiVector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Welds vertices whose position (and, with normals, also normal) are
// equal, keeping the first of each in its order.
void WeldVertices(ModelMesh& mesh, bool withNormals) {
  // The key holds the position and the normal, compared exactly. Without normals, the last three
  // slots are zero, so only positions decide.
  struct Key {
    std::array<float, 6> v;
    bool operator==(const Key& o) const { return v == o.v; }
  };
  struct Hash {
    // Keys never hold NaN here, because positions are checked finite and normals are finite or
    // zero. After the +0 change, equal keys have equal bits, so the hash agrees with ==.
    size_t operator()(const Key& k) const {
      size_t h = 0;
      for (float f : k.v) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        h = h * 1000003u ^ bits;
      }
      return h;
    }
  };
  std::unordered_map<Key, uint32_t, Hash> seen;
  seen.reserve(mesh.positions.size());
  // The index of each old vertex in the welded list.
  std::vector<uint32_t> map(mesh.positions.size());
  ModelMesh welded;
  for (size_t i = 0; i < mesh.positions.size(); ++i) {
    Key key{};
    for (int c = 0; c < 3; ++c) {
      key.v[c] = mesh.positions[i][c] + 0.0f;  // -0 and +0 are one position
      key.v[c + 3] = withNormals ? mesh.normals[i][c] + 0.0f : 0.0f;
    }
    // The first of equal vertices gets the next welded index, and later ones reuse it: positions
    // A, B, A become A, B with map 0, 1, 0.
    const auto [it, added] = seen.try_emplace(key, static_cast<uint32_t>(welded.positions.size()));
    if (added) {
      welded.positions.push_back(mesh.positions[i]);
      if (withNormals) welded.normals.push_back(mesh.normals[i]);
    }
    map[i] = it->second;
  }
  // Triangles are renumbered in place. One whose corners weld together stays, with repeated
  // indices.
  for (auto& tri : mesh.triangles)
    for (uint32_t& v : tri) v = map[v];
  mesh.positions = std::move(welded.positions);
  // Without normals, welded.normals is empty, so the mesh's normals are emptied; the caller
  // recomputes them.
  mesh.normals = std::move(welded.normals);
}

// Every mesh of the scene is appended to one ModelMesh, its face indices shifted by the vertices
// already added.
ModelMesh FromScene(const aiScene& scene, MeshFileFormat format, const std::string& path) {
  ModelMesh mesh;
  bool normalsUsable = true;
  for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
    const aiMesh& part = *scene.mMeshes[m];
    const auto offset = static_cast<uint64_t>(mesh.positions.size());
    if (offset + part.mNumVertices > kMaxItems) Fail(path, "more than 2^32 vertices");
    for (unsigned v = 0; v < part.mNumVertices; ++v) {
      const aiVector3D& p = part.mVertices[v];
      if (!Finite(p))
        Fail(path, "vertex " + Count(offset + v) + " has a coordinate that is not a finite number");
      mesh.positions.push_back({p.x, p.y, p.z});
      std::array<float, 3> n{0, 0, 0};
      // A missing, non-finite or near-zero normal marks the whole mesh for recomputation. Others
      // are scaled to unit length when off by more than 1e-4: (0, 0, 2) becomes (0, 0, 1).
      if (part.mNormals != nullptr && Finite(part.mNormals[v])) {
        const aiVector3D& a = part.mNormals[v];
        const double length = std::sqrt(double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z);
        if (length > 1e-6) {
          n = {a.x, a.y, a.z};
          if (std::fabs(length - 1) > 1e-4)
            n = {static_cast<float>(a.x / length), static_cast<float>(a.y / length),
                 static_cast<float>(a.z / length)};
        } else {
          normalsUsable = false;
        }
      } else {
        normalsUsable = false;
      }
      mesh.normals.push_back(n);
    }
    // After SortByPType, a mesh holding no triangles is one of points or lines: its vertices are
    // kept, without faces.
    if ((part.mPrimitiveTypes & aiPrimitiveType_TRIANGLE) == 0) continue;
    for (unsigned f = 0; f < part.mNumFaces; ++f) {
      const aiFace& face = part.mFaces[f];
      // Faces of other than three corners are left out.
      if (face.mNumIndices != 3) continue;
      std::array<uint32_t, 3> tri{};
      for (int k = 0; k < 3; ++k) {
        if (face.mIndices[k] >= part.mNumVertices) Fail(path, "a face refers to a missing vertex");
        tri[k] = static_cast<uint32_t>(offset + face.mIndices[k]);
      }
      mesh.triangles.push_back(tri);
    }
  }
  // STL vertices are welded by position alone (their normals were removed in ReadWithAssimp), then
  // all get normals from the faces.
  if (format == MeshFileFormat::Stl) {
    WeldVertices(mesh, false);
    ComputeVertexNormals(mesh);
  } else {
    // OBJ corners come unshared from Assimp: those of equal position and
    // normal become one vertex again.
    if (format == MeshFileFormat::Obj) WeldVertices(mesh, true);
    // One unusable normal makes every normal recomputed, because ComputeVertexNormals replaces
    // them all.
    if (!normalsUsable) ComputeVertexNormals(mesh);
  }
  return mesh;
}

// The files Assimp may open besides the model in memory: none. A model
// naming another file (an OBJ's material library, a glTF buffer's URI)
// could name a FIFO, a device or any file of the user's.
class NoOtherFiles : public Assimp::IOSystem {
 public:
  // Exists reports nothing and Open returns null, so a reference to any other file fails; the
  // model itself comes from memory.
  bool Exists(const char* /*file*/) const override { return false; }
  char getOsSeparator() const override { return '/'; }
  Assimp::IOStream* Open(const char* /*file*/, const char* /*mode*/) override { return nullptr; }
  // Deletes what is given, though Open never yields a stream.
  void Close(Assimp::IOStream* stream) override { delete stream; }
};

ModelMesh ReadWithAssimp(const std::string& bytes, MeshFileFormat format, const std::string& path) {
  Assimp::Importer importer;
  importer.SetIOHandler(new NoOtherFiles);  // the importer owns it
  const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, FormatHint(format));
  // An allocation failure inside Assimp reaches here as error text. It is rethrown as bad_alloc so
  // that ReadMeshFile reports it as lack of memory.
  const auto fail = [&] {
    const std::string error = importer.GetErrorString();
    if (error.find("bad_alloc") != std::string::npos) throw std::bad_alloc();
    Fail(path, "cannot be read: " + error);
  };
  if (scene == nullptr) fail();
  // A scene without meshes is an empty model (a glTF file of an empty
  // scan); Assimp's own check would refuse it.
  if (scene->mNumMeshes == 0) return ModelMesh{};
  // Validation checks the scene's indices and counts. Triangulate splits polygons,
  // PreTransformVertices bakes the node transforms into the vertices of a flat mesh list, and
  // SortByPType separates points and lines from triangles for FromScene's test.
  unsigned steps = aiProcess_ValidateDataStructure | aiProcess_Triangulate | aiProcess_PreTransformVertices |
                   aiProcess_SortByPType;
  if (format == MeshFileFormat::Stl) {
    // An STL's normals belong to its facets; the welded vertices get theirs.
    importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, aiComponent_NORMALS);
    steps |= aiProcess_RemoveComponent;
  }
  // ApplyPostProcessing returns null when a step fails, such as the validation.
  scene = importer.ApplyPostProcessing(steps);
  if (scene == nullptr) fail();
  return FromScene(*scene, format, path);
}

// 3MF through lib3mf, which writes it: Assimp's reader takes the packages
// lib3mf writes for broken. The meshes of the build items, each placed by
// its transform.
ModelMesh ReadThreeMf(const std::string& bytes, const std::string& path) {
  // Releases its lib3mf instance at the end of its scope, and on a throw as well.
  struct Handle {
    NMR::PLib3MFBase* instance = nullptr;
    ~Handle() {
      if (instance != nullptr) NMR::lib3mf_release(instance);
    }
  };
  Handle model, reader, items;
  // The message is the object's last error. When there is no object or no text, it is the numeric
  // result.
  const auto check = [&](LIB3MFRESULT result, NMR::PLib3MFBase* from) {
    if (result == LIB3MF_OK) return;
    DWORD code = 0;
    LPCSTR message = nullptr;
    if (from != nullptr) NMR::lib3mf_getlasterror(from, &code, &message);
    Fail(path,
         std::string("cannot be read as 3MF: ") +
             (message != nullptr && *message != 0 ? message : "lib3mf error " + std::to_string(result)));
  };
  check(NMR::lib3mf_createmodel(&model.instance), nullptr);
  check(NMR::lib3mf_model_queryreader(model.instance, "3mf", &reader.instance), model.instance);
  // A copy in lib3mf's byte type. It is emptied once read, so the copy is not held while the
  // model's meshes are copied out.
  std::vector<BYTE> buffer(bytes.begin(), bytes.end());
  check(NMR::lib3mf_reader_readfrombuffer(reader.instance, buffer.data(), buffer.size()), reader.instance);
  buffer = {};
  check(NMR::lib3mf_model_getbuilditems(model.instance, &items.instance), model.instance);
  ModelMesh mesh;
  // Walks the build items; items whose object is not a mesh (components) are skipped.
  for (;;) {
    BOOL more = 0;
    check(NMR::lib3mf_builditemiterator_movenext(items.instance, &more), items.instance);
    if (!more) break;
    Handle item, object;
    check(NMR::lib3mf_builditemiterator_getcurrent(items.instance, &item.instance), items.instance);
    check(NMR::lib3mf_builditem_getobjectresource(item.instance, &object.instance), item.instance);
    BOOL isMesh = 0;
    check(NMR::lib3mf_object_ismeshobject(object.instance, &isMesh), object.instance);
    if (!isMesh) continue;
    NMR::MODELTRANSFORM transform{};
    BOOL hasTransform = 0;
    check(NMR::lib3mf_builditem_hasobjecttransform(item.instance, &hasTransform), item.instance);
    if (hasTransform)
      check(NMR::lib3mf_builditem_getobjecttransform(item.instance, &transform), item.instance);
    DWORD vertexCount = 0, triangleCount = 0;
    check(NMR::lib3mf_meshobject_getvertexcount(object.instance, &vertexCount), object.instance);
    check(NMR::lib3mf_meshobject_gettrianglecount(object.instance, &triangleCount), object.instance);
    std::vector<NMR::MODELMESHVERTEX> vertices(vertexCount);
    std::vector<NMR::MODELMESHTRIANGLE> triangles(triangleCount);
    if (vertexCount > 0)
      check(NMR::lib3mf_meshobject_getvertices(object.instance, vertices.data(), vertexCount, nullptr),
            object.instance);
    if (triangleCount > 0)
      check(NMR::lib3mf_meshobject_gettriangleindices(object.instance, triangles.data(), triangleCount,
                                                      nullptr),
            object.instance);
    const auto offset = static_cast<uint64_t>(mesh.positions.size());
    if (offset + vertexCount > kMaxItems) Fail(path, "more than 2^32 vertices");
    for (const auto& v : vertices) {
      std::array<float, 3> p{v.m_fPosition[0], v.m_fPosition[1], v.m_fPosition[2]};
      // The 3 x 4 affine transform, in double: row r is fields[r][0..2] dotted with the position,
      // plus fields[r][3]. A 10 in fields[0][3] moves every x by 10.
      if (hasTransform)
        for (int r = 0; r < 3; ++r)
          p[r] = static_cast<float>(double(transform.m_fFields[r][0]) * v.m_fPosition[0] +
                                    double(transform.m_fFields[r][1]) * v.m_fPosition[1] +
                                    double(transform.m_fFields[r][2]) * v.m_fPosition[2] +
                                    transform.m_fFields[r][3]);
      // Checked after the transform, which can overflow a finite position.
      if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
        Fail(path,
             "vertex " + Count(mesh.positions.size()) + " has a coordinate that is not a finite number");
      mesh.positions.push_back(p);
    }
    for (const auto& t : triangles) {
      std::array<uint32_t, 3> tri{};
      for (int k = 0; k < 3; ++k) {
        // Triangle indices are local to their object and must stay below its vertex count; offset
        // makes them global.
        if (t.m_nIndices[k] >= vertexCount) Fail(path, "a face refers to a missing vertex");
        tri[k] = static_cast<uint32_t>(offset + t.m_nIndices[k]);
      }
      mesh.triangles.push_back(tri);
    }
  }
  // 3MF meshes carry no normals here, so all come from the faces.
  ComputeVertexNormals(mesh);
  return mesh;
}

// --- VRML ------------------------------------------------------------------

// Tokens of a VRML file: words and numbers, the brackets and braces on
// their own, strings whole; commas and comments are blanks.
class VrmlTokens {
 public:
  // Only a reference to the text is kept, so the text must outlive the tokens.
  explicit VrmlTokens(const std::string& text) : text_(text) {}
  bool Next(std::string_view& token) {
    // Blanks and commas are skipped, and '#' skips to the end of its line, until a token begins or
    // the text ends.
    for (;;) {
      while (at_ < text_.size() &&
             (std::isspace(static_cast<unsigned char>(text_[at_])) || text_[at_] == ','))
        ++at_;
      if (at_ < text_.size() && text_[at_] == '#') {
        while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != '\r') ++at_;
        continue;
      }
      break;
    }
    if (at_ >= text_.size()) return false;
    const size_t start = at_;
    const char c = text_[at_];
    if (c == '{' || c == '}' || c == '[' || c == ']') {
      ++at_;
    } else if (c == '"') {
      for (++at_; at_ < text_.size() && text_[at_] != '"'; ++at_)
        if (text_[at_] == '\\') ++at_;
      if (at_ >= text_.size()) return false;
      ++at_;
    } else {
      // Any other token runs to a blank or to one of the characters that start or separate tokens.
      while (at_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[at_])) &&
             std::strchr(",{}[]#\"", text_[at_]) == nullptr)
        ++at_;
    }
    token = std::string_view(text_).substr(start, at_ - start);
    return true;
  }

 private:
  const std::string& text_;
  size_t at_ = 0;
};

// A run of mesh.positions: its first index and its length. set distinguishes a real block from the
// default.
struct CoordinateBlock {
  size_t offset = 0, count = 0;
  bool set = false;
};

}  // namespace

// The extension after the last dot of the last path component, in any case. "scan.PLY" is PLY.
// "models.v2/scan" has no extension (the dot precedes the slash), and "scan.ply.gz" is none of the
// formats.
bool MeshFileFormatForPath(const std::string& path, MeshFileFormat& format) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  static const std::map<std::string, MeshFileFormat> kExtensions = {
      {".ply", MeshFileFormat::Ply}, {".stl", MeshFileFormat::Stl},     {".obj", MeshFileFormat::Obj},
      {".glb", MeshFileFormat::Glb}, {".3mf", MeshFileFormat::ThreeMf}, {".wrl", MeshFileFormat::Vrml}};
  const auto it = kExtensions.find(Lower(path.substr(dot)));
  if (it == kExtensions.end()) return false;
  format = it->second;
  return true;
}

// VRML 1.0 and 2.0: the faces of every IndexedFaceSet, each with its own
// coordinates (VRML 2.0: its coord field, before or after coordIndex; VRML
// 1.0: the Coordinate3 in effect, Separators keeping theirs to themselves).
// The points of PointSets and IndexedLineSets become vertices without faces.
ModelMesh ParseVrml(const std::string& bytes, const std::string& path) {
  // The header must open the file: "#VRML V1.0" or "#VRML V2.0".
  const bool v1 = bytes.compare(0, 10, "#VRML V1.0") == 0;
  if (!v1 && bytes.compare(0, 10, "#VRML V2.0") != 0) Fail(path, "not a VRML 1.0 or 2.0 file");
  ModelMesh mesh;
  // One frame per open brace (a node) or bracket (a list field); closing pops it.
  struct Frame {
    char bracket;                 // '{' or '['
    std::string node;             // the node's type ('{'), the field's name ('[')
    std::string def;              // the node's DEF name
    CoordinateBlock coordinates;  // VRML 2.0 geometry: its coord; VRML 1.0 Separator: the saved state
    std::vector<int64_t> coordIndex;
    bool haveIndex = false;
  };
  std::vector<Frame> stack;
  std::map<std::string, CoordinateBlock> defined;
  CoordinateBlock current;  // VRML 1.0: the Coordinate3 in effect
  // Set by "DEF name" and given to the node whose brace follows.
  std::string pendingDef;   // DEF name: given to the next node
  std::string_view token, previous, beforePrevious;
  VrmlTokens tokens(bytes);
  bool anyCoordinates = false;
  const auto line = [&] { return std::string(token.substr(0, 40)); };
  // The innermost open geometry node, which a VRML 2.0 Coordinate's points or a coord USE belong
  // to.
  const auto geometry = [&]() -> Frame* {
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
      if (it->bracket == '{' &&
          (it->node == "IndexedFaceSet" || it->node == "PointSet" || it->node == "IndexedLineSet"))
        return &*it;
    return nullptr;
  };
  // Each polygon is fanned from its first corner, and a negative index closes it: 0 1 2 3 -1 gives
  // (0, 1, 2) and (0, 2, 3). A polygon of fewer than three corners adds nothing; the last polygon
  // closes even without -1.
  const auto addFaces = [&](const CoordinateBlock& block, const std::vector<int64_t>& indices) {
    std::vector<uint32_t> polygon;
    const auto close = [&] {
      for (size_t k = 1; k + 1 < polygon.size(); ++k)
        mesh.triangles.push_back({polygon[0], polygon[k], polygon[k + 1]});
      polygon.clear();
    };
    for (int64_t index : indices) {
      if (index < 0) {
        close();
        continue;
      }
      if (static_cast<uint64_t>(index) >= block.count)
        Fail(path, "coordIndex " + std::to_string(index) +
                       " refers to a missing vertex; the coordinates hold " + Count(block.count));
      polygon.push_back(static_cast<uint32_t>(block.offset + static_cast<size_t>(index)));
    }
    close();
  };
  while (tokens.Next(token)) {
    // The node's type is the token before its brace, as in "DEF name Type {".
    if (token == "{") {
      Frame frame{'{', std::string(previous), pendingDef, {}, {}, false};
      pendingDef.clear();
      stack.push_back(frame);
      // A VRML 1.0 Separator saves the coordinates in effect, to restore them when it closes.
      if (v1 && (frame.node == "Separator" || frame.node == "TransformSeparator"))
        stack.back().coordinates = current;
    } else if (token == "[") {
      const std::string field(previous);
      const Frame* node = stack.empty() ? nullptr : &stack.back();
      const bool inCoordinates =
          node != nullptr && node->bracket == '{' && (node->node == (v1 ? "Coordinate3" : "Coordinate"));
      // Points are read here only inside a Coordinate node (Coordinate3 in VRML 1.0), as
      // consecutive triples.
      if (field == "point" && inCoordinates) {
        CoordinateBlock block{mesh.positions.size(), 0, true};
        std::array<float, 3> p{};
        int axis = 0;
        for (;;) {
          if (!tokens.Next(token)) Fail(path, "the VRML file ends early, in a point list");
          if (token == "]") break;
          double value;
          if (!ParseNumber(token, value)) Fail(path, "'" + line() + "' in a point list is not a number");
          // Checked after the conversion to float, which makes a value such as 1e39 infinite.
          if (!std::isfinite(static_cast<float>(value)))
            Fail(path, "a point has a coordinate that is not a finite number: " + line());
          p[static_cast<size_t>(axis)] = static_cast<float>(value);
          if (++axis == 3) {
            mesh.positions.push_back(p);
            axis = 0;
          }
        }
        if (axis != 0) Fail(path, "a point list whose numbers are not a multiple of three");
        block.count = mesh.positions.size() - block.offset;
        anyCoordinates = true;
        // A DEF on the Coordinate node lets "coord USE name" find this block.
        if (!stack.back().def.empty()) defined[stack.back().def] = block;
        // The Coordinate node's block, kept until the node closes.
        stack.back().coordinates = block;
        // Marks the list as closed so the next token is not read as following "point".
        // beforePrevious is left as it was.
        previous = "]";
        continue;
      }
      // coordIndex lists are kept on their node until it closes, so coordinates may come before or
      // after them.
      if (field == "coordIndex" && node != nullptr && node->bracket == '{' &&
          (node->node == "IndexedFaceSet" || node->node == "IndexedLineSet")) {
        Frame& owner = stack.back();
        owner.haveIndex = true;
        for (;;) {
          if (!tokens.Next(token)) Fail(path, "the VRML file ends early, in a coordIndex list");
          if (token == "]") break;
          int64_t index = 0;
          const char* end = token.data() + token.size();
          const auto [ptr, ec] = std::from_chars(token.data(), end, index);
          // An index above 2^32 - 1 is refused. Any negative index is accepted, as a polygon end.
          if (ec == std::errc::result_out_of_range ||
              (ec == std::errc() && ptr == end && index > static_cast<int64_t>(kMaxItems)))
            Fail(path, "coordIndex " + line() + " is out of range");
          if (ec != std::errc() || ptr != end)
            Fail(path, "'" + line() + "' in a coordIndex list is not a whole number");
          owner.coordIndex.push_back(index);
        }
        previous = "]";
        continue;
      }
      // Any other list gets a frame so that its ']' is matched. Nodes inside it, such as children
      // [ ... ], are handled as anywhere else.
      stack.push_back(Frame{'[', field, {}, {}, {}, false});
    } else if (token == "}" || token == "]") {
      // A closing token must match the innermost open bracket.
      if (stack.empty() || stack.back().bracket != (token == "}" ? '{' : '['))
        Fail(path, "unexpected '" + std::string(token) + "' in the VRML file");
      Frame closed = std::move(stack.back());
      stack.pop_back();
      if (closed.bracket == '{') {
        // In VRML 1.0, a closed Coordinate3 becomes the coordinates in effect. In 2.0, the block
        // goes to the geometry node holding the coord field, or is reachable only through its DEF
        // name.
        if (closed.node == (v1 ? "Coordinate3" : "Coordinate") && closed.coordinates.set) {
          if (v1) {
            current = closed.coordinates;
          } else if (Frame* owner = geometry()) {
            owner->coordinates = closed.coordinates;
          }
        } else if (v1 && (closed.node == "Separator" || closed.node == "TransformSeparator")) {
          current = closed.coordinates;
        } else if (closed.node == "IndexedFaceSet") {
          const CoordinateBlock block = v1 ? current : closed.coordinates;
          if (closed.haveIndex && !block.set)
            Fail(path,
                 "an IndexedFaceSet without coordinates (" + std::string(v1 ? "Coordinate3" : "coord") + ")");
          if (closed.haveIndex) addFaces(block, closed.coordIndex);
        }
      }
    } else if (previous == "USE" && !v1) {
      // coord USE name: the coordinates DEF name gave.
      const auto it = defined.find(std::string(token));
      if (beforePrevious == "coord" && it != defined.end())
        if (Frame* owner = geometry()) owner->coordinates = it->second;
    } else if (previous == "DEF") {
      pendingDef = std::string(token);
    }
    // The last two tokens, for node types, field names, DEF and USE.
    beforePrevious = previous;
    previous = token;
  }
  // An unclosed brace or bracket: the file ended early.
  if (!stack.empty())
    Fail(path, std::string("the VRML file ends early: a '") + stack.back().bracket + "' is not closed");
  // At least one point list is needed; coordinates without any faces are accepted.
  if (!anyCoordinates) Fail(path, "no coordinates in the VRML file");
  ComputeVertexNormals(mesh);
  return mesh;
}

// The checks of ReadingBytes run again, so that bytes given directly get them too; their estimate
// is not used here. readAt reads from the bytes in memory.
ModelMesh ParseMeshBytes(const std::string& bytes, MeshFileFormat format, const std::string& path) {
  const auto readAt = [&bytes, &path](uint64_t at, uint64_t n) {
    if (at > bytes.size() || n > bytes.size() - at) Fail(path, "damaged: a part lies outside the file");
    return bytes.substr(static_cast<size_t>(at), static_cast<size_t>(n));
  };
  ReadingBytes(bytes.substr(0, kFirstBytes), bytes.size(), format, readAt, path);
  switch (format) {
    case MeshFileFormat::Vrml:
      return ParseVrml(bytes, path);
    case MeshFileFormat::Ply: {
      // The PLY header is parsed again from the same first bytes ReadingBytes saw.
      const PlyHeader header = ParsePlyHeader(bytes.substr(0, kFirstBytes), path);
      CheckPlyBody(bytes, header, path);
      // A model without vertices is empty, as SAVE writes it; Assimp
      // refuses such a file.
      if (header.Count("vertex") == 0) return ModelMesh{};
      // Vertices without a face element are refused.
      if (header.Count("face") == 0)
        Fail(path,
             "a PLY of " + Count(header.Count("vertex")) + " vertices without faces: points, not a mesh");
      break;
    }
    case MeshFileFormat::Stl:
      // A binary STL declaring no faces is an empty model; any other goes to Assimp as it is.
      if (IsBinaryStl(bytes, bytes.size())) {
        if (StlDeclaredFaces(bytes) == 0) return ModelMesh{};
        break;
      }
      // A text STL of no facets is an empty model.
      if (CheckAsciiStl(bytes, path) == 0) return ModelMesh{};
      // Assimp reads the keywords in lower case only.
      return ReadWithAssimp(Lower(bytes), format, path);
    case MeshFileFormat::Obj: {
      // Only comments: the OBJ of an empty model.
      if (!CheckObjText(bytes, path)) return ModelMesh{};
      break;
    }
    case MeshFileFormat::Glb:
      break;
    case MeshFileFormat::ThreeMf:
      // 3MF is read by lib3mf, not by Assimp.
      return ReadThreeMf(bytes, path);
  }
  return ReadWithAssimp(bytes, format, path);
}

// The checks before opening give distinct messages for a missing file, a folder and a special
// file.
ModelMesh ReadMeshFile(const std::string& path) {
  MeshFileFormat format{};
  if (!MeshFileFormatForPath(path, format))
    Fail(path, "not a model file with a mesh that can be read (.ply, .stl, .obj, .glb, .3mf, .wrl)");
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    Fail(path, errno == ENOENT ? "cannot be opened: no such file"
                               : std::string("cannot be opened: ") + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) Fail(path, "is a folder, not a model file");
  if (!S_ISREG(st.st_mode)) Fail(path, "not a regular file (a device, FIFO or socket), so not a model file");
  // O_NONBLOCK keeps a FIFO that replaced the file after stat from making open wait.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) Fail(path, std::string("cannot be opened: ") + std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // fstat on the open descriptor confirms the file it refers to is regular, whatever the path
  // named at stat.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    Fail(path, "not a regular file (a device, FIFO or socket), so not a model file");
  const auto size = static_cast<uint64_t>(st.st_size);
  // Reads at explicit offsets with pread, retrying on EINTR. Running out before n bytes means the
  // file shrank after fstat.
  const auto readAt = [&](uint64_t at, uint64_t n) {
    std::string part(static_cast<size_t>(n), '\0');
    size_t done = 0;
    while (done < n) {
      const ssize_t got = ::pread(fd, part.data() + done, n - done, static_cast<off_t>(at + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) Fail(path, std::string("cannot be read: ") + std::strerror(errno));
      if (got == 0) Fail(path, "cannot be read: the file became shorter while it was read");
      done += static_cast<size_t>(got);
    }
    return part;
  };
  const std::string first = readAt(0, std::min<uint64_t>(size, kFirstBytes));
  const uint64_t need = ReadingBytes(first, size, format, readAt, path);
  const uint64_t available = MemoryLeftBytes();
  // Files over half of size_t's range are refused whatever the estimate.
  if (need > available || size > std::numeric_limits<size_t>::max() / 2) FailMemory(path, need, available);
  try {
    // When the first read already took the whole file, it is not read again.
    const std::string bytes = size == first.size() ? first : readAt(0, size);
    return ParseMeshBytes(bytes, format, path);
  } catch (const std::bad_alloc&) {
    FailMemory(path, need, 0);
  } catch (const std::length_error&) {
    FailMemory(path, need, 0);
  }
}

// Sets each vertex's normal to the angle-weighted mean of the unit normals of its triangles,
// replacing all normals. Triangle indices must lie within positions.
void ComputeVertexNormals(ModelMesh& mesh) {
  using Vec = std::array<double, 3>;
  const auto at = [&mesh](uint32_t i) {
    const auto& p = mesh.positions[i];
    return Vec{p[0], p[1], p[2]};
  };
  const auto sub = [](const Vec& a, const Vec& b) { return Vec{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
  const auto cross = [](const Vec& a, const Vec& b) {
    return Vec{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  };
  const auto dot = [](const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  const auto length = [&dot](const Vec& a) { return std::sqrt(dot(a, a)); };
  std::vector<Vec> sums(mesh.positions.size(), Vec{0, 0, 0});
  for (const auto& tri : mesh.triangles) {
    // The cross product of two edges: its length is twice the triangle's area, and its direction
    // follows the corners' winding.
    const Vec area = cross(sub(at(tri[1]), at(tri[0])), sub(at(tri[2]), at(tri[0])));
    const double areaLength = length(area);
    // Triangles of zero or non-finite area are skipped.
    if (!(areaLength > 0) || !std::isfinite(areaLength)) continue;
    for (int k = 0; k < 3; ++k) {
      const Vec p = at(tri[k]);
      const Vec e1 = sub(at(tri[(k + 1) % 3]), p);
      const Vec e2 = sub(at(tri[(k + 2) % 3]), p);
      // The corner's angle, from 0 to pi, as the weight of the triangle's unit normal there: a
      // right-angled corner adds it with weight pi/2.
      const double angle = std::atan2(length(cross(e1, e2)), dot(e1, e2));
      for (int c = 0; c < 3; ++c) sums[tri[k]][c] += angle * area[c] / areaLength;
    }
  }
  mesh.normals.resize(mesh.positions.size());
  for (size_t v = 0; v < sums.size(); ++v) {
    const double l = length(sums[v]);
    // A vertex in no usable triangle gets (0, 0, 0).
    for (int k = 0; k < 3; ++k) mesh.normals[v][k] = l > 0 ? static_cast<float>(sums[v][k] / l) : 0.0f;
  }
}

}  // namespace km
