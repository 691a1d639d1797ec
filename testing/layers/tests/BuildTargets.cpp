/*
 * Configures the source tree with a CMake file API query in place, has jq turn the target replies
 * into tab-separated lines, and parses each line into a Target. The query must exist before CMake
 * runs, since CMake writes the reply during that run and jq reads it afterwards. If either command
 * fails, the read stops and its output goes into the error.
 */
#include "BuildTargets.h"

#include <kel_test/RunCommand.h>

#include <fstream>
#include <sstream>

namespace kel_layers {
namespace fs = std::filesystem;

namespace {

std::string Quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

Target ParseTargetLine(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  std::string field;
  while (std::getline(stream, field, '\t')) fields.push_back(field);
  // getline yields no field after a trailing tab, so "x\tlib\t\t" gives three fields. Padding to
  // four keeps the reads of fields[1] to fields[3] in range.
  fields.resize(4);
  Target target;
  target.name = fields[0];
  if (!fields[2].empty())
    target.home = fields[2];
  else
    target.home = fields[1] == "." ? "CMakeLists.txt" : fields[1] + "/CMakeLists.txt";
  std::stringstream dependencies(fields[3]);
  std::string dependency;
  while (dependencies >> dependency) target.dependencies.push_back(dependency);
  return target;
}

}  // namespace

bool ReadBuildTargets(const fs::path& source, const fs::path& scratch, std::vector<Target>* targets,
                      std::string* error) {
  const fs::path query = scratch / ".cmake/api/v1/query";
  fs::create_directories(query);
  // The file's name alone is the request; it stays empty.
  std::ofstream(query / "codemodel-v2").flush();
  const std::string configure = std::string(KEL_CMAKE_COMMAND) + " -S " + Quoted(source) + " -B " +
                                Quoted(scratch) + " -G '" KEL_CMAKE_GENERATOR "'" +
                                " -DCMAKE_C_COMPILER='" KEL_C_COMPILER "'" +
                                " -DCMAKE_CXX_COMPILER='" KEL_CXX_COMPILER "' 2>&1";
  kel_test::CommandResult configured = kel_test::RunCommand(configure);
  if (configured.exitCode != 0) {
    *error = "configuring failed:\n" + configured.output;
    return false;
  }
  kel_test::CommandResult read = kel_test::RunCommand(
      "jq -r -f " + Quoted(fs::path(KEL_SOURCE_DIR) / "testing/layers/tests/BuildTargets.jq") +
      " " + Quoted(scratch / ".cmake/api/v1/reply") + "/target-*.json 2>&1");
  if (read.exitCode != 0) {
    *error = "jq could not read the reply:\n" + read.output;
    return false;
  }
  targets->clear();
  std::stringstream lines(read.output);
  std::string line;
  while (std::getline(lines, line))
    if (!line.empty()) targets->push_back(ParseTargetLine(line));
  // An empty result counts as a failure, otherwise a later check would pass with nothing to judge.
  if (targets->empty()) *error = "the reply lists no target";
  return !targets->empty();
}

}  // namespace kel_layers
