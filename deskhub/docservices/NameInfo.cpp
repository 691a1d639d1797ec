#include "docservices/NameInfo.h"

#include "docservices/XmlText.h"

#include <tessel/File.h>
#include <tessel/StringUtils.h>

namespace NSNameInfo {

std::wstring Path(const std::wstring& workFolder) {
  return workFolder + L"/kel_name.info";
}

bool Write(const std::wstring& workFolder, int format, const std::wstring& name) {
  NSStringUtils::CStringBuilder text;
  text.WriteString(L"<?xml version=\"1.0\" encoding=\"utf-8\"?><info type=\"");
  text.AddInt(format);
  text.WriteString(L"\" name=\"");
  // Line breaks and tabs as references: the recovery scan must read the file's own name.
  text.WriteString(NSXmlText::EscapeXml(name));
  text.WriteString(L"\" />");
  return NSFile::CFileBinary::SaveToFile(Path(workFolder), text.GetData(), true);
}

}  // namespace NSNameInfo
