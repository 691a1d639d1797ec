// The root's children read in slices, declared in tessel/Xml.h. The slicing only finds where
// markup starts and ends; libxml2 still judges every byte, since each slice repeats the
// prolog and the root start tag and together the slices hold the whole root content.
#include "tessel/XmlRootChildren.h"

#include <string>
#include <string_view>
#include <vector>

namespace XmlUtils {
namespace {

// Few enough new names per parse that libxml2's dictionary never reaches its last size.
constexpr size_t kChildrenPerSlice = 512;

enum class MarkupKind { Start, Empty, End, Other };

struct Markup {
  MarkupKind kind = MarkupKind::Other;
  size_t end = 0;  // one past its '>'
};

bool ClosedBy(std::string_view text, size_t from, std::string_view close, MarkupKind kind,
              Markup& markup) {
  const size_t found = text.find(close, from);
  if (found == std::string_view::npos) return false;
  markup = {kind, found + close.size()};
  return true;
}

bool StartsWith(std::string_view text, size_t at, std::string_view head) {
  return text.compare(at, head.size(), head) == 0;
}

// The markup that starts at text[at] ('<'). False when it does not end, or for a declaration
// ("<!DOCTYPE" and the like), which the parse whole refuses with the right answer.
bool ReadMarkup(std::string_view text, size_t at, Markup& markup) {
  if (StartsWith(text, at, "<!--")) return ClosedBy(text, at + 4, "-->", MarkupKind::Other, markup);
  if (StartsWith(text, at, "<![CDATA["))
    return ClosedBy(text, at + 9, "]]>", MarkupKind::Other, markup);
  if (StartsWith(text, at, "<?")) return ClosedBy(text, at + 2, "?>", MarkupKind::Other, markup);
  if (StartsWith(text, at, "<!")) return false;
  if (StartsWith(text, at, "</")) return ClosedBy(text, at + 2, ">", MarkupKind::End, markup);
  // A start tag, which a '>' inside a quoted attribute value does not end.
  char quote = 0;
  for (size_t i = at + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      markup = {text[i - 1] == '/' ? MarkupKind::Empty : MarkupKind::Start, i + 1};
      return true;
    }
  }
  return false;
}

bool IsXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lowered;
}

// The encoding the XML declaration names, empty when there is none.
std::string DeclaredEncoding(std::string_view text) {
  if (!StartsWith(text, 0, "<?xml") || text.size() < 6 || !IsXmlSpace(text[5])) return {};
  const std::string_view declaration = text.substr(0, text.find("?>"));
  size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return {};
  at = declaration.find_first_of("\"'", at);
  if (at == std::string_view::npos) return {};
  const size_t end = declaration.find(declaration[at], at + 1);
  if (end == std::string_view::npos) return {};
  return Lowered(declaration.substr(at + 1, end - at - 1));
}

// Whether every '<', '>' and quote byte of the document is that character: the encodings
// that keep ASCII whole and never use its bytes inside a longer character. A zero byte is
// UTF-16 or UTF-32 without a byte-order mark.
bool ReadsAsBytes(std::string_view text) {
  if (StartsWith(text, 0, "\xEF\xBB\xBF")) text.remove_prefix(3);
  if (text.empty() || (text[0] != '<' && !IsXmlSpace(text[0])) ||
      text.find('\0') != std::string_view::npos)
    return false;
  const std::string encoding = DeclaredEncoding(text);
  return encoding.empty() || encoding == "utf-8" || encoding == "utf8" ||
         encoding == "us-ascii" || encoding == "ascii" || encoding.rfind("iso-8859-", 0) == 0 ||
         encoding.rfind("windows-125", 0) == 0;
}

// Where the slices lie: the document up to the end of the root start tag heads each one;
// `cuts` are the places in the root content, each just after a child element, where one
// slice ends and the next begins.
struct Slices {
  size_t headEnd = 0;
  std::string rootName;
  std::vector<size_t> cuts;
};

bool FindRootStart(std::string_view text, Slices& slices) {
  Markup markup;
  for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', markup.end)) {
    if (!ReadMarkup(text, at, markup)) return false;
    if (markup.kind == MarkupKind::Other) continue;
    if (markup.kind != MarkupKind::Start) return false;  // an empty root has no children
    slices.headEnd = markup.end;
    const size_t nameEnd = text.find_first_of(" \t\r\n/>", at + 1);
    slices.rootName = std::string(text.substr(at + 1, nameEnd - at - 1));
    return true;
  }
  return false;
}

// False when the content does not reach the root's end tag as far as markup shows.
bool FindCuts(std::string_view text, Slices& slices) {
  size_t depth = 0, children = 0, sliceStart = slices.headEnd;
  Markup markup;
  for (size_t at = text.find('<', slices.headEnd); at != std::string_view::npos;
       at = text.find('<', markup.end)) {
    if (!ReadMarkup(text, at, markup)) return false;
    if (markup.kind == MarkupKind::Start) ++depth;
    if (markup.kind == MarkupKind::End) {
      if (depth == 0) return true;  // the root's end tag
      --depth;
    }
    if (depth != 0 || markup.kind == MarkupKind::Start || markup.kind == MarkupKind::Other)
      continue;
    // A child has ended. A slice also holds at least as many bytes as the head it repeats,
    // so that a long root start tag is not read once per few hundred children.
    if (++children >= kChildrenPerSlice && markup.end - sliceStart >= slices.headEnd) {
      slices.cuts.push_back(markup.end);
      sliceStart = markup.end;
      children = 0;
    }
  }
  return false;
}

bool AddChildrenOf(std::string_view document, CXmlNodes& out) {
  CXmlNode root;
  if (!root.FromXmlStringA(document.data(), document.size())) return false;
  CXmlNodes children;
  root.GetChilds(children);
  for (int i = 0; i < children.GetCount(); ++i) out.Add(children[i]);
  return true;
}

bool AddSlices(std::string_view text, const Slices& slices, CXmlNodes& out) {
  const std::string_view head = text.substr(0, slices.headEnd);
  const std::string end = "</" + slices.rootName + ">";
  size_t start = slices.headEnd;
  std::string document;
  for (const size_t cut : slices.cuts) {
    document.assign(head).append(text.substr(start, cut - start)).append(end);
    if (!AddChildrenOf(document, out)) return false;
    start = cut;
  }
  // The last slice ends as the document does, with the root's own end tag.
  document.assign(head).append(text.substr(start));
  return AddChildrenOf(document, out);
}

}  // namespace

bool GetRootChildren(const char* data, size_t length, CXmlNodes& out) {
  out.Clear();
  const std::string_view text(data ? data : "", data ? length : 0);
  Slices slices;
  const bool sliced = ReadsAsBytes(text) && FindRootStart(text, slices) && FindCuts(text, slices) &&
                      !slices.cuts.empty();
  const bool ok = sliced ? AddSlices(text, slices, out) : AddChildrenOf(text, out);
  if (!ok) out.Clear();
  return ok;
}

}  // namespace XmlUtils
