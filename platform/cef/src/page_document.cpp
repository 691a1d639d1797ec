// A frame's document: the parts a page needs of its HTML (scripts, frame elements,
// elements with an id), taken in document order.
#include "page_host_p.h"
#include "page_p.h"
#include "resource_url_p.h"

#include <cctype>
#include <memory>
#include <tessel/LocaleFreeText.h>

namespace cefimpl {
namespace {

// The value of attribute name in the opening tag text, or "" without one.
std::string Attribute(const std::string& tag, const std::string& name) {
  // Names are searched in the lowered copy and values cut from the original, so a value keeps its
  // case; the offsets agree because lowering ASCII changes no length.
  std::string lower = AsciiLower(tag);
  size_t at = 0;
  while ((at = lower.find(name, at)) != std::string::npos) {
    // White space has to precede the name: in data-id="x" the match for id follows a hyphen and is
    // skipped.
    bool boundary = at > 0 && NSLocaleFree::AsciiSpace(static_cast<unsigned char>(lower[at - 1]));
    size_t eq = lower.find_first_not_of(" \t\r\n", at + name.size());
    if (boundary && eq != std::string::npos && lower[eq] == '=') {
      size_t v = lower.find_first_not_of(" \t\r\n", eq + 1);
      if (v == std::string::npos) return std::string();
      if (tag[v] == '"' || tag[v] == '\'') {
        size_t end = tag.find(tag[v], v + 1);
        return end == std::string::npos ? std::string() : tag.substr(v + 1, end - v - 1);
      }
      size_t end = tag.find_first_of(" \t\r\n>", v);
      return tag.substr(v, end == std::string::npos ? std::string::npos : end - v);
    }
    at += name.size();
  }
  return std::string();
}

struct Part {
  enum Kind { kInlineScript, kLinkedScript, kFrame, kElement } kind;
  std::string text;  // script text, or the url of a linked script or frame
  std::string name;  // frame name, or element tag
  std::string id, value;
};

std::vector<Part> Parse(const std::string& html, const std::string& base) {
  std::vector<Part> parts;
  std::string lower = AsciiLower(html);
  size_t at = 0;
  // One pass over the tags without building a tree: nesting is not tracked, and a tag still open
  // at the end of the text ends the parse.
  while ((at = lower.find('<', at)) != std::string::npos) {
    if (lower.compare(at, 4, "<!--") == 0) {
      // An unclosed comment swallows the rest of the document.
      size_t end = lower.find("-->", at + 4);
      at = end == std::string::npos ? html.size() : end + 3;
      continue;
    }
    size_t open = lower.find('>', at);
    if (open == std::string::npos) break;
    std::string tag = html.substr(at, open - at);
    // A slash ends the name too, so br/ gives br, and an end tag gives an empty name that matches
    // no branch below.
    size_t nameEnd = lower.find_first_of(" \t\r\n/>", at + 1);
    std::string name = lower.substr(at + 1, nameEnd - at - 1);
    at = open + 1;
    if (name == "script") {
      // The script's text is skipped whole, so tags inside its strings are not read as markup;
      // without an end tag it runs to the end of the document.
      size_t close = lower.find("</script", open);
      if (close == std::string::npos) close = html.size();
      std::string src = Attribute(tag, "src");
      if (!src.empty())
        parts.push_back({Part::kLinkedScript, ResolveUrl(base, src), "", "", ""});
      else
        parts.push_back({Part::kInlineScript, html.substr(open + 1, close - open - 1), "", "", ""});
      at = close;
    } else if (name == "iframe") {
      std::string src = Attribute(tag, "src");
      parts.push_back({Part::kFrame, src.empty() ? src : ResolveUrl(base, src),
                       Attribute(tag, "name"), "", ""});
    } else if (!name.empty() && NSLocaleFree::AsciiAlpha(static_cast<unsigned char>(name[0]))) {
      std::string id = Attribute(tag, "id");
      if (!id.empty()) parts.push_back({Part::kElement, "", name, id, Attribute(tag, "value")});
    }
  }
  return parts;
}

// One document's parts run in order; a linked script holds the rest until its
// bytes arrive. A frame that gets another context meanwhile ends the run.
class DocumentRun : public std::enable_shared_from_this<DocumentRun> {
 public:
  // Takes the frame's context as it is now, so LoadDocument has to renew the context before it
  // makes the run; a later renewal makes the run stale.
  DocumentRun(CefRefPtr<PageFrame> frame, std::vector<Part> parts, int status)
      : frame_(frame), context_(frame->GetV8Context()), parts_(std::move(parts)), status_(status) {}

  void Run() {
    while (!Stale() && next_ < parts_.size()) {
      // next_ moves on before the part runs, so a Run resumed by OnScript starts with the part
      // after the script.
      const Part& part = parts_[next_++];
      if (part.kind == Part::kInlineScript) {
        frame_->ExecuteJavaScript(part.text, frame_->GetURL(), 0);
      } else if (part.kind == Part::kElement) {
        AddPageElement(context_, part.name, part.id, part.value);
      } else if (part.kind == Part::kFrame) {
        Browser()->CreateSubFrame(frame_, part.name, part.text);
      } else if (!Fetch(part.text)) {
        return;  // continues when the script arrives
      }
    }
    // The last script may have replaced the context; the events would then reach another document,
    // so none are sent.
    if (Stale()) return;
    FirePageEvent(context_, "DOMContentLoaded");
    Browser()->Link().Loaded(frame_, status_);
  }

 private:
  PageBrowser* Browser() { return static_cast<PageBrowser*>(frame_->GetBrowser().get()); }
  bool Stale() {
    return !frame_->IsValid() || !context_ || !context_->IsSame(frame_->GetV8Context());
  }

  // True when the script came at once (and ran).
  bool Fetch(const std::string& url) {
    // The callback holds a reference to the run, which nothing else here keeps alive once
    // LoadDocument has returned.
    auto self = shared_from_this();
    // Tells OnScript whether it is called from within Fetch. If so, it only sets arrived_ and the
    // loop in Run goes on; calling Run from there would nest one call deeper per script.
    fetching_ = true;
    arrived_ = false;
    Browser()->Link().Fetch(frame_, url, false,
                            [self, url](PageResource resource) { self->OnScript(url, resource); });
    fetching_ = false;
    return arrived_;
  }

  void OnScript(const std::string& url, const PageResource& resource) {
    if (Stale()) return;
    // A script that fails to load is logged, and the rest of the document still runs.
    if (resource.status >= 200 && resource.status < 300)
      frame_->ExecuteJavaScript(resource.bytes, url, 0);
    else
      Browser()->Log("Failed to load " + url);
    if (fetching_) {
      arrived_ = true;
      return;
    }
    Run();
  }

  CefRefPtr<PageFrame> frame_;
  CefRefPtr<CefV8Context> context_;
  std::vector<Part> parts_;
  size_t next_ = 0;
  int status_;
  bool fetching_ = false;
  bool arrived_ = false;
};

}  // namespace

void LoadDocument(CefRefPtr<PageFrame> frame, const std::string& html, int status,
                  bool freshContext) {
  auto* browser = static_cast<PageBrowser*>(frame->GetBrowser().get());
  if (!browser) return;
  // The old sub-frames go together with the old context; without freshContext both stay, and the
  // scripts run in the present one.
  if (freshContext) {
    browser->RemoveSubFrames(frame);
    frame->RenewContext();
  }
  auto run = std::make_shared<DocumentRun>(frame, Parse(html, frame->GetURL().ToString()), status);
  run->Run();
}

}  // namespace cefimpl
