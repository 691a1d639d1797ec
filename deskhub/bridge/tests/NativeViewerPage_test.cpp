// The native viewer in a real renderer process (the product's subhost): a local page
// opens a PDF made by Ghostscript, the browser hears of the opened document, and the
// page receives a picture whose pixels are lectio-render's (compare judges) and page
// texts that read as mutool draw -F txt reads them.
#include "LoadedPagesFixture.h"

#include <kel_test/RunCommand.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace loaded_pages;
using kel_test::RunCommand;

// One page only: the table length and the single text that the test expects below depend on it.
const char kPostScript[] =
    "%!PS\n/Helvetica findfont 24 scalefont setfont\n"
    "72 700 moveto (Native viewer in a renderer) show 0 1 0 setrgbcolor 100 100 300 200 rectfill "
    "showpage\n";

// Each poll takes the finished tasks as one flat array: t[0] pictures of four entries, then t[1]
// texts of six, behind the two counts. With one picture the first text starts at 2 + 4 * 1 = 6.
// The picture is reported only once a text has been sent, so whoever waits for the picture message
// can count on the text.
const char kPageScript[] = R"(
var K = KelWorkbench, texts = 0;
window.NativeFileOpen_error = function(r) { K.js_message('failed', r); };
K.NativeViewerOpen(PDF, '', WORK);
var timer = setInterval(function() {
  var url = K.NativeViewerGetPageUrl(0, WIDTH, HEIGHT, 0, 0);
  var t = K.NativeViewerGetCompleteTasks(), i = 2 + 4 * t[0];
  for (var k = 0; k < t[1]; ++k, i += 6) { K.js_message('text', t[i + 1] + ':' + t[i]); ++texts; }
  if (url && texts > 0) { K.js_message('picture', url); clearInterval(timer); }
}, 50);
)";

class NativeViewerPage : public LoadedPages {};

// The search resumes behind the inserted text, so a replacement that contains the searched word is
// not replaced again. The searched word must not be empty, or the loop would never end.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

TEST_F(NativeViewerPage, APageOpensAPdfAndGetsLectioRendersPixelsAndMutoolsText) {
  // The temporary stream closes at the end of this statement, so the file is complete before gs
  // reads it.
  std::ofstream(root / "doc.ps") << kPostScript;
  const std::string pdf = (root / "doc.pdf").string();
  ASSERT_EQ(RunCommand("gs -q -sDEVICE=pdfwrite -sPAPERSIZE=letter -o '" + pdf + "' '" +
                       (root / "doc.ps").string() + "'")
                .exitCode,
            0);
  const std::string reference = (root / "reference.png").string();
  ASSERT_EQ(RunCommand(std::string(LECTIO_RENDER) + " '" + pdf + "' 1 40 '" + reference + "'").exitCode, 0);
  // The page asks for exactly the reference's size, so that the two pictures can be compared pixel
  // by pixel.
  const std::string size = RunCommand("identify -format '%w %h' '" + reference + "'").output;
  const std::string width = size.substr(0, size.find(' ')), height = size.substr(size.find(' ') + 1);
  fs::create_directories(root / "work" / "media");
  // Matching is case-sensitive: WORK leaves KelWorkbench alone.
  std::string script = Replace(kPageScript, "PDF", "'" + pdf + "'");
  script = Replace(Replace(Replace(script, "WORK", "'" + (root / "work").string() + "'"), "WIDTH", width),
                   "HEIGHT", height);
  Open(AddFile("index.html", "<script>" + script + "</script>"));
  ASSERT_TRUE(client->WaitFor("main js_message picture " + (root / "work" / "media").string() +
                              "/page0_" + width + "x" + height + ".png?kel_native_viewer=0"))
      << testing::PrintToString(client->Lines());
  bool opened = false;
  // 12 is the page table's byte length: a count and one width and height, three 32-bit integers.
  for (const std::string& line : client->Lines())
    opened |= line.rfind("main native_viewer_onopened 12;", 0) == 0;
  EXPECT_TRUE(opened) << testing::PrintToString(client->Lines());
  const std::string picture =
      (root / "work" / "media" / ("page0_" + width + "x" + height + ".png")).string();
  // The metric goes to stderr, hence the redirection; 0 means no pixel differs.
  EXPECT_EQ(RunCommand("compare -metric AE '" + picture + "' '" + reference + "' null: 2>&1").output, "0");
  // The script's page 0 is mutool's page 1.
  const std::string theirs =
      RunCommand("mutool draw -q -F txt -o - '" + pdf +
                 "' 1 2>/dev/null | tr -s ' \\n\\t\\f' ' ' | sed 's/^ //; s/ $//'")
          .output;
  EXPECT_EQ(Sent("text"), "0:" + theirs);
}

}  // namespace
