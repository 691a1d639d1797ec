#include "PageFixture.h"

#include "bridge/PageMethods.h"
#include "bridge/PageProtocol.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <set>

namespace {

using NSPageMethods::Kind;

TEST(PageMethods, TheTableBindsEachNameOnceAndEveryForwardNamesItsMessage) {
  std::set<std::string> names;
  std::vector<std::string> inOrder;
  for (const NSPageMethods::PageMethod& method : NSPageMethods::All()) {
    SCOPED_TRACE(method.name);
    EXPECT_TRUE(names.insert(method.name).second) << "bound twice";
    inOrder.push_back(method.name);
    EXPECT_EQ(NSPageMethods::Find(method.name), &method);
    const bool forward = method.kind == Kind::kForward;
    EXPECT_EQ(forward, method.message != nullptr && *method.message != '\0');
    if (forward) {
      EXPECT_NE(NSPageProtocol::Find(method.message, NSPageProtocol::Direction::kToBrowser),
                nullptr)
          << method.message << " is no request of the page protocol";
    }
  }
  EXPECT_EQ(kel_client_renderer::CKelEditorNativeV8Handler::MethodNames(), inOrder);
  EXPECT_EQ(NSPageMethods::Find("print_start"), nullptr);
}

// Methods whose renderer half is not built (none in this build) stay bound, send
// nothing and throw, so that a page sees the call did nothing; the list is printed for
// the README.
TEST_F(BridgePageTest, AMethodNotBuiltThrowsItsNotAvailableTextAndSendsNothing) {
  OpenPage("https://portal.example/app/index.html", false);
  const std::vector<std::string> notBuilt = NSPageMethods::NotBuilt();
  std::cout << "Page methods not built in the renderer yet (" << notBuilt.size() << "):\n";
  for (const std::string& name : notBuilt) std::cout << "  " << name << "\n";

  sent.clear();
  for (const std::string& name : notBuilt) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Eval(main, "typeof KelWorkbench." + name), "function");
    EXPECT_EQ(Eval(main, "try { KelWorkbench." + name + "('a', 1); 'no error' }" +
                             " catch (e) { (e instanceof Error) + ':' + e.message }"),
              "true:" + NSPageMethods::NotAvailableText(name));
  }
  EXPECT_TRUE(sent.empty());

  // The built kinds keep answering as before: a portal's crypto information is kept
  // without a message, a forward sends its message, a renderer row answers.
  EXPECT_EQ(Eval(main, "typeof KelWorkbench.execCommand('portal:cryptoinfo', '{}')"), "undefined");
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(Eval(main, "typeof KelWorkbench.SetDocumentName('x')"), "undefined");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->GetName().ToString(), "set_document_name");
  EXPECT_EQ(Eval(main, "KelWorkbench.CheckNeedWheel()"), "true");
}

// The README's "what this build does not do" names each of them until it is built, and
// has no such item once every method is built.
TEST(PageMethods, TheReadmeNamesEveryMethodNotBuiltAndNoOther) {
  std::ifstream in(std::string(KEL_SOURCE_DIR) + "/README.md");
  std::stringstream text;
  text << in.rdbuf();
  const std::string readme = text.str();
  const std::string lead = "page methods of `window.KelWorkbench` is not built yet";
  const size_t start = readme.find(lead);
  if (start == std::string::npos) {
    EXPECT_EQ(NSPageMethods::NotBuilt(), std::vector<std::string>{})
        << "the README names no page method as not built";
    return;
  }
  const std::string item = readme.substr(start, readme.find("\n- ", start) - start);
  for (const NSPageMethods::PageMethod& method : NSPageMethods::All()) {
    const bool named = item.find("`" + std::string(method.name) + "`") != std::string::npos;
    EXPECT_EQ(named, method.kind == Kind::kNotBuilt) << method.name;
  }
}

}  // namespace
