#include "tests/PageRequestHarness.h"

using namespace NSEditorApi;
using kel_test::PageArg;

namespace {

class ClientHandlerMessages : public kel_test::PageRequestHarness {};

TEST_F(ClientHandlerMessages, HarnessSmoke) {
  CCefView* view = OpenLocalView(kEditorView, "window.x = 3;");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(Eval(view, "", "String(window.x)"), "3");
  Send(view, "", "no_such_request", {PageArg::Text("a"), PageArg::Int(2)});
  ASSERT_FALSE(HookNames().empty());
  EXPECT_EQ(HookNames().back(), "no_such_request");
}

}  // namespace
