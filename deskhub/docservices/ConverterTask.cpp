/*
 * Builds the XML task texts that tell the converter what to read, what to write and in which
 * format. Each public builder fills a CTaskText element by element and returns its Finish. Values
 * pass through Escaped, which also checks that XML can hold them, while fixed text and ready-made
 * fragments go in raw. One unacceptable value turns the whole result into an empty string, which
 * CTaskFile::Write reports as a failure. Nothing is shared between calls.
 */
#include "docservices/ConverterTask.h"

#include "docservices/FormatCodes.h"
#include "docservices/XmlText.h"

#include <tessel/StringUtils.h>

namespace NSConverterTask {
namespace {

// One task text: the declaration and the root's start tag first; Text() closes it.
class CTaskText {
 public:
  CTaskText() {
    m_oBuilder.WriteString(L"<?xml version=\"1.0\" encoding=\"utf-8\"?><TaskQueueDataConvert>");
  }

  // The suffix is neither checked nor escaped, so it has to be fixed text such as a file name.
  void Escaped(const std::wstring& name, const std::wstring& value,
               const std::wstring& rawSuffix = std::wstring()) {
    Refuse(value);
    Open(name);
    m_oBuilder.WriteString(NSXmlText::EscapeXml(value));
    m_oBuilder.WriteString(rawSuffix);
    Close(name);
  }
  // Writes the value as it stands: callers pass literals or text that is already escaped.
  void Raw(const std::wstring& name, const std::wstring& value) {
    Open(name);
    m_oBuilder.WriteString(value);
    Close(name);
  }
  void Int(const std::wstring& name, int value) {
    Open(name);
    m_oBuilder.AddInt(value);
    Close(name);
  }
  void Bool(const std::wstring& name, bool value) { Raw(name, value ? L"true" : L"false"); }
  // Takes a whole fragment of elements from the caller, which must already be well-formed XML; no
  // check for refusal is made on it.
  void Text(const std::wstring& raw) { m_oBuilder.WriteString(raw); }
  // A value no XML file can hold whole (a NUL, a lone surrogate) refuses the task: escaping
  // would drop those characters and name another file.
  void Refuse(const std::wstring& value) {
    // The flag is never cleared. Later elements are still appended, but Finish discards them all.
    if (!NSXmlText::HoldsOnlyXmlChars(value)) m_bRefused = true;
  }

  std::wstring Finish() {
    if (m_bRefused) return std::wstring();
    m_oBuilder.WriteString(L"</TaskQueueDataConvert>");
    return m_oBuilder.GetData();
  }

 private:
  // Tags carry no attributes, and RedactPasswords relies on that: it searches for the exact text
  // "<m_sPassword>" or "<m_sSavePassword>" when a task goes into the error log.
  void Open(const std::wstring& name) { m_oBuilder.WriteString(L"<" + name + L">"); }
  void Close(const std::wstring& name) { m_oBuilder.WriteString(L"</" + name + L">"); }

  NSStringUtils::CStringBuilder m_oBuilder;
  bool m_bRefused = false;
};

void AllFontsPath(CTaskText& text, const std::wstring& fontsFolder) {
  text.Escaped(L"m_sAllFontsPath", fontsFolder, L"/AllFonts.js");
}

void Thumbnail(CTaskText& text, int format) {
  // Targets that are not images get no thumbnail element at all; among images, only Jpg also names
  // a format.
  if (!IsImageTarget(format)) return;
  text.Raw(L"m_oThumbnail", format == NSFormatCodes::Jpg ? L"<first>false</first><format>3</format>"
                                                         : L"<first>false</first>");
}

std::wstring SaveJsonParams(const CSaveTask& task) {
  // The caller's parameters replace the defaults entirely, so task.retina has no effect when they
  // are given.
  if (!task.jsonParams.empty()) return NSXmlText::EscapeXml(task.jsonParams);
  std::wstring value = L"{";
  value +=
      NSStringUtils::EncodeXmlString(L"\"spreadsheetLayout\":{\"fitToWidth\":1,\"fitToHeight\":1}");
  // The comma belongs to this part because the layout member always precedes it. Decoded, the
  // retina result is {"spreadsheetLayout":{...},"printOptions":{"retina":1}}.
  if (task.retina) value += NSStringUtils::EncodeXmlString(L",\"printOptions\":{\"retina\":1}");
  return value + L"}";
}

}  // namespace

bool IsImageTarget(int format) {
  // A bit test, not an equality: a format counts as an image when it shares a bit with GroupImage.
  return (format & NSFormatCodes::GroupImage) != 0;
}

std::wstring ThemesFolder(const std::wstring& editorPagePath) {
  const std::wstring page = L"apps/api/documents/index.html";
  // The last match is cut, so a parent folder with the same text in its path survives.
  // "/e/apps/api/documents/index.html" gives "/e/../zirid/slide/themes"; the ".." stays in the
  // text. Without a match the whole path is the base and should end in a slash, since none is
  // added.
  const size_t at = editorPagePath.rfind(page);
  const std::wstring base =
      at == std::wstring::npos ? editorPagePath : editorPagePath.substr(0, at);
  return base + L"../zirid/slide/themes";
}

// The document is converted to Editor.bin inside workFolder. extraText goes in before the font
// folder, whereas CompareTask puts it after.
std::wstring OpenTask(const std::wstring& copyPath, const std::wstring& workFolder,
                      const std::wstring& extraText, const std::wstring& fontsFolder) {
  CTaskText text;
  text.Escaped(L"m_sFileFrom", copyPath);
  text.Escaped(L"m_sFileTo", workFolder, L"/Editor.bin");
  text.Int(L"m_nFormatTo", NSFormatCodes::EditorBinary);
  text.Raw(L"m_sThemeDir", L"./themes");
  text.Bool(L"m_bDontSaveAdditional", true);
  text.Text(extraText);
  text.Escaped(L"m_sFontDir", fontsFolder);
  return text.Finish();
}

// Has the same elements as OpenTask, but the binary lands in compareFolder, apart from the opened
// document's own.
std::wstring CompareTask(const std::wstring& copyPath, const std::wstring& compareFolder,
                         const std::wstring& extraText, const std::wstring& fontsFolder) {
  CTaskText text;
  text.Escaped(L"m_sFileFrom", copyPath);
  text.Escaped(L"m_sFileTo", compareFolder, L"/Editor.bin");
  text.Int(L"m_nFormatTo", NSFormatCodes::EditorBinary);
  text.Raw(L"m_sThemeDir", L"./themes");
  text.Bool(L"m_bDontSaveAdditional", true);
  text.Escaped(L"m_sFontDir", fontsFolder);
  text.Text(extraText);
  return text.Finish();
}

std::wstring SaveTask(const CSaveTask& task) {
  const bool pdfA = task.format == NSFormatCodes::PdfA;
  CTaskText text;
  text.Escaped(L"m_sFileFrom", task.source);
  text.Escaped(L"m_sFileTo", task.target);
  // PDF/A is requested as plain Pdf plus the m_bIsPDFA switch further down, so the format code
  // PdfA itself never reaches the task.
  text.Int(L"m_nFormatTo", pdfA ? NSFormatCodes::Pdf : task.format);
  text.Escaped(L"m_sThemeDir", task.themesFolder);
  text.Bool(L"m_bFromChanges", task.fromChanges);
  text.Bool(L"m_bDontSaveAdditional", true);
  AllFontsPath(text, task.fontsFolder);
  text.Int(L"m_nCsvTxtEncoding", 46);
  text.Int(L"m_nCsvDelimiter", 4);
  text.Escaped(L"m_sFontDir", task.fontsFolder);
  if (pdfA) text.Bool(L"m_bIsPDFA", true);
  // A password for a format that cannot be encrypted is left out without an error, and the save
  // goes on unprotected.
  if (!task.password.empty() && NSFormatCodes::IsEncryptable(task.format))
    text.Escaped(L"m_sSavePassword", task.password);
  if (!task.documentId.empty()) text.Escaped(L"m_sDocumentID", task.documentId);
  // Has to be asked separately: Raw makes no check, and SaveJsonParams escapes the text, which
  // would silently drop characters XML cannot hold.
  text.Refuse(task.jsonParams);
  text.Raw(L"m_sJsonParams", SaveJsonParams(task));
  text.Int(L"m_nDoctParams", 1);
  text.Escaped(L"m_sTempDir", task.tempFolder);
  // Gets the requested format, not the one written as m_nFormatTo.
  Thumbnail(text, task.format);
  return text.Finish();
}

// The source is always EditorWithChanges.bin in workFolder. Unlike SaveTask, it takes no password
// argument, so one can arrive only through extraText.
std::wstring SimpleTask(const std::wstring& workFolder, const std::wstring& target, int format,
                        const std::wstring& fontsFolder, const std::wstring& extraText,
                        const std::wstring& tempFolder) {
  // Two codes lead to PDF/A here, and both are written as Pdf with the switch set.
  const bool pdfA = format == NSFormatCodes::PdfA || format == NSFormatCodes::PdfAFromEditor;
  CTaskText text;
  text.Escaped(L"m_sFileFrom", workFolder, L"/EditorWithChanges.bin");
  text.Escaped(L"m_sFileTo", target);
  text.Int(L"m_nFormatTo", pdfA ? NSFormatCodes::Pdf : format);
  text.Escaped(L"m_sFontDir", fontsFolder);
  text.Text(extraText);
  text.Bool(L"m_bIsNoBase64", false);
  AllFontsPath(text, fontsFolder);
  text.Escaped(L"m_sTempDir", tempFolder);
  if (pdfA) text.Bool(L"m_bIsPDFA", true);
  Thumbnail(text, format);
  return text.Finish();
}

namespace {

// Plain text into a document or out of one; `passwordElement` names the document's
// password for the way it goes.
std::wstring TextDocumentTask(const std::wstring& from, const std::wstring& to, int format,
                              const wchar_t* passwordElement, const std::wstring& password,
                              const std::wstring& fontsFolder) {
  CTaskText text;
  text.Escaped(L"m_sFileFrom", from);
  text.Escaped(L"m_sFileTo", to);
  text.Int(L"m_nFormatTo", format);
  text.Escaped(L"m_sFontDir", fontsFolder);
  // An empty password means an unprotected document, and the element is then omitted.
  if (!password.empty()) text.Escaped(passwordElement, password);
  return text.Finish();
}

}  // namespace

std::wstring TextIntoDocumentTask(const std::wstring& textFile, const std::wstring& document,
                                  const std::wstring& fontsFolder, const std::wstring& password) {
  // The document is the output here, so its password is the one to save with.
  return TextDocumentTask(textFile, document, NSFormatCodes::Docx, L"m_sSavePassword", password,
                          fontsFolder);
}

std::wstring TextFromDocumentTask(const std::wstring& document, const std::wstring& textFile,
                                  const std::wstring& fontsFolder, const std::wstring& password) {
  // Here the document is the input, so the password is the one that opens it.
  return TextDocumentTask(document, textFile, NSFormatCodes::Txt, L"m_sPassword", password,
                          fontsFolder);
}

namespace {

// A package converted between its plain and its protected form; `passwordElement` says
// which way.
std::wstring PackageTask(const std::wstring& from, const std::wstring& to, int format,
                         const wchar_t* passwordElement, const std::wstring& password,
                         const std::wstring& fontsFolder) {
  CTaskText text;
  text.Escaped(L"m_sFileFrom", from);
  text.Escaped(L"m_sFileTo", to);
  text.Int(L"m_nFormatTo", format);
  text.Raw(L"m_sThemeDir", L"./themes");
  text.Bool(L"m_bDontSaveAdditional", true);
  // Written even when empty, unlike in TextDocumentTask, because the conversion is about the
  // protection itself.
  text.Escaped(passwordElement, password);
  text.Escaped(L"m_sFontDir", fontsFolder);
  return text.Finish();
}

}  // namespace

std::wstring DecryptTask(const std::wstring& document, const std::wstring& output, int format,
                         const std::wstring& password, const std::wstring& fontsFolder) {
  // The password opens the protected input; no save password is given, so the output is the plain
  // form.
  return PackageTask(document, output, format, L"m_sPassword", password, fontsFolder);
}

std::wstring RepackTask(const std::wstring& zipFile, const std::wstring& output, int format,
                        const std::wstring& password, const std::wstring& fontsFolder) {
  // The reverse of DecryptTask: a plain package goes in, and the password protects what comes out.
  return PackageTask(zipFile, output, format, L"m_sSavePassword", password, fontsFolder);
}

}  // namespace NSConverterTask
