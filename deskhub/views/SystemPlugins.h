// Not part of the interface: the start page's list of system plugins (event 8007), built
// from the plugin folders' external plugins.
//
// Threads: any; pure function.
#pragma once

#include <deskhub/MenuEvents.h>

#include "bridge/PluginCatalog.h"

#include <string>
#include <vector>

namespace NSSystemPlugins {

// Per record in order: name, localised name, "system_kel." + guid, and the page address
// (the record's folder + "/" + guid + "/index.html" + the start page's query, normalised).
// The guid is the record's id without a leading "kel.".
std::vector<NSEditorApi::CKelSystemExternalPlugins::CItem> Items(
    const std::vector<CPluginCatalog::ExternalPluginRecord>& records,
    const std::wstring& systemPluginsPath, const std::wstring& userPluginsPath,
    const std::wstring& startPageQuery);

}  // namespace NSSystemPlugins
