/*
 * Checks the table of process messages between pages and the browser, without opening a page. Rows
 * are first checked one by one for uniqueness, a well-formed argument pattern and lookup by name
 * and direction; sample argument lists are then held against the patterns. The last test compares
 * the tables with the rows the renderer dispatches on, so a message or method added on one side
 * alone fails.
 */
#include "bridge/NativeV8Handler.h"
#include "bridge/PageMessages_p.h"
#include "bridge/PageMethods.h"
#include "bridge/PageProtocol.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace {

using NSPageProtocol::Direction;

// A set hides a name listed twice, which the test of the single rows reports instead.
std::set<std::string> NamesGoing(Direction direction) {
  std::set<std::string> names;
  for (const NSPageProtocol::ProcessMessage& message : NSPageProtocol::All())
    if (message.direction == direction) names.insert(message.name);
  return names;
}

TEST(PageProtocol, EveryRowIsWellFormedAndFoundUnderItsDirection) {
  // The key is name plus direction, so one name may be listed once each way.
  std::set<std::pair<std::string, Direction>> seen;
  for (const NSPageProtocol::ProcessMessage& message : NSPageProtocol::All()) {
    const std::string name = message.name;
    SCOPED_TRACE(name);
    EXPECT_TRUE(seen.insert({name, message.direction}).second) << "listed twice";
    EXPECT_TRUE(NSPageProtocol::IsWellFormed(message.arguments)) << message.arguments;
    // Comparing addresses demands the table's own row, so a row hidden behind an earlier one of
    // the same name and direction fails.
    EXPECT_EQ(NSPageProtocol::Find(name, message.direction), &message);
    // Pages send requests; only the browser process sends to pages.
    EXPECT_EQ(message.direction == Direction::kToPage,
              message.senders == NSPageProtocol::Senders::kBrowserProcess);
    // Lower case with underscores, but for three names pages have always used.
    bool plain = true;
    // The cast matters because std::islower is undefined for negative values, which a plain char
    // can hold. Digits fail this test as well.
    for (char c : name) plain = plain && (std::islower(static_cast<unsigned char>(c)) || c == '_');
    const std::set<std::string> exceptions = {"EditorType", "onDocumentModifiedChanged",
                                              "DropDovoviFiles"};
    EXPECT_TRUE(plain || exceptions.count(name)) << "not lower case with underscores";
  }
  // Lookup is exact in case, and a name known in one direction is not found in the other.
  EXPECT_EQ(NSPageProtocol::Find("editortype", Direction::kToBrowser), nullptr);
  EXPECT_EQ(NSPageProtocol::Find("on_is_cookie_present", Direction::kToBrowser), nullptr);
  EXPECT_NE(NSPageProtocol::Find("on_is_cookie_present", Direction::kToPage), nullptr);
}

TEST(PageProtocol, ArgumentKindsAreReadAsWritten) {
  // A letter stands for one argument, '?' makes the letter before it optional and '*' lets it
  // repeat. Nothing required may follow an optional argument, and nothing at all may follow a
  // repeated one, so "ss?s?" passes while "s?s" and "s*s" fail. A mark needs a letter before it.
  const struct {
    const char* kinds;
    bool wellFormed;
  } forms[] = {{"", true},      {"sibdfa", true}, {"s?", true},   {"ss?s?", true},
               {"is*", true},   {"a*", true},     {"s?s", false}, {"s*s", false},
               {"x", false},    {"?", false},     {"s**", false}, {"*", false}};
  for (const auto& f : forms) {
    SCOPED_TRACE(f.kinds);
    EXPECT_EQ(NSPageProtocol::IsWellFormed(f.kinds), f.wellFormed);
  }
  // An empty pattern means no arguments and is valid; a null one is not.
  EXPECT_FALSE(NSPageProtocol::IsWellFormed(nullptr));

  // (name going to the browser, arguments as kinds of values, conforms)
  const struct {
    const char* name;
    const char* values;  // 's' text, 'i' int, 'b' bool, 'd' double
    bool conforms;
  } calls[] = {
      {"EditorType", "i", true},
      {"EditorType", "", false},
      {"EditorType", "s", false},
      {"EditorType", "ii", false},
      {"onlocaldocument_open", "", true},
      {"onlocaldocument_open", "s", true},
      {"onlocaldocument_open", "ss", false},
      {"DropDovoviFiles", "", true},
      {"DropDovoviFiles", "sss", true},
      {"DropDovoviFiles", "sis", false},
      {"media_start", "siidddd", true},
      {"media_start", "siiiiii", true},  // doubles take whole numbers too
      {"media_start", "siiddd", true},
      {"media_start", "siidd", false},
      {"media_start", "siiddddddddd", true},  // with the six of a transform
      {"media_start", "siidddddddddd", false},
      {"on_set_is_readonly", "sbid", true},
      {"spell_check_task", "iss", true},
      {"no_such_request", "", false},
  };
  // The media_start rows show both bounds: three doubles after "sii" are enough and two are too
  // few, while further ones are taken up to a limit. In a repeated argument every value counts, so
  // "sis" fails for DropDovoviFiles.
  for (const auto& c : calls) {
    SCOPED_TRACE(std::string(c.name) + " " + c.values);
    CefRefPtr<CefListValue> list = CefListValue::Create();
    for (size_t i = 0; c.values[i]; ++i) {
      if (c.values[i] == 's') list->SetString(i, "x");
      if (c.values[i] == 'i') list->SetInt(i, 1);
      if (c.values[i] == 'b') list->SetBool(i, true);
      if (c.values[i] == 'd') list->SetDouble(i, 1.5);
    }
    // A name outside the table conforms to nothing, even with an empty list.
    EXPECT_EQ(NSPageProtocol::Conforms(c.name, Direction::kToBrowser, list), c.conforms);
  }
}

// The renderer's two dispatchers answer exactly what the protocol and the method
// table give them: every message to pages has one row, every method answered in the
// renderer has one row, and no row handles anything else.
TEST(PageProtocol, TheRenderersRowsAreThoseOfTheProtocolAndTheMethodTable) {
  // A multiset keeps duplicates, so a message handled in two topics is counted twice and reported
  // below; the set comparison after it would miss that.
  std::multiset<std::string> messageRows;
  for (const auto* topic : kel_client_renderer::PageMessageTopics())
    for (const kel_client_renderer::PageMessageRow& row : *topic) messageRows.insert(row.name);
  for (const std::string& name : messageRows) EXPECT_EQ(messageRows.count(name), 1u) << name;
  EXPECT_EQ(std::set<std::string>(messageRows.begin(), messageRows.end()),
            NamesGoing(Direction::kToPage));

  std::multiset<std::string> methodRows;
  for (const std::string& name : kel_client_renderer::CKelEditorNativeV8Handler::RendererRowNames())
    methodRows.insert(name);
  // Only methods of kind kRenderer are expected to have a row; forwards and the rest must have
  // none, or the sets differ.
  std::set<std::string> answeredInRenderer;
  for (const NSPageMethods::PageMethod& method : NSPageMethods::All())
    if (method.kind == NSPageMethods::Kind::kRenderer) answeredInRenderer.insert(method.name);
  for (const std::string& name : methodRows) EXPECT_EQ(methodRows.count(name), 1u) << name;
  EXPECT_EQ(std::set<std::string>(methodRows.begin(), methodRows.end()), answeredInRenderer);
}

}  // namespace
