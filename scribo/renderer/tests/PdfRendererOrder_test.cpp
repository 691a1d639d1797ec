// The renderer driven out of its usual order (new page, draw, save once, go): drawing before
// any page, saving twice, drawing and saving again after a save, a working folder changed
// between drawing and saving, editing calls without an edit, a conversion into a renderer
// that has pages. Each saved file is judged by qpdf (whole) and by mutool (what each page
// shows).
#include <gtest/gtest.h>

#include <kel_test/RunCommand.h>
#include <kel_test/Steps.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "RendererFixture.h"
#include "pictor/Fonts.h"
#include "pictor/GrObjectPtr.h"
#include "scribo/PdfRenderer.h"

namespace fs = std::filesystem;

namespace {

// "f<paths filled>t<texts shown>" of each page of the file as mutool traces it, joined by
// ","; "damaged" when qpdf finds the file damaged.
std::string Shown(const std::string& file) {
  if (kel_test::RunCommand("qpdf --check '" + file + "' >/dev/null 2>&1").exitCode != 0)
    return "damaged";
  std::istringstream trace(kel_test::RunCommand("mutool trace '" + file + "' 2>/dev/null").output);
  std::string shown;
  int fills = -1, texts = 0;
  for (std::string line; std::getline(trace, line);) {
    if (line.rfind("<page ", 0) == 0) {
      fills = texts = 0;
    } else if (line.rfind("</page>", 0) == 0) {
      shown += (shown.empty() ? "f" : ",f") + std::to_string(fills) + "t" + std::to_string(texts);
    } else if (line.rfind("<fill_path", 0) == 0) {
      ++fills;
    } else if (line.rfind("<fill_text", 0) == 0) {
      ++texts;
    }
  }
  return shown.empty() ? "no pages" : shown;
}

class Sequence {
 public:
  Sequence()
      : fonts_(NSFonts::NSApplicationFontsWorker::Create()),
        renderer_(new CPdfRenderer(fonts_.get())) {}

  std::string Step(const std::string& step) {
    CPdfRenderer& r = *renderer_;
    if (step == "page") return std::to_string(r.NewPage());
    if (step == "fill") {
      ++fills_;
      r.put_BrushColor1(0x0000FF);
      ScriboTest::FillRect(r, 5 * fills_, 5 * fills_, 4, 4);
      return "-";
    }
    if (step == "text") {
      r.put_FontName(L"Liberation Serif");
      r.put_FontSize(12);
      r.put_BrushColor1(0);
      return std::to_string(r.CommandDrawText(L"Order", 10, 40, 30, 5));
    }
    if (step == "save") {
      const std::string file =
          (folder_.Path() / ("saved" + std::to_string(++saves_) + ".pdf")).string();
      const int answer = r.SaveToFile(std::wstring(file.begin(), file.end()));
      return std::to_string(answer) + " " + (answer == 0 ? Shown(file) : "-");
    }
    if (step == "temp") {
      fs::create_directories(folder_.Path() / "later");
      r.SetTempFolder((folder_.Path() / "later").wstring());
      return "-";
    }
    if (step == "edit close") return r.EditClose(L"", L"") ? "true" : "false";
    if (step == "add page") return r.AddPage(0) ? "true" : "false";
    if (step == "convert") {
      const std::string missing = (folder_.Path() / "missing.bin").string();
      return std::to_string(r.OnlineWordToPdf(std::wstring(missing.begin(), missing.end()), L""));
    }
    ADD_FAILURE() << "no step " << step;
    return "?";
  }

 private:
  kel_test::TempFolder folder_{"scribo-order"};
  NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts_;
  NSPictor::GrObjectPtr<CPdfRenderer> renderer_;
  int fills_ = 0;
  int saves_ = 0;
};

TEST(PdfRendererOrder, EveryCallAnswersAsTheDocumentStandsAndEverySaveIsWhole) {
  const struct {
    std::vector<std::string> steps;
    const char* answers;
  } rows[] = {
      // Before any page: nothing to draw on, and nothing drawn reaches a later page.
      {{"fill", "text", "save", "page", "fill", "save"}, "- 1 0 no pages 0 - 0 f1t0"},
      // Saved twice: two whole files that show the same.
      {{"page", "fill", "text", "save", "save"}, "0 - 0 0 f1t1 0 f1t1"},
      // Saved, then drawn on: the next save holds the old and the new.
      {{"page", "fill", "save", "fill", "text", "save"}, "0 - 0 f1t0 - 0 0 f2t1"},
      {{"page", "text", "save", "text", "save"}, "0 0 0 f0t1 0 0 f0t2"},
      {{"page", "fill", "save", "page", "fill", "save"}, "0 - 0 f1t0 0 - 0 f1t0,f1t0"},
      // The working folder changed between drawing and saving.
      {{"page", "fill", "text", "temp", "save"}, "0 - 0 - 0 f1t1"},
      // Editing calls outside an edit, and a conversion that cannot read its input.
      {{"page", "fill", "edit close", "add page", "convert", "save"}, "0 - false false 1 0 f1t0"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(kel_test::StepsName(row.steps));
    Sequence sequence;
    EXPECT_EQ(
        kel_test::RunSteps(row.steps, [&](const std::string& step) { return sequence.Step(step); }),
        row.answers);
  }
}

}  // namespace
