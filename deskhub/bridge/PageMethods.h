// The page methods of window.KelWorkbench: every name the renderer binds, in
// binding order, and what a call does. The renderer's bindings and the tests read
// this one table; a method whose renderer half is not built yet stays bound, and a
// call throws an Error "KelWorkbench.<name> is not available in this build" so that
// the page learns it did nothing.
//
// Threads: any; the table is constant.
#pragma once

#include <string>
#include <vector>

namespace NSPageMethods {

enum class Kind {
  kRenderer,  // answered in the renderer by the handler's own rows
  kForward,   // hands its arguments to the browser process as one message
  kPageHook,  // the host calls it and pages replace it; the bound one does nothing
  kNotBuilt,  // its renderer half is not built yet: a call throws
};

struct PageMethod {
  const char* name;
  Kind kind;
  // kForward: the process message, a request of the page protocol
  // (PageProtocol.h), whose argument kinds say what is read by position.
  const char* message = nullptr;
};

// Every method, in binding order.
const std::vector<PageMethod>& All();
// The method of the name (exact case); null for any other name.
const PageMethod* Find(const std::string& name);
// The names of the methods whose renderer half is not built yet, in binding order.
std::vector<std::string> NotBuilt();
// The text of the Error a call of a method that is not built throws.
std::string NotAvailableText(const std::string& name);

}  // namespace NSPageMethods
