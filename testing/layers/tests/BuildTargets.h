// The build's targets and what each depends on, as CMake's file API reports them for a
// fresh configuration of the tree. Test thread only; failures are returned with the
// tool's output.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "LayerOrder.h"

namespace kel_layers {

// Configures the tree at source into scratch (an empty folder) with a codemodel query,
// and reads every target's name, home and dependencies from the reply with jq.
bool ReadBuildTargets(const std::filesystem::path& source, const std::filesystem::path& scratch,
                      std::vector<Target>* targets, std::string* error);

}  // namespace kel_layers
