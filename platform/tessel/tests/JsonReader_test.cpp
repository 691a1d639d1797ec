// The string members of a flat JSON object, as portals send them: escapes decoded, other
// kinds checked and left out, anything but one well-formed object refused.
#include <tessel/JsonReader.h>

#include <gtest/gtest.h>

namespace {

using Members = std::map<std::string, std::string>;

TEST(JsonReader, StringMembersOfOneObject) {
  const struct {
    const char* text;
    bool ok;
    Members members;
  } cases[] = {
      {R"({"a":"1","b":"x\"y\\z\n\u00e4"})", true, {{"a", "1"}, {"b", "x\"y\\z\n\xC3\xA4"}}},
      {R"( { "n" : 5, "o" : {"p" : "q"}, "l" : [1, "s"], "t" : true, "s" : "v" } )", true, {{"s", "v"}}},
      {R"({"a":"1","a":"2"})", true, {{"a", "2"}}},
      // A key's text inside another value is no member: values are parsed, never searched.
      {R"({"note":"\"user\":\"x\"","user":"y"})", true, {{"note", "\"user\":\"x\""}, {"user", "y"}}},
      {R"({"note":"\"user\":\"x\""})", true, {{"note", "\"user\":\"x\""}}},
      {"{}", true, {}},
      {R"({"a":"1",})", false, {}},
      {R"({"a":"1"} x)", false, {}},
      {R"({"a":"1")", false, {}},
      {R"(["a"])", false, {}},
      {R"({"a":"\ud800"})", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Members members = {{"stale", "x"}};
    EXPECT_EQ(ReadJsonStringMembers(c.text, &members), c.ok);
    EXPECT_EQ(members, c.members);
  }
}

TEST(JsonReader, NestingBeyondItsBoundIsRefused) {
  const auto nested = [](int depth) {
    return "{\"a\":" + std::string(size_t(depth), '[') + std::string(size_t(depth), ']') + ",\"s\":\"v\"}";
  };
  Members members;
  EXPECT_TRUE(ReadJsonStringMembers(nested(8), &members));
  EXPECT_EQ(members, (Members{{"s", "v"}}));
  EXPECT_FALSE(ReadJsonStringMembers(nested(100000), &members));
  EXPECT_TRUE(members.empty());
}

}  // namespace
