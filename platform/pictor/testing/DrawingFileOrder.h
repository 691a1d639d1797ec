// For tests of a reader behind IDovoviDrawingFile: drives it out of the documented order,
// step by step, and answers what each step gave, so that one table of sequences serves every
// reader. Steps: "load" (the document's file), "load memory" (its bytes), "load other" (a
// second document's bytes), "load bad" (bytes no reader takes), "close", "count" (pages),
// "info" (the first page's width, "-" when none), "draw" (a picture drawn or "nothing"),
// "pixels" (ConvertToPixels: "picture" or "none"), and "draw, at C: S" (a draw whose
// renderer runs step S from inside its first callback C: "dpi", "width" or "image"; it
// answers "S's answer / the draw's answer", or "not called" when the reader never made
// that callback).
#pragma once

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pictor/IDovoviDrawingFile.h"
#include "pictor/NullRenderer.h"

namespace drawing_file_order {

struct Documents {
  std::wstring path;  // the first document's file
  std::string bytes;  // the same document's bytes
  std::string other;  // a second document's bytes, with another first page size
};

// A renderer of a 100 x 100 mm page at 96 dpi that counts the pictures it was given and runs
// `callback` once, from inside its first call of the kind `at`.
class CallingBackRenderer : public CNullRenderer {
 public:
  std::string at;
  std::function<void()> callback;
  bool called = false;
  int pictures = 0;

  long get_DpiX(double* value) override {
    Fire("dpi");
    *value = 96;
    return 0;
  }
  long get_Width(double* value) override {
    Fire("width");
    *value = 100;
    return 0;
  }
  long get_Height(double* value) override {
    *value = 100;
    return 0;
  }
  long DrawImage(IGrObject*, const double&, const double&, const double&, const double&) override {
    Fire("image");
    ++pictures;
    return 0;
  }

 private:
  void Fire(const char* where) {
    if (called || at != where || !callback) return;
    called = true;
    callback();
  }
};

class Driver {
 public:
  Driver(IDovoviDrawingFile& reader, const Documents& documents)
      : reader_(reader), documents_(documents), bad_("not a document of any kind") {}

  std::string Step(const std::string& step) {
    const std::string inside = "draw, at ";
    if (step.compare(0, inside.size(), inside) == 0) {
      const size_t colon = step.find(": ");
      return DrawCallingBack(step.substr(inside.size(), colon - inside.size()),
                             step.substr(colon + 2));
    }
    if (step == "load") return Yes(reader_.LoadFromFile(documents_.path));
    if (step == "load memory") return Load(memory_, documents_.bytes);
    if (step == "load other") return Load(otherMemory_, documents_.other);
    if (step == "load bad") return Load(badMemory_, bad_);
    if (step == "close") return (reader_.Close(), "-");
    if (step == "count") return std::to_string(reader_.GetPagesCount());
    if (step == "info") {
      double width = 0, height = 0, dpiX = 0, dpiY = 0;
      reader_.GetPageInfo(0, &width, &height, &dpiX, &dpiY);
      return width > 0 ? std::to_string(int(width + 0.5)) : "-";
    }
    if (step == "draw") return DrawCallingBack("", "");
    if (step == "pixels") {
      std::unique_ptr<unsigned char[]> pixels(reader_.ConvertToPixels(0, 40, 40));
      return pixels ? "picture" : "none";
    }
    return "unknown step " + step;
  }

  // The answers of the steps, joined by " | ".
  std::string Run(const std::vector<std::string>& steps) {
    std::string answers;
    for (const std::string& step : steps) answers += (answers.empty() ? "" : " | ") + Step(step);
    return answers;
  }

 private:
  static std::string Yes(bool answer) { return answer ? "true" : "false"; }

  // Each load keeps its own copy: the bytes must outlive the document they load.
  std::string Load(std::unique_ptr<std::string>& keep, const std::string& bytes) {
    auto copy = std::make_unique<std::string>(bytes);
    const bool loaded = reader_.LoadFromMemory(reinterpret_cast<unsigned char*>(&(*copy)[0]),
                                               static_cast<unsigned>(copy->size()));
    retired_.push_back(std::move(keep));
    keep = std::move(copy);
    return Yes(loaded);
  }

  std::string DrawCallingBack(const std::string& at, const std::string& step) {
    CallingBackRenderer renderer;
    renderer.at = at;
    std::string inner;
    if (!step.empty()) renderer.callback = [&] { inner = Step(step); };
    reader_.DrawPageOnRenderer(&renderer, 0, nullptr);
    const std::string drawn = renderer.pictures > 0 ? "drawn" : "nothing";
    if (step.empty()) return drawn;
    return renderer.called ? inner + " / " + drawn : "not called";
  }

  IDovoviDrawingFile& reader_;
  const Documents& documents_;
  std::string bad_;
  std::unique_ptr<std::string> memory_, otherMemory_, badMemory_;
  std::vector<std::unique_ptr<std::string>> retired_;
};

// What the documents of a reader's test are: pages and first page width (as "info" answers
// it) of the first document and of the other one.
struct Shape {
  int pages, width, otherPages, otherWidth;
};

// A sequence of steps and what it must answer: "N" and "W" stand for the first document's
// pages and width, "n" and "w" for the other's, "*" for any one answer, and " OR " separates
// alternatives.
struct Row {
  std::vector<std::string> steps;
  std::string expected;
  std::string Name() const {
    std::string name;
    for (const std::string& step : steps) name += (name.empty() ? "" : ", ") + step;
    return name;
  }
};

// Every reader's table: calls before a load, twice, after a close, reversed, a failed load
// after a good one, and from inside the renderer's callbacks while a page draws. Whatever a
// callback did, the reader then answers as its document stands and draws again.
inline std::vector<Row> Rows() {
  std::vector<Row> rows = {
      {{"count", "info", "draw", "pixels", "close", "count"}, "0 | - | nothing | none | - | 0"},
      {{"load", "load", "count", "draw"}, "true | true | N | drawn"},
      {{"load memory", "load memory", "count", "info", "pixels"}, "true | true | N | W | picture"},
      {{"load", "load other", "count", "info", "draw"}, "true | true | n | w | drawn"},
      {{"load", "close", "count", "info", "draw", "pixels"}, "true | - | 0 | - | nothing | none"},
      {{"load", "close", "close", "count"}, "true | - | - | 0"},
      {{"load", "close", "load memory", "count", "draw"}, "true | - | true | N | drawn"},
      {{"close", "load other", "close", "load", "info"}, "- | true | - | true | W"},
      {{"load", "load bad", "count", "draw", "load", "draw"},
       "true | false | 0 | nothing | true | drawn"},
  };
  for (const char* at : {"dpi", "width", "image"}) {
    const std::string draw = std::string("draw, at ") + at + ": ";
    rows.push_back({{"load", draw + "close", "count", "draw", "load memory", "draw"},
                    "true | - / * | 0 | nothing | true | drawn OR true | not called | N | drawn | "
                    "true | drawn"});
    rows.push_back({{"load", draw + "load other", "count", "info", "draw"},
                    "true | true / * | n | w | drawn OR true | false / * | N | W | drawn OR "
                    "true | not called | N | W | drawn"});
    rows.push_back({{"load", draw + "load bad", "count", "load", "draw"},
                    "true | false / * | 0 | true | drawn OR true | false / * | N | true | drawn "
                    "OR true | not called | N | true | drawn"});
    rows.push_back({{"load", draw + "close", "load", "draw"},
                    "true | - / * | true | drawn OR true | not called | true | drawn"});
    rows.push_back({{"load", draw + "draw", "count", "draw"},
                    "true | * / * | N | drawn OR true | not called | N | drawn"});
    rows.push_back({{"load", draw + "pixels", "count", "draw"},
                    "true | * / drawn | N | drawn OR true | not called | N | drawn"});
  }
  return rows;
}

// The answer matches one alternative of the row's expectation, for documents of this shape.
inline bool Matches(const std::string& answer, const std::string& expected, const Shape& shape) {
  const auto parts = [](const std::string& text) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
      if (word == "|" || word == "/") {
        out.push_back(part);
        part.clear();
      } else {
        part += (part.empty() ? "" : " ") + word;
      }
    }
    out.push_back(part);
    return out;
  };
  const auto value = [&shape](const std::string& part) {
    if (part == "N") return std::to_string(shape.pages);
    if (part == "W") return std::to_string(shape.width);
    if (part == "n") return std::to_string(shape.otherPages);
    if (part == "w") return std::to_string(shape.otherWidth);
    return part;
  };
  const std::vector<std::string> got = parts(answer);
  size_t from = 0;
  for (;;) {
    const size_t to = expected.find(" OR ", from);
    const std::vector<std::string> want =
        parts(expected.substr(from, to == std::string::npos ? std::string::npos : to - from));
    bool same = want.size() == got.size();
    for (size_t i = 0; same && i < want.size(); ++i)
      same = want[i] == "*" || value(want[i]) == got[i];
    if (same) return true;
    if (to == std::string::npos) return false;
    from = to + 4;
  }
}

// Runs every row of the table on a new reader from `make` and answers the rows whose answer
// does not match, one line each ("" when all do).
inline std::string Mismatches(const std::function<std::unique_ptr<IDovoviDrawingFile>()>& make,
                              const Documents& documents, const Shape& shape) {
  std::string mismatches;
  for (const Row& row : Rows()) {
    const std::unique_ptr<IDovoviDrawingFile> reader = make();
    std::string answer;
    {
      Driver driver(*reader, documents);
      answer = driver.Run(row.steps);
      reader->Close();  // before the driver lets the loaded bytes go
    }
    if (!Matches(answer, row.expected, shape))
      mismatches += row.Name() + ": " + answer + "\n  expected " + row.expected + "\n";
  }
  return mismatches;
}

}  // namespace drawing_file_order
