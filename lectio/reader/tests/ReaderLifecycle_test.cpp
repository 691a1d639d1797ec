// The reader's lifecycle driven out of the usual order: calls before a load, after a close,
// twice, reversed, removed and added again, and from inside the renderer's callbacks while
// a page is drawn; the working folder where the fonts are written, taken away between
// draws or shared by name with another reader; and files deep in a folder tree. What
// reaches Scribo's renderer is judged by mutool and qpdf.
#include <lectio/Lectio.h>

#include <gtest/gtest.h>

#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <pictor/Fonts.h>
#include <pictor/GrObjectPtr.h>
#include <pictor/NullRenderer.h>
#include <scribo/PdfRenderer.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "reader/tests/ReaderFixtures.h"

namespace {

namespace fs = std::filesystem;
using Lectio::CLectio;

const char kText[] = "BT /F1 28 Tf 10 150 Td (Hamburg) Tj ET 0 0 1 rg 10 10 50 50 re f";

std::string yes(bool answer) {
  return answer ? "true" : "false";
}

bool loadBytes(CLectio& reader, std::string& bytes) {
  return reader.LoadFromMemory(reinterpret_cast<unsigned char*>(bytes.data()),
                               static_cast<unsigned>(bytes.size()));
}

// What the reader drew: the text, and the font files it named.
struct TextRenderer : CNullRenderer {
  std::wstring text;
  std::vector<std::wstring> fontPaths;
  long put_FontPath(const std::wstring& path) override {
    fontPaths.push_back(path);
    return 0;
  }
  long CommandDrawTextEx(const std::wstring& unit, const uint32_t*, uint32_t, const double&,
                         const double&, const double&, const double&) override {
    text += unit;
    return 0;
  }
};

// The text mutool reads from a page the reader drew into Scribo's renderer and Scribo saved;
// "SaveToFile <code>" when the save failed.
std::string drawnThroughScribo(CLectio& reader, const fs::path& out) {
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  const NSPictor::GrObjectPtr<CPdfRenderer> renderer(new CPdfRenderer(fonts.get()));
  renderer->NewPage();
  renderer->put_Width(200 * 25.4 / 72);
  renderer->put_Height(200 * 25.4 / 72);
  reader.DrawPageOnRenderer(renderer.get(), 0, nullptr);
  const int saved = renderer->SaveToFile(out.wstring());
  if (saved != 0) return "SaveToFile " + std::to_string(saved);
  std::string text =
      kel_test::RunCommand("mutool draw -q -F txt '" + out.string() + "' 1 2>/dev/null").output;
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

// ---------------------------------------------------------------------------------------
// Calls from inside the renderer's callbacks.

// A renderer that, at the first call of one kind, calls back into the reader drawing onto
// it, then reads what the reader handed it (a font path is read after the callback, so a
// path the callback freed would be seen).
struct CallingBackRenderer : TextRenderer {
  std::string at;  // "font path", "text" or "path"
  std::function<void()> callback;
  bool called = false;
  void Fire(const char* where) {
    if (called || at != where) return;
    called = true;
    callback();
  }
  long put_FontPath(const std::wstring& path) override {
    Fire("font path");
    return TextRenderer::put_FontPath(path);
  }
  long CommandDrawTextEx(const std::wstring& unit, const uint32_t* gids, uint32_t count,
                         const double& x, const double& y, const double& w,
                         const double& h) override {
    Fire("text");
    return TextRenderer::CommandDrawTextEx(unit, gids, count, x, y, w, h);
  }
  long PathCommandEnd() override {
    Fire("path");
    return 0;
  }
};

struct CallbackCase {
  const char* call;
  // The call into the drawing reader; its answer.
  std::function<std::string(CLectio&, const fs::path& scratch)> run;
  std::string answer;
  // The reader after the draw.
  std::function<std::string(CLectio&, const fs::path& scratch)> after;
  std::string afterAnswer;
};

// Calls into the reader from its renderer's callbacks during DrawPageOnRenderer: those that
// would free what the draw uses are refused (loads, edits, another draw, image extraction),
// or done once the draw has ended (Close, SetTempDirectory); reading calls answer as usual.
// The draw itself always ends whole.
TEST(CLectioLifecycle, CallsFromTheRenderersCallbacksNeverFreeWhatTheDrawUses) {
  std::string other = readertest::onePage("<< /Title (Other) >>");
  const std::vector<CallbackCase> cases = {
      {"Close",
       [](CLectio& r, const fs::path&) {
         r.Close();
         return std::to_string(r.GetPagesCount());
       },
       "1", [](CLectio& r, const fs::path&) { return std::to_string(r.GetPagesCount()); }, "0"},
      {"LoadFromMemory", [&](CLectio& r, const fs::path&) { return yes(loadBytes(r, other)); },
       "false",
       [](CLectio& r, const fs::path&) {
         return r.GetInfo().find(L"Other") == std::wstring::npos ? "first" : "other";
       },
       "first"},
      {"LoadFromFile",
       [&](CLectio& r, const fs::path& scratch) {
         readertest::writeFile(scratch / "other.pdf", other);
         return yes(r.LoadFromFile((scratch / "other.pdf").wstring()));
       },
       "false",
       [](CLectio& r, const fs::path&) {
         return r.GetInfo().find(L"Other") == std::wstring::npos ? "first" : "other";
       },
       "first"},
      {"Close, then LoadFromMemory",
       [&](CLectio& r, const fs::path&) {
         r.Close();
         return yes(loadBytes(r, other));
       },
       "false", [](CLectio& r, const fs::path&) { return std::to_string(r.GetPagesCount()); }, "0"},
      {"DrawPageOnRenderer",
       [](CLectio& r, const fs::path&) {
         TextRenderer again;
         r.DrawPageOnRenderer(&again, 0, nullptr);
         return "\"" + std::string(again.text.begin(), again.text.end()) + "\"";
       },
       "\"\"",
       [](CLectio& r, const fs::path&) {
         TextRenderer again;
         r.DrawPageOnRenderer(&again, 0, nullptr);
         return std::string(again.text.begin(), again.text.end());
       },
       "Hamburg"},
      {"SetTempDirectory",
       [](CLectio& r, const fs::path& scratch) {
         fs::create_directory(scratch / "later");
         r.SetTempDirectory((scratch / "later").wstring());
         return fs::path(r.GetTempDirectory()).parent_path().filename().string();
       },
       "work",
       [](CLectio& r, const fs::path& scratch) {
         return fs::path(r.GetTempDirectory()).parent_path().filename().string() +
                (fs::exists(scratch / "work" / "pdftemp") ? " old folder kept" : "");
       },
       "later"},
      {"EditPdf",
       [](CLectio& r, const fs::path& scratch) {
         const NSPictor::GrObjectPtr<CPdfRenderer> writer(new CPdfRenderer(nullptr));
         return yes(r.EditPdf(writer.get(), (scratch / "edited.pdf").wstring()));
       },
       "false", [](CLectio& r, const fs::path&) { return yes(r.EditClose()); }, "false"},
      {"ExtractAllImages",
       [](CLectio& r, const fs::path& scratch) {
         return yes(r.ExtractAllImages(scratch.wstring().c_str(), L"img"));
       },
       "false", [](CLectio& r, const fs::path&) { return std::to_string(r.GetPagesCount()); }, "1"},
      {"ToXml", [](CLectio& r, const fs::path&) { return yes(!r.ToXml(L"").empty()); }, "true",
       [](CLectio& r, const fs::path&) { return std::to_string(r.GetPagesCount()); }, "1"},
      {"SetCMapFolder",
       [](CLectio& r, const fs::path& scratch) {
         r.SetCMapFolder(scratch.wstring().c_str());
         return std::to_string(r.GetPagesCount());
       },
       "1", [](CLectio& r, const fs::path&) { return std::to_string(r.GetPagesCount()); }, "1"},
  };
  for (const char* at : {"font path", "text", "path"}) {
    for (const CallbackCase& c : cases) {
      SCOPED_TRACE(std::string(c.call) + " at " + at);
      kel_test::TempFolder scratch;
      const fs::path root(scratch.Path());
      fs::create_directory(root / "work");
      CLectio reader(nullptr);
      reader.SetTempDirectory((root / "work").wstring());
      std::string pdf = readertest::embeddedTrueTypePage("TrueType", kText);
      ASSERT_TRUE(loadBytes(reader, pdf));
      CallingBackRenderer renderer;
      renderer.at = at;
      std::string answer;
      renderer.callback = [&] { answer = c.run(reader, root); };
      reader.DrawPageOnRenderer(&renderer, 0, nullptr);
      ASSERT_TRUE(renderer.called);
      EXPECT_EQ(answer, c.answer);
      EXPECT_EQ(renderer.text, L"Hamburg") << "the draw ended whole";
      for (const std::wstring& path : renderer.fontPaths) EXPECT_FALSE(path.empty());
      EXPECT_EQ(c.after(reader, root), c.afterAnswer);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Calls out of the usual order.

// One reader, one scratch folder, and the steps of a sequence by name.
struct Sequence {
  kel_test::TempFolder scratch;
  fs::path root{scratch.Path()};
  std::string pdf = readertest::embeddedTrueTypePage("TrueType", kText);
  std::unique_ptr<CLectio> reader = std::make_unique<CLectio>(nullptr);
  NSPictor::GrObjectPtr<CPdfRenderer> writer;

  Sequence() {
    fs::create_directory(root / "A");
    readertest::writeFile(root / "one.pdf", pdf);
  }
  std::string Folder() const {
    const std::wstring folder = reader->GetTempDirectory();
    return folder.empty() ? "none" : fs::relative(fs::path(folder), root).string();
  }
  std::string Step(const std::string& step) {
    if (step == "delete") return (reader.reset(), "-");
    if (step == "new") return (reader = std::make_unique<CLectio>(nullptr), "-");
    CLectio& r = *reader;
    if (step == "load") return yes(loadBytes(r, pdf));
    if (step == "load file") return yes(r.LoadFromFile((root / "one.pdf").wstring()));
    if (step == "load bad") {
      std::string junk = "not a pdf";
      return yes(loadBytes(r, junk));
    }
    if (step == "close") return (r.Close(), "-");
    if (step == "pages") return std::to_string(r.GetPagesCount());
    if (step == "error") return std::to_string(r.GetError());
    if (step == "size") {
      double w = -1, h = -1;
      r.GetPageInfo(0, &w, &h, nullptr, nullptr);
      return std::to_string(int(w)) + "x" + std::to_string(int(h));
    }
    if (step == "draw") {
      TextRenderer renderer;
      r.DrawPageOnRenderer(&renderer, 0, nullptr);
      for (const std::wstring& path : renderer.fontPaths)
        if (!fs::exists(fs::path(path))) return "font file missing";
      return "\"" + std::string(renderer.text.begin(), renderer.text.end()) + "\"";
    }
    if (step == "info") return r.GetInfo().empty() ? "none" : "info";
    if (step == "xml") return r.ToXml(L"").empty() ? "none" : "xml";
    if (step == "images") return yes(r.ExtractAllImages(root.wstring().c_str(), L"img"));
    if (step == "temp A") return (r.SetTempDirectory((root / "A").wstring()), Folder());
    if (step == "temp none") return (r.SetTempDirectory(L""), Folder());
    if (step == "cmap") return (r.SetCMapFolder(root.wstring().c_str()), "-");
    if (step == "edit") {
      writer.reset(new CPdfRenderer(nullptr));
      return yes(r.EditPdf(writer.get(), (root / "edited.pdf").wstring()));
    }
    if (step == "edit page") return yes(r.EditPage(0));
    if (step == "add page") return yes(r.AddPage(1));
    if (step == "delete page") return yes(r.DeletePage(0));
    if (step == "edit close") return yes(r.EditClose());
    if (step == "edited pages")
      return kel_test::RunCommand("qpdf --show-npages '" + (root / "edited.pdf").string() + "'")
          .output;
    ADD_FAILURE() << "no step " << step;
    return "?";
  }
};

// Each row's steps and what they answer, in order ("-" for a step without answer).
TEST(CLectioLifecycle, CallsOutOfTheUsualOrderAnswerAndLeaveTheReaderWhole) {
  const struct {
    const char* name;
    std::vector<std::string> steps;
    std::string answers;
  } rows[] = {
      {"before a load",
       {"pages", "error", "size", "draw", "info", "xml", "images", "edit", "edit page", "add page",
        "delete page", "edit close", "close", "folder"},
       "0 0 -1x-1 \"\" none none false false false false false false - none"},
      {"after a close",
       {"load", "close", "pages", "error", "size", "draw", "info", "xml", "images", "edit",
        "edit close"},
       "true - 0 0 -1x-1 \"\" none none false false false"},
      {"after a failed load",
       {"load", "load bad", "pages", "error", "draw", "edit", "close", "error"},
       "true false 0 3 \"\" false - 3"},
      {"twice",
       {"load", "load", "pages", "draw", "draw", "close", "close", "pages"},
       "true true 1 \"Hamburg\" \"Hamburg\" - - 0"},
      {"the folder twice",
       {"temp A", "temp A", "load", "draw", "temp none", "temp none"},
       "A/pdftemp A/pdftemp true \"Hamburg\" none none"},
      {"the CMap folder twice, between draws",
       {"load", "cmap", "draw", "cmap", "draw"},
       "true - \"Hamburg\" - \"Hamburg\""},
      {"the folder changed between draws",
       {"temp A", "load", "draw", "temp none", "draw", "temp A", "draw"},
       "A/pdftemp true \"Hamburg\" none \"Hamburg\" A/pdftemp \"Hamburg\""},
      {"an edit closed twice",
       {"load file", "edit", "add page", "edit close", "edit close", "edited pages"},
       "true true true true false 2\n"},
      {"an edit begun twice",
       {"load file", "edit", "edit", "add page", "edit close", "edited pages"},
       "true true true true true 2\n"},
      {"reversed: close before load, edit close before edit, draw after close",
       {"close", "edit close", "delete page", "load", "close", "draw", "load", "draw"},
       "- false false true - \"\" true \"Hamburg\""},
      {"add, remove, add in one edit",
       {"load file", "edit", "add page", "delete page", "add page", "edit close", "edited pages"},
       "true true true true true true 2\n"},
      {"load, close, load",
       {"load", "draw", "close", "load", "draw"},
       "true \"Hamburg\" - true \"Hamburg\""},
      {"a reader deleted and made again",
       {"temp A", "load", "draw", "delete", "new", "temp A", "load", "draw"},
       "A/pdftemp true \"Hamburg\" - - A/pdftemp true \"Hamburg\""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Sequence sequence;
    std::string answers;
    for (const std::string& step : row.steps) {
      if (!answers.empty()) answers += ' ';
      answers += step == "folder" ? sequence.Folder() : sequence.Step(step);
    }
    EXPECT_EQ(answers, row.answers);
  }
}

// ---------------------------------------------------------------------------------------
// The working folder.

// The fonts a reader wrote follow its working folder: changed by SetTempDirectory between
// two draws, or taken away by a cleaner (the folder, or the files in it), the next page
// drawn into Scribo's renderer still holds its text (mutool reads it) and saves.
TEST(CLectioTempFolder, TheFontsFollowTheFolderChangedOrRemovedBetweenDraws) {
  const struct {
    const char* name;
    std::function<void(CLectio&, const fs::path&)> between;
  } rows[] = {
      {"nothing", [](CLectio&, const fs::path&) {}},
      {"SetTempDirectory to another folder",
       [](CLectio& r, const fs::path& root) { r.SetTempDirectory((root / "B").wstring()); }},
      {"SetTempDirectory to the same folder",
       [](CLectio& r, const fs::path& root) { r.SetTempDirectory((root / "A").wstring()); }},
      {"the folder removed",
       [](CLectio& r, const fs::path&) { fs::remove_all(fs::path(r.GetTempDirectory())); }},
      {"the folder's files removed",
       [](CLectio& r, const fs::path&) {
         for (const auto& entry : fs::directory_iterator(fs::path(r.GetTempDirectory())))
           fs::remove(entry.path());
       }},
      {"the folder removed and a file put in its place",
       [](CLectio& r, const fs::path&) {
         const fs::path folder(r.GetTempDirectory());
         fs::remove_all(folder);
         readertest::writeFile(folder, "not a folder");
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    kel_test::TempFolder scratch;
    const fs::path root(scratch.Path());
    fs::create_directory(root / "A");
    fs::create_directory(root / "B");
    CLectio reader(nullptr);
    reader.SetTempDirectory((root / "A").wstring());
    std::string pdf = readertest::embeddedTrueTypePage("TrueType", kText);
    ASSERT_TRUE(loadBytes(reader, pdf));
    EXPECT_EQ(drawnThroughScribo(reader, root / "first.pdf"), "Hamburg");
    row.between(reader, root);
    EXPECT_EQ(drawnThroughScribo(reader, root / "second.pdf"), "Hamburg");
    EXPECT_FALSE(reader.GetTempDirectory().empty());
  }
}

// A reader removes only the folder it made: not one it could not make and another reader
// made later under that name, nor one another reader made under its name after a cleaner
// removed its own. The other reader keeps its folder and its fonts.
TEST(CLectioTempFolder, AReaderRemovesOnlyTheFolderItMade) {
  const struct {
    const char* name;
    bool parentAtFirst;       // the parent folder exists when the first reader asks
    bool removeFirstsFolder;  // a cleaner removes the first reader's folder
  } rows[] = {
      {"the first reader's folder could not be made", false, false},
      {"the first reader's folder was removed by a cleaner", true, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    kel_test::TempFolder scratch;
    const fs::path root(scratch.Path());
    const fs::path parent = root / "later";
    if (row.parentAtFirst) fs::create_directory(parent);
    auto first = std::make_unique<CLectio>(nullptr);
    first->SetTempDirectory(parent.wstring());
    EXPECT_EQ(first->GetTempDirectory().empty(), !row.parentAtFirst);
    if (row.removeFirstsFolder) fs::remove_all(fs::path(first->GetTempDirectory()));
    fs::create_directories(parent);
    CLectio second(nullptr);
    second.SetTempDirectory(parent.wstring());
    const fs::path secondsFolder(second.GetTempDirectory());
    ASSERT_EQ(secondsFolder, parent / "pdftemp");
    std::string pdf = readertest::embeddedTrueTypePage("TrueType", kText);
    ASSERT_TRUE(loadBytes(second, pdf));
    EXPECT_EQ(drawnThroughScribo(second, root / "first.pdf"), "Hamburg");
    first.reset();
    std::error_code error;
    EXPECT_TRUE(fs::is_directory(secondsFolder, error));
    EXPECT_FALSE(fs::is_empty(secondsFolder, error) || error) << "the second reader's fonts";
    EXPECT_EQ(drawnThroughScribo(second, root / "second.pdf"), "Hamburg");
  }
}

// ---------------------------------------------------------------------------------------
// Files deep in a folder tree.

// A PDF in folders of 200-byte names (over 600 bytes of path, which Linux takes) is opened,
// edited in place and into another file, dumped, has its images extracted and its fonts
// written there, as qpdf and mutool read the same files.
TEST(CLectioPaths, FilesDeepInAFolderTreeAreReadAndWritten) {
  kel_test::TempFolder scratch;
  fs::path deep(scratch.Path());
  for (const char c : {'a', 'b', 'c'}) deep /= std::string(200, c);
  fs::create_directories(deep);
  ASSERT_GT(deep.string().size(), 600u);
  const fs::path file = deep / "one.pdf";
  const fs::path raw = fs::path(scratch.Path()) / "raw.pdf";
  readertest::writeFile(
      raw, readertest::embeddedTrueTypePage(
               "TrueType", std::string(kText) + " q 20 0 0 20 100 100 cm /Im Do Q",
               "/XObject << /Im 8 0 R >>",
               {readertest::streamObject("/Type /XObject /Subtype /Image /Width 2 /Height 2 "
                                         "/ColorSpace /DeviceGray /BitsPerComponent 8",
                                         std::string("\x00\xff\xff\x00", 4))}));
  // qpdf writes the copy deep in the tree.
  ASSERT_EQ(kel_test::RunCommand("qpdf '" + raw.string() + "' '" + file.string() + "'").exitCode,
            0);
  const auto npages = [](const fs::path& f) {
    return kel_test::RunCommand("qpdf --show-npages '" + f.string() + "'").output;
  };
  ASSERT_EQ(npages(file), "1\n");

  CLectio reader(nullptr);
  reader.SetTempDirectory(deep.wstring());
  EXPECT_EQ(fs::path(reader.GetTempDirectory()), deep / "pdftemp");
  ASSERT_TRUE(reader.LoadFromFile(file.wstring()));
  EXPECT_EQ(reader.GetPagesCount(), 1);
  EXPECT_EQ(drawnThroughScribo(reader, fs::path(scratch.Path()) / "drawn.pdf"), "Hamburg");
  EXPECT_FALSE(fs::is_empty(deep / "pdftemp")) << "the fonts were written deep in the tree";

  ASSERT_TRUE(reader.ExtractAllImages(deep.wstring().c_str(), L"img"));
  EXPECT_TRUE(fs::exists(deep / "img-0000.pgm"));

  const fs::path dump = deep / "dump.xml";
  EXPECT_FALSE(reader.ToXml(dump.wstring()).empty());
  EXPECT_TRUE(fs::exists(dump));

  const fs::path edited = deep / "edited.pdf";
  const NSPictor::GrObjectPtr<CPdfRenderer> writer(new CPdfRenderer(nullptr));
  ASSERT_TRUE(reader.EditPdf(writer.get(), edited.wstring()));
  ASSERT_TRUE(reader.AddPage(1));
  EXPECT_TRUE(reader.EditClose());
  EXPECT_EQ(npages(edited), "2\n");
  const NSPictor::GrObjectPtr<CPdfRenderer> inPlace(new CPdfRenderer(nullptr));
  ASSERT_TRUE(reader.EditPdf(inPlace.get(), file.wstring()));
  ASSERT_TRUE(reader.AddPage(1));
  EXPECT_TRUE(reader.EditClose());
  EXPECT_EQ(npages(file), "2\n");
  EXPECT_EQ(reader.GetPagesCount(), 2);
  EXPECT_EQ(
      kel_test::RunCommand("mutool info '" + file.string() + "' | grep -c '^Pages: 2'").output,
      "1\n");
}

}  // namespace
