// For table tests that drive an object through named steps, one sequence per row: the row's
// name, and the answers of its steps run in order, joined by blanks.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kel_test {

// "open, turn, drop b": the steps joined by commas, to name the row.
inline std::string StepsName(const std::vector<std::string>& steps) {
  std::string name;
  for (const std::string& step : steps) name += (name.empty() ? "" : ", ") + step;
  return name;
}

// Runs each step through `step` and joins the answers by blanks.
inline std::string RunSteps(const std::vector<std::string>& steps,
                            const std::function<std::string(const std::string&)>& step) {
  std::string answers;
  for (const std::string& name : steps) answers += (answers.empty() ? "" : " ") + step(name);
  return answers;
}

}  // namespace kel_test
