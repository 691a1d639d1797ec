// The editor page's own services in real script contexts: the editors version and
// editor type while the page loads, the fonts list of _CreateEditorApi, font data and
// embedded font scripts, the font sprite address, and the document state requests.
#include "EditorPageFixture.h"

#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <filesystem>
#include <fstream>

namespace {

using kel_test::RunCommand;
using kel_test::TempFolder;

// Makes the parent folders first, as a stream would not, and closes the file at the end of the
// statement, so its bytes can be read at once.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Quotes for the shell and not for a script. A single quote closes the string, adds an escaped
// quote and opens it again: a'b becomes 'a'\''b'.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The main frame's editors web application answering version(), or none.
std::string EditorsScript(const char* version) {
  // The version is pasted in as a script expression, so a case can return a string, a number or
  // throw. With none, the object itself is deleted, which also clears what an earlier case left in
  // the main frame.
  if (!version) return "delete window.ZizuRAZ;";
  return "window.ZizuRAZ = {DocEditor: {version: function () { return " + std::string(version) +
         "; }}};";
}

TEST_F(EditorPageTest, LoadJSReportsTheVersionOnceAndTheEditorTypeByItsRules) {
  Open("https://portal.example/web-apps/index.html", false);
  // One version report is expected per frame however often LoadJS is called; a missing, throwing,
  // empty or non-string version is reported as 'undefined'. A script named app.js sends the editor
  // type each time, even with a path and a query. A reporter page also sends type 1 without it, so
  // a single 'x' gives two messages. The page address decides the type: 0, 1 and 2 for the three
  // editors, 255 for others.
  const struct {
    const char* version;  // script giving the main frame's version, or null for none
    const char* url;
    std::vector<std::string> calls;  // arguments of LoadJS, one call each
    std::vector<std::string> expected;
  } cases[] = {
      {"'6.4.1'",
       "https://p/web-apps/apps/documenteditor/main/index.html",
       {"'sdk.js'", "'app.js'", "'/x/app.js?v=1'"},
       {"set_editors_version('6.4.1')", "EditorType(0)", "EditorType(0)"}},
      {nullptr,
       "https://p/web-apps/apps/presentationeditor/main/index.reporter.html",
       {"'sdk.js'", "'sdk.js'", "'app.js'"},
       {"set_editors_version('undefined')", "EditorType(1)", "EditorType(1)"}},
      {nullptr,
       "https://p/web-apps/apps/other/index.html",
       {"'app.js'", "'app.js'"},
       {"set_editors_version('undefined')", "EditorType(255)", "EditorType(255)"}},
      {"'7.2.0'",
       "https://p/spreadsheeteditor/main/index.html",
       {"", "5", "'app.js'"},
       {"set_editors_version('7.2.0')", "EditorType(2)"}},
      {"(function () { throw new Error('broken'); })()",
       "https://p/documenteditor/index.html",
       {"'sdk.js'"},
       {"set_editors_version('undefined')"}},
      {"42", "https://p/documenteditor/index.html", {"'x'"}, {"set_editors_version('undefined')"}},
      {"''",
       "https://p/index.reporter.html",
       {"'x'"},
       {"set_editors_version('undefined')", "EditorType(1)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Eval(main, EditorsScript(c.version));
    // A new frame has a handler of its own that has reported nothing yet; reusing one would hide
    // the version report of the later cases.
    CefRefPtr<CefFrame> frame = NewFrame(c.url);
    for (const std::string& argument : c.calls)
      EXPECT_EQ(Eval(frame, "KelWorkbench.LoadJS(" + argument + ")"), "0");
    // Taken once after all calls, so the order of the messages is checked along with their number.
    EXPECT_EQ(Take(), c.expected);
  }
}

// Gives the bridge a fonts cache with three lists. Each list sets window.fontsList to its own file
// name, so a test can read from the frame which one was evaluated.
class FontsListTest : public EditorPageTest {
 protected:
  void SetUp() override {
    EditorPageTest::SetUp();
    for (const char* suffix : {"", ".1", ".2"})
      WriteFile(fonts.Path() / (std::string("AllFonts.js") + suffix),
                std::string("window.fontsList = 'AllFonts.js") + suffix + "';");
    // The path stays in the process properties until EditorPageTest::TearDown empties it again.
    GetRendererProperties().StoreStartupProperties({"fonts_cache_path=" + fonts.Path().string()});
  }
  TempFolder fonts{"kel-fonts-cache"};
};

// The fonts list suits the editors' generation; a newer editor gets the plain list
// only while its version is still unknown, and a local page brings its own.
TEST_F(FontsListTest, CreateEditorApiEvaluatesTheListOfTheEditorsGeneration) {
  Open("https://portal.example/web-apps/index.html", false);
  // With a known version the number before the first separator decides: '6.4.1' and '6,1' lead to
  // .2, '5.2' and '-1.0' to .1, and 7 to no list. A version with no separator, a leading letter or
  // a number too large also gets none. '8.0' without LoadJS gets the plain list, because the
  // choice is made before the version is asked for; the version and type messages follow the
  // announcement.
  const struct {
    const char* version;
    bool loadFirst;  // LoadJS ran before, so the version is known
    const char* url;
    const char* list;  // what the frame's window.fontsList holds afterwards
    std::vector<std::string> expected;
  } cases[] = {
      {"'6.4.1'",
       true,
       "https://p/documenteditor/a.html",
       "AllFonts.js.2",
       {"create_editor_api()"}},
      {"'5.2'", true, "https://p/documenteditor/a.html", "AllFonts.js.1", {"create_editor_api()"}},
      {"'7.2.0'", true, "https://p/documenteditor/a.html", "undefined", {"create_editor_api()"}},
      {"'-1.0'", true, "https://p/documenteditor/a.html", "AllFonts.js.1", {"create_editor_api()"}},
      {"'6,1'", true, "https://p/documenteditor/a.html", "AllFonts.js.2", {"create_editor_api()"}},
      {"'v6.1'", true, "https://p/documenteditor/a.html", "undefined", {"create_editor_api()"}},
      {"'99999999999.1'",
       true,
       "https://p/documenteditor/a.html",
       "undefined",
       {"create_editor_api()"}},
      {"'6'", true, "https://p/documenteditor/a.html", "undefined", {"create_editor_api()"}},
      {nullptr,
       false,
       "https://p/spreadsheeteditor/a.html",
       "AllFonts.js",
       {"create_editor_api()", "set_editors_version('undefined')", "EditorType(2)"}},
      {nullptr,
       false,
       "https://p/index.reporter.html",
       "AllFonts.js",
       {"create_editor_api()", "set_editors_version('undefined')", "EditorType(1)"}},
      {"'8.0'",
       false,
       "https://p/documenteditor/a.html",
       "AllFonts.js",
       {"create_editor_api()", "set_editors_version('8.0')", "EditorType(0)"}},
      {"'6.4.1'",
       false,
       "file:///opt/kel/editors/documenteditor/a.html",
       "undefined",
       {"create_editor_api()"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version ? c.version : "no version") + " " + c.url);
    Eval(main, EditorsScript(c.version));
    CefRefPtr<CefFrame> frame = NewFrame(c.url);
    // Makes the version known to this frame's handler. Its own messages are dropped, so that
    // expected covers _CreateEditorApi alone.
    if (c.loadFirst) {
      Eval(frame, "KelWorkbench.LoadJS('sdk.js')");
      Take();
    }
    EXPECT_EQ(Eval(frame, "typeof KelWorkbench._CreateEditorApi()"), "undefined");
    // A frame where no list ran has no such variable, which String() turns into "undefined".
    EXPECT_EQ(Eval(frame, "String(window.fontsList)"), c.list);
    EXPECT_EQ(Take(), c.expected);
  }
}

TEST_F(FontsListTest, AMissingListIsNotEvaluatedAndTheApiIsStillAnnounced) {
  // Version 6.0 would use this list, which is now missing, and 5.0 the other one, which is left
  // empty. Neither may fall back to a list of another generation.
  std::filesystem::remove(fonts.Path() / "AllFonts.js.2");
  WriteFile(fonts.Path() / "AllFonts.js.1", "");
  Open("https://portal.example/web-apps/index.html", false);
  for (const char* version : {"'6.0'", "'5.0'"}) {
    SCOPED_TRACE(version);
    Eval(main, EditorsScript(version));
    CefRefPtr<CefFrame> frame = NewFrame("https://p/documenteditor/a.html");
    Eval(frame, "KelWorkbench.LoadJS('sdk.js')");
    Take();
    Eval(frame, "KelWorkbench._CreateEditorApi()");
    EXPECT_EQ(Eval(frame, "String(window.fontsList)"), "undefined");
    // The announcement does not depend on the list, so the editor still starts when there are no
    // fonts to name.
    EXPECT_EQ(Take(), std::vector<std::string>{"create_editor_api()"});
  }
}

// Sets up three font files with equal contents, of which the access list names one. The tests then
// vary the name and the asking frame, so a difference in the answer comes from admission and not
// from the bytes.
class FontDataTest : public EditorPageTest {
 protected:
  void SetUp() override {
    EditorPageTest::SetUp();
    const std::filesystem::path root = scratch.Path();
    std::string bytes;
    // As 37 is odd, any 256 bytes in a row take all 256 values, starting 11, 48, 85. The length of
    // 1000 is no multiple of three, so the Base64 text ends in padding as well.
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>((i * 37 + 11) & 0xff);
    listed = (root / "fonts" / "Sans.ttf").string();
    // If this name were pasted into a script unescaped, its quote and bracket would end the
    // expression and set window.pwned. It also holds a backslash and a line feed.
    hostile = (root / "fonts" / "x\"]; window.pwned = 1; (\"\\ \n.ttf").string();
    // Has the same file name as the listed font but another folder, so the base name alone must
    // not admit it.
    unlisted = (root / "elsewhere" / "Sans.ttf").string();
    for (const std::string& path : {listed, hostile, unlisted}) WriteFile(path, bytes);
    // Names one font, but the hostile file beside it is admitted too, so the list opens the folder
    // of a listed font and not just that file.
    WriteFile(root / "cache" / "fonts.log", listed + "\n");
    GetRendererProperties().StoreStartupProperties(
        {"fonts_cache_path=" + (root / "cache").string(),
         "system_plugins_path=/opt/kel/editors/zirid-plugins"});
  }

  // What an outside Base64 encoder makes of the file, as the page should get it.
  static std::string ExpectedData(const std::string& path) {
    // The size and the data come from command line tools, so the expected text does not rest on
    // the bridge's own encoder.
    kel_test::CommandResult size = RunCommand("stat -c %s " + Quoted(path));
    kel_test::CommandResult data = RunCommand("base64 -w0 " + Quoted(path));
    EXPECT_EQ(size.exitCode, 0);
    EXPECT_EQ(data.exitCode, 0);
    // The first line of stat's output without its line feed, a semicolon, then the data, which -w0
    // keeps on one line: "1000;" and the Base64 text.
    return size.output.substr(0, size.output.find('\n')) + ";" + data.output;
  }

  TempFolder scratch{"kel-font-data"};
  std::string listed, hostile, unlisted;
};

// The page finds the data under the font's own name, whatever the name holds, and
// a font the access list does not name gives it no data.
TEST_F(FontDataTest, FontDataArrivesUnderTheNameAndOnlyForAdmittedFonts) {
  Open("https://portal.example/web-apps/index.html", false);
  CefRefPtr<CefFrame> local = NewFrame("file:///opt/kel/editors/index.html");
  // Local pages outside the editors' folder are no editor pages: the list decides.
  CefRefPtr<CefFrame> foreign = NewFrame("file:///tmp/downloaded/page.html", "foreign");
  // %2e%2e stands for "..", so the address leaves the editors' folder although its text begins
  // with it. The query repeats the folder, so searching the address for that text would be misled
  // too.
  CefRefPtr<CefFrame> climbing =
      NewFrame("file:///opt/kel/editors/%2e%2e/page.html?x=/opt/kel/editors/", "climbing");
  const struct {
    const char* what;
    CefRefPtr<CefFrame> frame;
    std::string name;
    bool admitted;
  } cases[] = {
      {"listed font", main, listed, true},
      {"listed font with a hostile name", main, hostile, true},
      {"font outside the list", main, unlisted, false},
      {"missing font in the listed folder", main, listed + ".missing", false},
      {"local page", local, unlisted, true},
      {"local page outside the editors", foreign, unlisted, false},
      {"local page climbing out of the editors", climbing, unlisted, false},
      {"local page outside the editors, listed font", foreign, listed, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The name is handed over as a value and never becomes part of the script's text, so the test
    // itself adds no escaping that could hide an error.
    SetGlobal(c.frame, "FONT", c.name);
    EXPECT_EQ(Eval(c.frame, "typeof KelWorkbench.LoadFontBase64(FONT)"), "undefined");
    // A refused font and a missing one give the same answer: size 0 and no data.
    EXPECT_EQ(Eval(c.frame, "window[FONT]"), c.admitted ? ExpectedData(c.name) : "0;");
    EXPECT_EQ(Eval(c.frame, "typeof window.pwned"), "undefined");
  }
  // No font file goes by these names, so each must end as "0;" under exactly the name given,
  // without running any part of it.
  for (const std::string& name : HostileTexts()) {
    SetGlobal(main, "FONT", name);
    Eval(main, "KelWorkbench.LoadFontBase64(FONT)");
    EXPECT_EQ(Eval(main, "window[FONT]"), "0;") << name;
    EXPECT_EQ(Eval(main, "typeof window.pwned"), "undefined") << name;
  }
  EXPECT_TRUE(Take().empty());
}

// An embedded font's script is read from the document's "fonts" folder by its base
// name only: a name that climbs out runs nothing, nor does one without a document.
TEST_F(FontDataTest, EmbeddedFontScriptsComeOnlyFromTheDocumentsFontsFolder) {
  const std::filesystem::path document = scratch.Path() / "doc";
  // Counts its runs, so the checks can tell one run from two.
  WriteFile(document / "fonts" / "embedded1.js", "window.embedded = (window.embedded || 0) + 1;");
  // This folder makes "embedded/../../evil" a path that really resolves, to evil.js in the
  // document folder. Without it the name would fail for want of a file and prove nothing.
  std::filesystem::create_directories(document / "fonts" / "embedded");
  WriteFile(document / "evil.js", "window.pwned = 1;");
  // This is the file that the name "embedded.." and the ending ".js" add up to. It exists, so it
  // stays unrun because of its name.
  WriteFile(document / "fonts" / "embedded...js", "window.pwned = 1;");
  Open("file:///opt/kel/editors/index.html", false);

  // The frame shows no document yet, so there is no fonts folder to read from, although the script
  // is on the disk.
  Eval(main, "KelWorkbench.LoadFontBase64('embedded1')");
  EXPECT_EQ(Eval(main, "typeof window.embedded"), "undefined");

  ShowLocalDocument(main, document.string());
  Eval(main, "KelWorkbench.LoadFontBase64('embedded1')");
  EXPECT_EQ(Eval(main, "window.embedded === 1"), "true");
  for (const char* name :
       {"embedded/../../evil", "embedded\\..\\..\\evil", "embedded..", "embedded1/", "embedded2"}) {
    SCOPED_TRACE(name);
    SetGlobal(main, "FONT", name);
    EXPECT_EQ(Eval(main, "typeof KelWorkbench.LoadFontBase64(FONT)"), "undefined");
    // Checks two things in one text: "undefined" shows that pwned was not set, and the 1 that the
    // good script did not run again.
    EXPECT_EQ(Eval(main, "typeof window.pwned + window.embedded"), "undefined1");
    // A refused embedded name is not treated as an ordinary font either, so no "0;" is left under
    // it.
    EXPECT_EQ(Eval(main, "typeof window[FONT]"), "undefined");
  }
  EXPECT_TRUE(Take().empty());
}

TEST_F(EditorPageTest, FontSpriteAddressFollowsScaleAndLanguage) {
  Open("https://portal.example/web-apps/index.html", false);
  // The suffix is the language part, then the scale. The lang parameter gives _ea for zh, ja and
  // ko, also with a region as in zh-CN or ko_KR, but not for zhx or a lang= in the path. True
  // means @2x, while a number adds no scale. A string is used as given, and '_ea@2x' does not get
  // a second _ea.
  const struct {
    const char* url;
    const char* argument;
    const char* suffix;
  } cases[] = {
      {"https://p/index.html?lang=zh-CN", "true", "_ea@2x"},
      {"https://p/index.html?x=1&lang=ja&y=2", "", "_ea"},
      {"https://p/index.html?lang=ko_KR", "false", "_ea"},
      {"https://p/index.html?lang=en", "true", "@2x"},
      {"https://p/index.html?lang=zhx", "true", "@2x"},
      {"https://p/lang=zh/index.html", "", ""},
      {"https://p/index.html?lang=zh", "'_ea@2x'", "_ea@2x"},
      {"https://p/index.html?lang=zh", "'@1.5x'", "_ea@1.5x"},
      {"https://p/index.html?lang=en", "'_ea'", "_ea"},
      {"https://p/index.html?lang=zh", "1", "_ea"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " " + c.argument);
    // The language is read from the frame's own address, so each case needs a frame of its own.
    CefRefPtr<CefFrame> frame = NewFrame(c.url);
    EXPECT_EQ(Eval(frame, std::string("KelWorkbench.getFontsSprite(") + c.argument + ")"),
              std::string("veveveduve://fonts/fonts_thumbnail") + c.suffix + ".png");
  }
  EXPECT_EQ(Eval(main, "typeof KelWorkbench.ConsoleLog('x', 1)"), "undefined");
  EXPECT_TRUE(Take().empty());
}

// A plugin in a frame below the editor's reports no document state of its own.
TEST_F(EditorPageTest, DocumentStateRequestsKeepTheirArgumentCountsAndFrames) {
  Open("https://portal.example/web-apps/index.html");
  // Parent 2 is the editor frame, so this frame lies two levels below the main one.
  CefRefPtr<CefFrame> plugin = NewFrame("https://portal.example/plugin.html", "plugin", 2);
  // The argument counts are strict: js_message needs exactly two and onDocumentModifiedChanged
  // exactly one, and any other number sends nothing. The plugin's calls are dropped even when well
  // formed.
  const struct {
    CefRefPtr<CefFrame> frame;
    const char* call;
    std::vector<std::string> expected;
  } cases[] = {
      {main, "SetDocumentName('a.docx')", {"set_document_name('a.docx')"}},
      {editor, "SetDocumentName('b.docx')", {"set_document_name('b.docx')"}},
      {plugin, "SetDocumentName('c.docx')", {}},
      {main, "SetDocumentName()", {}},
      {main, "onDocumentModifiedChanged(true)", {"onDocumentModifiedChanged(true)"}},
      {side, "onDocumentModifiedChanged(0)", {"onDocumentModifiedChanged(false)"}},
      // Read as the script converts them to a boolean.
      {side, "onDocumentModifiedChanged(1)", {"onDocumentModifiedChanged(true)"}},
      {side, "onDocumentModifiedChanged(-0.5)", {"onDocumentModifiedChanged(true)"}},
      {side, "onDocumentModifiedChanged(NaN)", {"onDocumentModifiedChanged(false)"}},
      {side, "onDocumentModifiedChanged('yes')", {"onDocumentModifiedChanged(true)"}},
      {side, "onDocumentModifiedChanged('')", {"onDocumentModifiedChanged(false)"}},
      {side, "onDocumentModifiedChanged({})", {"onDocumentModifiedChanged(true)"}},
      {side, "onDocumentModifiedChanged(null)", {"onDocumentModifiedChanged(false)"}},
      {main, "onDocumentModifiedChanged(true, 1)", {}},
      {main, "onDocumentModifiedChanged()", {}},
      {plugin, "onDocumentModifiedChanged(true)", {}},
      {main, "js_message('a', 'b')", {"js_message('a','b')"}},
      {main, "js_message('a')", {}},
      {main, "js_message('a', 'b', 'c')", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(Eval(c.frame, std::string("typeof KelWorkbench.") + c.call), "undefined");
    EXPECT_EQ(Take(), c.expected);
  }
}

// In a crypto mode the editor drops mail merge and version history once it names
// its document.
TEST_F(EditorPageTest, DocumentNameInACryptoModeDisablesMailMergeAndHistory) {
  Open("https://portal.example/web-apps/index.html");
  // Stands in for the editor's controllers. Each function adds its letter, so "mh" shows that both
  // ran once and in this order.
  const char kEditorControllers[] =
      "window.DE = {controllers: {Main: {"
      "  DisableMailMerge: function () { window.disabled = (window.disabled || '') + 'm'; },"
      "  DisableVersionHistory: function () { window.disabled = (window.disabled || '') + 'h'; }"
      "}}};";
  // A crypto mode or an engine is enough by itself. The last row puts the frame below the editor:
  // in spite of the mode, its call neither reaches the controllers nor sends the document's name.
  const struct {
    const char* cryptomode;
    const char* engine;
    int64_t parent;
    const char* disabled;
    size_t messages;
  } cases[] = {
      {"0", "", 1, "undefined", 1},
      {"2", "", 1, "mh", 1},
      {"0", "asc.{C36B7D74-DF1C-4dd1-B9F5-5D1C7B8B3D4B}", 1, "mh", 1},
      {"2", "", 2, "undefined", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cryptomode) + " " + c.engine);
    GetRendererProperties().StoreStartupProperties({std::string("cryptomode=") + c.cryptomode});
    GetRendererProperties().SetRendererProperty("cryptoEngineId", c.engine);
    CefRefPtr<CefFrame> frame = NewFrame("https://portal.example/doc.html", "case", c.parent);
    Eval(frame, kEditorControllers);
    Eval(frame, "KelWorkbench.SetDocumentName('secret.docx')");
    EXPECT_EQ(Eval(frame, "String(window.disabled)"), c.disabled);
    EXPECT_EQ(Take().size(), c.messages);
  }
  // Without the editor's controllers the script fails quietly.
  CefRefPtr<CefFrame> bare = NewFrame("https://portal.example/doc.html");
  // The last row left crypto mode 2 in place, so the script does run in this bare frame. An
  // uncaught error would add a console line, hence the count before and after.
  const size_t lines = CefConsoleLinesForTests(page).size();
  Eval(bare, "KelWorkbench.SetDocumentName('x')");
  EXPECT_EQ(CefConsoleLinesForTests(page).size(), lines);
}

TEST_F(EditorPageTest, EditorIdTakesOnlyIntegers) {
  Open("https://portal.example/web-apps/index.html", false);
  // The rows run in order and each expects the id left by the ones before: '7', 2.5, no argument
  // and null all keep 5, and true keeps -3. Negative numbers and zero are accepted.
  const struct {
    const char* argument;
    const char* id;
  } steps[] = {{"5", "5"},    {"'7'", "5"}, {"2.5", "5"},   {"", "5"},
               {"null", "5"}, {"-3", "-3"}, {"true", "-3"}, {"0", "0"}};
  // A handler that was never given an id answers -1.
  EXPECT_EQ(Eval(main, "KelWorkbench.GetEditorId()"), "-1");
  for (const auto& s : steps) {
    SCOPED_TRACE(s.argument);
    Eval(main, std::string("KelWorkbench.SetEditorId(") + s.argument + ")");
    EXPECT_EQ(Eval(main, "KelWorkbench.GetEditorId()"), s.id);
  }
}

}  // namespace
