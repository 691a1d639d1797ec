// Converter task files: the XML texts that tell the converter program (fmtconv) what
// to convert. Each builder answers the whole text of one kind of task; elements stand
// in a fixed order with no white space between them. Paths, passwords, document ids
// and JSON texts are escaped as XML character data; fixed values, the raw suffixes of
// paths and the extra task text a view supplies are written as they stand.
//
// Pure functions over their arguments: any thread. A path or value holding a character
// no XML file can carry (a NUL, a lone surrogate, another control character but TAB, CR
// and LF) makes a builder answer the empty text, which CTaskFile::Write refuses: escaping
// would drop the character and the converter would read another file name.
#pragma once

#include <string>

namespace NSConverterTask {

// The inputs of a save from the editors' binary.
struct CSaveTask {
  std::wstring source;        // the binary (or the opened PDF, XPS or DjVu copy)
  std::wstring target;        // what the converter writes
  int format = 0;             // the target's format code
  std::wstring themesFolder;  // see ThemesFolder
  bool fromChanges = false;   // the work folder holds the changes file (ChangesFile.h)
  std::wstring fontsFolder;   // the fonts cache folder
  std::wstring password;      // written only for targets that can be encrypted
  std::wstring documentId;    // written when not empty
  std::wstring jsonParams;    // the page's save options; empty: the default options
  bool retina = false;        // adds the retina print option to the default options
  std::wstring tempFolder;    // the converter's scratch folder
};

// Open: the work folder's copy of the source into "Editor.bin" of the work folder.
std::wstring OpenTask(const std::wstring& copyPath, const std::wstring& workFolder,
                      const std::wstring& extraText, const std::wstring& fontsFolder);
// Comparison: the copy in the compare folder into that folder's "Editor.bin".
std::wstring CompareTask(const std::wstring& copyPath, const std::wstring& compareFolder,
                         const std::wstring& extraText, const std::wstring& fontsFolder);
std::wstring SaveTask(const CSaveTask& task);
// The work folder's "EditorWithChanges.bin" into a target, with extra task text.
std::wstring SimpleTask(const std::wstring& workFolder, const std::wstring& target, int format,
                        const std::wstring& fontsFolder, const std::wstring& extraText,
                        const std::wstring& tempFolder);
// A text file into a password-protected document (format 65) ...
std::wstring TextIntoDocumentTask(const std::wstring& textFile, const std::wstring& document,
                                  const std::wstring& fontsFolder, const std::wstring& password);
// ... and the document's text back out (format 69).
std::wstring TextFromDocumentTask(const std::wstring& document, const std::wstring& textFile,
                                  const std::wstring& fontsFolder, const std::wstring& password);
// A password-protected document decrypted into a plain package of its format.
std::wstring DecryptTask(const std::wstring& document, const std::wstring& output, int format,
                         const std::wstring& password, const std::wstring& fontsFolder);
// A zipped package folder repacked into the document's format under a password.
std::wstring RepackTask(const std::wstring& zipFile, const std::wstring& output, int format,
                        const std::wstring& password, const std::wstring& fontsFolder);

// The themes folder of a save: the editors' page path cut before its last
// "apps/api/documents/index.html" (whole when that does not occur), then
// "../zirid/slide/themes".
std::wstring ThemesFolder(const std::wstring& editorPagePath);

// Whether a target is a set of images (the converter then writes a zip of them).
bool IsImageTarget(int format);

}  // namespace NSConverterTask
