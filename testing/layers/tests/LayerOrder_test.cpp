/*
 * Tests the list parser and both order checks, on the real project and on small made-up inputs.
 * The project tests parse layers.txt from the source tree and expect no finding for its includes
 * or its configured build targets. The other tests run tables of cases: each include case is
 * written to its own temporary tree and checked, and each link case is passed as plain Target
 * values. A case expects either no finding or exactly one whose message contains a given text, so
 * a check that reports too much fails as surely as one that misses something.
 */
#include "LayerOrder.h"

#include <kel_test/TempFolder.h>

#include "BuildTargets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {
namespace fs = std::filesystem;
using kel_layers::CheckIncludeOrder;
using kel_layers::Finding;
using kel_layers::LayerList;
using kel_layers::ParseLayerList;
using kel_layers::Target;

// Binary mode keeps the bytes as they are on disk. A file that can't be opened yields an empty
// string, which the parser then refuses because it has no "[.]" section.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Puts one finding on each line, so that a failed expectation shows everything that was found and
// not just a count.
std::string Describe(const std::vector<Finding>& findings) {
  std::string text;
  for (const Finding& f : findings) text += f.file + ": " + f.message + "\n";
  return text;
}

// One row of an include table. Both the including and the included file must be listed, even with
// empty text, because only an include that resolves to a file of the tree is judged.
struct TreeCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> files;  // path, text
  const char* expected;  // a part of the one finding, or null for none
};

LayerList ProjectList() {
  LayerList list;
  std::string error;
  // EXPECT is used because gtest's ASSERT macros return without a value and so can't stand in a
  // function that returns a LayerList. A parse failure therefore marks the test failed, but the
  // caller still goes on with whatever list was filled.
  EXPECT_TRUE(ParseLayerList(ReadFile(fs::path(KEL_SOURCE_DIR) / "layers.txt"), &list, &error))
      << error;
  return list;
}

// Writes each (path, text) below root.
void WriteTree(const fs::path& root,
               const std::vector<std::pair<const char*, const char*>>& files) {
  for (const auto& [path, text] : files) {
    // An ofstream doesn't create missing folders, so the parents come first.
    fs::create_directories((root / path).parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // check reads it. Empty text still creates the file, which is enough for an include to resolve
    // to it.
    std::ofstream(root / path) << text;
  }
}

// Judges the real source tree, so a new include that points up the order, or a new folder that
// layers.txt doesn't place, makes this test fail with the file named in the output.
TEST(IncludeOrder, TheProjectKeepsItsLayers) {
  const fs::path root = KEL_SOURCE_DIR;
  std::vector<Finding> findings = CheckIncludeOrder(root, ProjectList());
  EXPECT_TRUE(findings.empty()) << Describe(findings);
}

// Configures the whole project afresh, so it needs the CMake, generator and compilers named by the
// build's macros, and jq on the path.
TEST(IncludeOrder, TheProjectsTargetsLinkDownOnly) {
  kel_test::TempFolder scratch("kel-layers-build");
  std::vector<Target> targets;
  std::string error;
  // Stops here on failure, since the lookups below would only repeat that the targets are missing.
  ASSERT_TRUE(kel_layers::ReadBuildTargets(KEL_SOURCE_DIR, scratch.Path(), &targets, &error))
      << error;
  // Returns an iterator into targets, with end() for an unknown name. The result stays valid
  // because targets isn't changed after this point.
  auto named = [&](const std::string& name) {
    return std::find_if(targets.begin(), targets.end(),
                        [&](const Target& t) { return t.name == name; });
  };
  // The reply really describes the tree: a part sits with its sources and knows its links.
  auto views = named("deskhub_views");
  // Targets whose home the list doesn't place are not judged, so wrong homes or lost dependencies
  // could leave the findings empty for the wrong reason. These three expectations on one known
  // target rule that out first.
  ASSERT_NE(views, targets.end());
  // rfind with position 0 can match only at the very start, so a result of 0 means that home
  // begins with the folder.
  EXPECT_EQ(views->home.rfind("deskhub/views/", 0), 0u) << views->home;
  EXPECT_NE(std::find(views->dependencies.begin(), views->dependencies.end(), "deskhub_host"),
            views->dependencies.end());
  std::vector<Finding> findings = kel_layers::CheckTargetLinks(targets, ProjectList());
  EXPECT_TRUE(findings.empty()) << Describe(findings);
}

// Each include and link the project's list must refuse, tried in a small tree laid out
// like the project's.
TEST(IncludeOrder, TheProjectsListRefusesEachHole) {
  // The real list is used here, so the expected texts quote its entries as written. Renaming,
  // joining or moving an entry in layers.txt means updating the matching cases.
  const LayerList list = ProjectList();
  // Each tree holds just the files of its one include. For the writer,
  // scribo/xml/ObjectFromXml.cpp falls under "scribo+include/scribo" and lectio/Lectio.h resolves
  // to include/lectio/Lectio.h under "lectio+include/lectio". That entry lies higher, so one
  // finding is expected.
  const TreeCase includes[] = {
      {"a bridge file including the manager's class",
       {{"deskhub/bridge/Handler.cpp", "#include <deskhub/ApplicationManager.h>\n"},
        {"include/deskhub/ApplicationManager.h", ""}},
       "\"bridge\" may not include \"views+/include/deskhub/ApplicationManager.h"},
      {"a document service including a view",
       {{"deskhub/docservices/Detector.cpp", "#include <deskhub/CefView.h>\n"},
        {"include/deskhub/CefView.h", ""}},
       "\"docservices+/include/deskhub/MenuEvents.h+/include/deskhub/KelRef.h+/include/deskhub/"
       "DeskhubExport.h\" may not "
       "include \"views+"},
      {"the writer including the reader",
       {{"scribo/xml/ObjectFromXml.cpp", "#include <lectio/Lectio.h>\n"},
        {"include/lectio/Lectio.h", ""}},
       "\"scribo+include/scribo\" may not include \"lectio+include/lectio\", which is above it"},
      {"the reader's public header including the editors core",
       {{"include/lectio/OutputDev.h", "#include \"deskhub/CefView.h\"\n"},
        {"include/deskhub/CefView.h", ""}},
       "\"lectio+include/lectio\" may not include \"deskhub+include/deskhub\", which is above it"},
      {"the writer's object layer including its document",
       {{"scribo/objects/Xref.cpp", "#include \"document/Document.h\"\n"},
        {"scribo/document/Document.h", ""}},
       "\"objects\" may not include \"document+fonts\", which is above it in layers.txt [scribo]"},
      {"the reader's object layer including the interpreter",
       {{"lectio/core/GlobalSettings.cpp", "#include \"content/StandardFontTables.h\"\n"},
        {"lectio/content/StandardFontTables.h", ""}},
       "\"core+/include/lectio/Export.h\" may not include \"content+/include/lectio/OutputDev.h\""},
      {"the player's public header including the widget bridge above it",
       {{"include/clipdeck/QKelVideoView.h", "#include <panebridge/QCefView.h>\n"},
        {"include/panebridge/QCefView.h", ""}},
       "\"clipdeck+include/clipdeck\" may not include \"panebridge+include/panebridge\", which "
       "is above it"},
      {"a public header no part of the library claims",
       {{"include/deskhub/Unplaced.h", ""}},
       "folder \"include/deskhub/Unplaced.h\" holds sources but is not in layers.txt [deskhub]"},
  };
  for (const TreeCase& c : includes) {
    // A new folder for each case keeps one case's files from resolving another's includes or
    // adding findings of their own.
    kel_test::TempFolder tree("kel-layers");
    WriteTree(tree.Path(), c.files);
    std::vector<Finding> findings = CheckIncludeOrder(tree.Path(), list);
    // Requiring exactly one finding also makes findings[0] below valid; on any other count the
    // test ends here.
    ASSERT_EQ(findings.size(), 1u) << c.name << "\n" << Describe(findings);
    EXPECT_NE(findings[0].message.find(c.expected), std::string::npos) << c.name << "\n"
                                                                       << Describe(findings);
  }

  // No files are written for these cases, because CheckTargetLinks gets no root and places a
  // target by its home path alone. In the first case deskhub/bridge/A.cpp falls under "bridge" and
  // deskhub/manager/B.cpp under the higher "manager" entry, so the link is refused. In the last
  // case Qt5::Core is not among the targets, so there is no home to judge it by and the link
  // passes.
  const struct {
    const char* name;
    std::vector<Target> targets;
    const char* expected;  // a part of the one finding, or null for none
  } links[] = {
      {"the bridge linking the manager",
       {{"deskhub_bridge", "deskhub/bridge/A.cpp", {"deskhub_manager"}},
        {"deskhub_manager", "deskhub/manager/B.cpp", {}}},
       "target deskhub_bridge links deskhub_manager (deskhub/manager/B.cpp): \"bridge\" may not "
       "link \"manager+/include/deskhub/ExternalMessageLoop.h\", which is above it"},
      {"the reader's object layer linking the interpreter",
       {{"lectio_core", "lectio/core/A.cpp", {"lectio_content"}},
        {"lectio_content", "lectio/content/B.cpp", {}}},
       "\"core+/include/lectio/Export.h\" may not link \"content+/include/lectio/OutputDev.h\", "
       "which is above it in layers.txt [lectio]"},
      {"the writer linking the reader",
       {{"scribo_internal", "scribo/xml/A.cpp", {"lectio"}}, {"lectio", "lectio/reader/B.cpp", {}}},
       "\"scribo+include/scribo\" may not link \"lectio+include/lectio\", which is above it"},
      {"a platform layer linking a library",
       {{"tessel", "platform/tessel/src/A.cpp", {"sealkit"}}, {"sealkit", "sealkit/B.cpp", {}}},
       "\"platform/tessel\" may not link \"sealkit+include/sealkit\", which is above it"},
      {"a part's test program linking the parts above",
       {{"deskhub_views_tests", "deskhub/views/tests/A_test.cpp", {"deskhub_manager"}},
        {"deskhub_manager", "deskhub/manager/B.cpp", {}}},
       nullptr},
      {"a program linking libraries and a package",
       {{"subhost", "subhost/main.cpp", {"deskhub", "Qt5::Core"}},
        {"deskhub", "deskhub/DeskhubLibrary.cpp", {"deskhub_manager"}},
        {"deskhub_manager", "deskhub/manager/B.cpp", {}}},
       nullptr},
  };
  for (const auto& c : links) {
    std::vector<Finding> findings = kel_layers::CheckTargetLinks(c.targets, list);
    // A null expectation ends the case here, since there is no finding to look into.
    if (!c.expected) {
      EXPECT_TRUE(findings.empty()) << c.name << "\n" << Describe(findings);
      continue;
    }
    ASSERT_EQ(findings.size(), 1u) << c.name << "\n" << Describe(findings);
    EXPECT_NE(findings[0].message.find(c.expected), std::string::npos) << c.name << "\n"
                                                                       << Describe(findings);
  }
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

// Uses kList, where lib is placed twice: as a whole in "[.]" and by its parts in "[lib]". For
// example, lib/bottom/C.cpp including top/A.h stays inside lib for "[.]" but goes from bottom up
// to top in "[lib]", which gives the one finding. The tests and fuzz cases show that the freedom
// of such folders holds only within their library: reaching top/A.h passes, while top/A_p.h and
// app/App.h are refused.
TEST(IncludeOrder, FindsEachIncludeAgainstTheOrderAndEachUnlistedFolder) {
  // Some passing cases matter as much as the refusals. With the two Stream.h files, resolving to
  // app/Stream.h would report lib including app, so an empty result proves that the one beside the
  // source was chosen. In the hidden-folder case, .hidden/x.cpp and build-x/y.cpp lie in folders
  // the list doesn't place, so walking into either would produce a finding.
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
      {"a subsystem's fuzz targets sit on top of the library",
       {{"lib/bottom/fuzz/C_fuzz.cpp", "#include \"top/A.h\"\n"}, {"lib/top/A.h", ""}},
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
  // One parsed list serves all the cases, so a failure here ends the test before any tree is
  // built.
  ASSERT_TRUE(ParseLayerList(kList, &list, &error)) << error;
  for (const TreeCase& c : cases) {
    // Each case starts from an empty tree; a file left from an earlier one, such as
    // newapp/main.cpp, would add a second finding.
    kel_test::TempFolder tree("kel-layers");
    WriteTree(tree.Path(), c.files);
    std::vector<Finding> findings = CheckIncludeOrder(tree.Path(), list);
    if (!c.expected) {
      EXPECT_TRUE(findings.empty()) << c.name << "\n" << Describe(findings);
      continue;
    }
    // Guards the access to findings[0] and also catches an include that is reported twice, for
    // instance once for each section.
    ASSERT_EQ(findings.size(), 1u) << c.name << "\n" << Describe(findings);
    EXPECT_NE(findings[0].message.find(c.expected), std::string::npos) << c.name << "\n"
                                                                       << Describe(findings);
  }
}

// A library and its public-header folder: one entry in the tree's order, and each
// header placed with a part of the library.
constexpr const char* kPublicHeaderList = R"([.]
app
lib+include/lib
[lib include/lib]
top+/include/lib/Top.h
bottom+/include/lib/Export.h
)";

// Uses kPublicHeaderList, where a leading '/' makes a path count from the top of the tree. So
// include/lib/Top.h belongs to "lib+include/lib" in "[.]" and to the top part in "[lib
// include/lib]". When lib/bottom/C.cpp includes it, the first section sees one entry and stays
// quiet, while the second sees bottom reaching up to top and reports it.
TEST(IncludeOrder, PlacesPublicHeadersWithTheirLibraryAndItsParts) {
  // The last case depends on the section naming include/lib as a header folder: New.h is covered
  // by "[.]", yet no part in "[lib]" claims it. The finding then names the header itself as the
  // folder that isn't placed.
  const TreeCase cases[] = {
      {"a library includes its public headers, a program too",
       {{"lib/top/A.cpp", "#include <lib/Top.h>\n"},
        {"include/lib/Top.h", "#include <lib/Export.h>\n"},
        {"include/lib/Export.h", ""},
        {"app/main.cpp", "#include <lib/Top.h>\n"}},
       nullptr},
      {"a public header including a program",
       {{"include/lib/Top.h", "#include \"app/App.h\"\n"}, {"app/App.h", ""}},
       "\"lib+include/lib\" may not include \"app\", which is above it in layers.txt [.]"},
      {"a part including the public header of a part above",
       {{"lib/bottom/C.cpp", "#include <lib/Top.h>\n"}, {"include/lib/Top.h", ""}},
       "\"bottom+/include/lib/Export.h\" may not include \"top+/include/lib/Top.h\", which is "
       "above it in layers.txt [lib]"},
      {"a public header including a part above its own",
       {{"include/lib/Export.h", "#include \"top/A.h\"\n"}, {"lib/top/A.h", ""}},
       "may not include \"top+/include/lib/Top.h\""},
      {"an unplaced public header is named",
       {{"include/lib/New.h", ""}},
       "folder \"include/lib/New.h\" holds sources but is not in layers.txt [lib]"},
  };
  LayerList list;
  std::string error;
  ASSERT_TRUE(ParseLayerList(kPublicHeaderList, &list, &error)) << error;
  for (const TreeCase& c : cases) {
    kel_test::TempFolder tree("kel-layers");
    WriteTree(tree.Path(), c.files);
    std::vector<Finding> findings = CheckIncludeOrder(tree.Path(), list);
    if (!c.expected) {
      EXPECT_TRUE(findings.empty()) << c.name << "\n" << Describe(findings);
      continue;
    }
    // The count must be one before findings[0] is read, and it shows that the section which allows
    // the include adds nothing.
    ASSERT_EQ(findings.size(), 1u) << c.name << "\n" << Describe(findings);
    EXPECT_NE(findings[0].message.find(c.expected), std::string::npos) << c.name << "\n"
                                                                       << Describe(findings);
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
      {"[. include/x]\n", "line 1: a section is"},
      {"[.]\n[lib ../x]\n", "line 2: a section is"},
      {"[.]\n/app\n", "line 2: an entry is a path inside the section's folder, or from the top"},
      {"[.]\n[lib]\n//x\n", "line 3: an entry is a path"},
      {"[.]\n[lib]\ntop+/include/a.h\nbottom+/include/a.h\n",
       "line 4: \"/include/a.h\" is listed twice"},
  };
  for (const auto& c : cases) {
    // The list and the error are new for each case, so a message left from an earlier case can't
    // satisfy the search below.
    LayerList list;
    std::string error;
    EXPECT_FALSE(ParseLayerList(c.text, &list, &error)) << c.text;
    // Only a part of the message is compared, and the input is printed beside the real error
    // because the cases have no names.
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << " -> " << error;
  }
}

}  // namespace
