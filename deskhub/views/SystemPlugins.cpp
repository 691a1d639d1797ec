/*
 * Builds the start page's plugin items in one pass, one per record, deriving both the id and the
 * page address from the same stripped guid.
 */
#include "SystemPlugins.h"

#include <tessel/File.h>

#include "ViewUrl.h"

std::vector<NSEditorApi::CKelSystemExternalPlugins::CItem> NSSystemPlugins::Items(
    const std::vector<CPluginCatalog::ExternalPluginRecord>& records,
    const std::wstring& systemPluginsPath, const std::wstring& userPluginsPath,
    const std::wstring& startPageQuery) {
  std::vector<NSEditorApi::CKelSystemExternalPlugins::CItem> items;
  for (const CPluginCatalog::ExternalPluginRecord& record : records) {
    std::string guid = record.id;
    // Only a prefix at the very start is cut: "kel.abc" becomes "abc", giving "system_kel.abc"
    // below rather than a doubled prefix. An id shorter than four characters compares unequal and
    // stays whole.
    if (guid.compare(0, 4, "kel.") == 0) guid.erase(0, 4);
    const std::wstring wideGuid = NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(guid);
    const std::wstring& folder = record.flag ? userPluginsPath : systemPluginsPath;
    NSEditorApi::CKelSystemExternalPlugins::CItem item;
    item.name = NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(record.name);
    item.text = NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(record.nameLocale);
    item.id = L"system_kel." + wideGuid;
    item.url = NSViewUrl::Normalize(folder + L"/" + wideGuid + L"/index.html" + startPageQuery);
    items.push_back(std::move(item));
  }
  return items;
}
