#include "LayerOrder.h"

#include <kel_test/TempFolder.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {
namespace fs = std::filesystem;
using kel_layers::CheckIncludeOrder;
using kel_layers::Finding;
using kel_layers::LayerList;
using kel_layers::ParseLayerList;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Describe(const std::vector<Finding>& findings) {
  std::string text;
  for (const Finding& f : findings) text += f.file + ": " + f.message + "\n";
  return text;
}

TEST(IncludeOrder, TheProjectKeepsItsLayers) {
  const fs::path root = KEL_SOURCE_DIR;
  LayerList list;
  std::string error;
  ASSERT_TRUE(ParseLayerList(ReadFile(root / "layers.txt"), &list, &error)) << error;
  std::vector<Finding> findings = CheckIncludeOrder(root, list);
  EXPECT_TRUE(findings.empty()) << Describe(findings);
}

// A small tree: two programs, two peer libraries, a platform layer and a library
// with its own order of subsystems.
constexpr const char* kList = R"(# test order
[.]
app tool
lib other     # peers
platform/base
[lib]
top
bottom
)";

struct TreeCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> files;  // path, text
  const char* expected;  // a part of the one finding, or null for none
};

TEST(IncludeOrder, FindsEachIncludeAgainstTheOrderAndEachUnlistedFolder) {
  const TreeCase cases[] = {
      {"downward includes pass",
       {{"app/main.cpp", "#include \"lib/top/A.h\"\n#include <base/B.h>\n#include <vector>\n"},
        {"lib/top/A.h", "#include \"bottom/C.h\"\n"},
        {"lib/bottom/C.h", ""},
        {"platform/base/include/base/B.h", ""}},
       nullptr},
      {"a library including a program",
       {{"lib/top/A.cpp", "  #  include \"app/App.h\"\n"}, {"app/App.h", ""}},
       "\"lib\" may not include \"app\", which is above it in layers.txt [.]"},
      {"peers stay apart",
       {{"lib/top/A.cpp", "#include <other/O.h>\n"}, {"other/O.h", ""}},
       "\"lib\" may not include \"other\", which is beside it"},
      {"programs on one line stay apart",
       {{"tool/T.cpp", "#include \"app/App.h\"\n"}, {"app/App.h", ""}},
       "\"tool\" may not include \"app\""},
      {"a subsystem including one above it",
       {{"lib/bottom/C.cpp", "#include \"top/A.h\"\n"}, {"lib/top/A.h", ""}},
       "\"bottom\" may not include \"top\", which is above it in layers.txt [lib]"},
      {"a subsystem's tests sit on top of the library",
       {{"lib/bottom/tests/C_test.cpp", "#include \"top/A.h\"\n"}, {"lib/top/A.h", ""}},
       nullptr},
      {"a subsystem's tests keep out of the private part of one above",
       {{"lib/bottom/tests/C_test.cpp", "#include \"top/A_p.h\"\n"}, {"lib/top/A_p.h", ""}},
       "\"bottom\" may not include \"top\", which is above it in layers.txt [lib], not even in "
       "its tests"},
      {"a subsystem's tests reach its own private part and those below",
       {{"lib/top/tests/A_test.cpp", "#include \"top/A_p.h\"\n#include \"bottom/C_p.h\"\n"},
        {"lib/top/A_p.h", ""},
        {"lib/bottom/C_p.h", ""}},
       nullptr},
      {"a tests folder keeps the project's order",
       {{"lib/bottom/tests/C_test.cpp", "#include \"app/App.h\"\n"}, {"app/App.h", ""}},
       "\"lib\" may not include \"app\""},
      {"the nearest of two equal names is the one meant",
       {{"lib/top/Stream.cpp", "#include \"Stream.h\"\n"},
        {"lib/top/Stream.h", ""},
        {"app/Stream.h", ""}},
       nullptr},
      {"an unlisted top folder is named",
       {{"newapp/main.cpp", ""}},
       "folder \"newapp\" holds sources but is not in layers.txt [.]"},
      {"an unlisted platform layer is named with its parent",
       {{"platform/newlayer/src/x.cpp", ""}},
       "folder \"platform/newlayer\" holds sources"},
      {"an unlisted subsystem is named",
       {{"lib/middle/M.cpp", ""}},
       "folder \"lib/middle\" holds sources but is not in layers.txt [lib]"},
      {"hidden and build folders are not the project's",
       {{".hidden/x.cpp", "#include \"app/App.h\"\n"}, {"build-x/y.cpp", ""}, {"app/App.h", ""}},
       nullptr},
  };
  LayerList list;
  std::string error;
  ASSERT_TRUE(ParseLayerList(kList, &list, &error)) << error;
  for (const TreeCase& c : cases) {
    kel_test::TempFolder tree("kel-layers");
    for (const auto& [path, text] : c.files) {
      fs::create_directories((tree.Path() / path).parent_path());
      std::ofstream(tree.Path() / path) << text;
    }
    std::vector<Finding> findings = CheckIncludeOrder(tree.Path(), list);
    if (!c.expected) {
      EXPECT_TRUE(findings.empty()) << c.name << "\n" << Describe(findings);
      continue;
    }
    ASSERT_EQ(findings.size(), 1u) << c.name << "\n" << Describe(findings);
    EXPECT_NE(findings[0].message.find(c.expected), std::string::npos)
        << c.name << "\n" << Describe(findings);
  }
}

TEST(IncludeOrder, AMalformedListIsRefusedWithItsLine) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"[.]\napp\nlib app\n", "line 3: \"app\" is listed twice"},
      {"app\n[.]\n", "line 1: a layer before the first section"},
      {"[lib]\ntop\n", "no \"[.]\" section"},
      {"[.]\n../outside\n", "line 2: an entry is a path inside the section's folder"},
      {"[.]\n[/abs]\n", "line 2: a section is"},
  };
  for (const auto& c : cases) {
    LayerList list;
    std::string error;
    EXPECT_FALSE(ParseLayerList(c.text, &list, &error)) << c.text;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << " -> " << error;
  }
}

}  // namespace
