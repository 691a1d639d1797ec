// Printing and cookie requests in real script contexts: argument counts, the page
// index of a print run, the printing state and the login cookie's name.
#include "EditorPageFixture.h"

#include <kel_test/TempFolder.h>

namespace {

// One call in the calling frame, what it sends and the printing state after it.
struct PrintStep {
  // The steps alternate between frames because the address sent with a job must not depend on the
  // caller.
  CefRefPtr<CefFrame> frame;
  const char* call;
  // Messages in the order they are sent; empty when the call must send nothing.
  std::vector<std::string> expected;
  bool printing;
};

TEST_F(EditorPageTest, APrintRunNumbersItsPagesAndKeepsThePrintingState) {
  Open("https://portal.example/web-apps/index.html");
  const std::string focused = "'https://portal.example/web-apps/index.html'";
  // The steps share one page and build on each other, so their order matters. The second argument
  // of print_page is the running index: after pages 0 and 1, the two calls with a wrong argument
  // count use up no number, and the next good call sends 2. Pages sent after Print_End are still
  // numbered from 0 but do not switch the printing state on. Surplus arguments are treated
  // differently: Print_End(1, 2) sends the first, Print('a', 'b') sends none.
  const PrintStep steps[] = {
      // The job's address is the focused frame's, not the caller's.
      {side,
       "Print_Start('doc', 3, '{}', 1)",
       {"print_start('doc',3," + focused + ",'{}',1)"},
       true},
      {side, "Print_Page('QUJD', 1.5, 2)", {"print_page('QUJD',0,d1.5,d2)"}, true},
      {side, "Print_Page('REVG', 0.25, -1)", {"print_page('REVG',1,d0.25,d-1)"}, true},
      {side, "Print_Page('R0hJ', 1)", {}, true},
      {side, "Print_Page('R0hJ', 1, 2, 3)", {}, true},
      {side, "Print_Page('SktM', 3, 4)", {"print_page('SktM',2,d3,d4)"}, true},
      {side, "Print_End(7)", {"print_end(7)"}, false},
      // A start with another count sends nothing, yet the page is printing.
      {side, "Print_Start('doc', 3, '{}')", {}, true},
      {side, "Print_Page('TU5P', 1, 1)", {"print_page('TU5P',0,d1,d1)"}, true},
      {side, "Print_Page('TU5P', 1, 1)", {"print_page('TU5P',1,d1,d1)"}, true},
      {side, "Print_End()", {"print_end()"}, false},
      // A new run starts at page 0 again.
      {side, "Print_Page('UFFS', 1, 1)", {"print_page('UFFS',0,d1,d1)"}, false},
      {side, "Print_Page('UFFS', 1, 1)", {"print_page('UFFS',1,d1,d1)"}, false},
      {main, "Print_Start('d', 1, 'o', 0)", {"print_start('d',1," + focused + ",'o',0)"}, true},
      {main, "Print_Page('VFVW', 1, 1)", {"print_page('VFVW',0,d1,d1)"}, true},
      {main, "Print_End(1, 2)", {"print_end(1)"}, false},
      {main, "Print()", {"print()"}, false},
      {main, "Print('{\"copies\":2}')", {"print('{\"copies\":2}')"}, false},
      {main, "Print('a', 'b')", {"print()"}, false},
  };
  for (const PrintStep& s : steps) {
    SCOPED_TRACE(s.call);
    // The operator typeof applies to the result, so this makes the call once and checks that it
    // returns undefined, even with a wrong argument count.
    EXPECT_EQ(Eval(s.frame, std::string("typeof KelWorkbench.") + s.call), "undefined");
    // Taking the messages also clears them, so each step is compared with its own messages only.
    EXPECT_EQ(Take(), s.expected);
    EXPECT_EQ(Eval(s.frame, "KelWorkbench.IsFilePrinting()"), s.printing ? "true" : "false");
  }
}

TEST_F(EditorPageTest, NativePrintIsOfferedForLocalDocuments) {
  Open("file:///opt/kel/editors/index.html", false);
  // A page loaded from a file address is not enough; the answer changes only once a local document
  // is shown.
  EXPECT_EQ(Eval(main, "KelWorkbench.IsSupportNativePrint()"), "false");
  kel_test::TempFolder scratch{"kel-native-print"};
  ShowLocalDocument(main, scratch.Path().string());
  EXPECT_EQ(Eval(main, "KelWorkbench.IsSupportNativePrint()"), "true");
  EXPECT_TRUE(Take().empty());
}

TEST_F(EditorPageTest, CookieRequestsSendExactlyTheirArguments) {
  Open("https://portal.example/web-apps/index.html", false);
  // A wrong number of arguments sends nothing, one too many as well as one too few. The setAuth
  // and getAuth calls take no cookie name and fill in kel_auth_key themselves. For checkAuth, the
  // object's keys are sent after their count and the values are ignored, so '' and null still
  // count, giving 3; a string in place of the object gives a count of 0.
  const struct {
    const char* call;
    std::vector<std::string> expected;
  } cases[] = {
      {"setCookie('https://p/', 'p', '/', 'n', 'v')", {"set_cookie('https://p/','p','/','n','v')"}},
      {"setCookie('https://p/', 'p', '/', 'n')", {}},
      {"setCookie('https://p/', 'p', '/', 'n', 'v', 'w')", {}},
      {"setAuth('https://p/', 'p', '/', 'tok')",
       {"set_cookie('https://p/','p','/','kel_auth_key','tok')"}},
      {"setAuth('https://p/', 'p', '/', 'n', 'tok')", {}},
      {"getCookiePresent('https://p/', 'n')", {"is_cookie_present('https://p/','n')"}},
      {"getCookiePresent('https://p/')", {}},
      {"getAuth('https://p/')", {"is_cookie_present('https://p/','kel_auth_key')"}},
      {"getAuth()", {}},
      {"getAuth('https://p/', 'n')", {}},
      {"checkAuth({'https://a/': 1, 'https://b/': '', 'https://c/': null})",
       {"on_check_auth(3,'https://a/','https://b/','https://c/')"}},
      {"checkAuth({})", {"on_check_auth(0)"}},
      {"checkAuth('https://a/')", {"on_check_auth(0)"}},
      {"checkAuth({'https://a/': 1}, 2)", {}},
      {"checkAuth()", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    // Rejected calls return undefined as well, so a page gets no sign of a wrong argument count
    // from the result.
    EXPECT_EQ(Eval(main, std::string("typeof KelWorkbench.") + c.call), "undefined");
    EXPECT_EQ(Take(), c.expected);
  }
}

}  // namespace
