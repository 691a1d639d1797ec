// Not part of the interface: the private state of Lectio::CLectio.
#ifndef LECTIO_READER_LECTIOPRIVATE_H
#define LECTIO_READER_LECTIOPRIVATE_H

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <pictor/Fonts.h>
#include <pictor/GrObjectPtr.h>
#include <pictor/IRenderer.h>

#include "content/ReaderSettings.h"
#include "reader/EditingWriter.h"
#include "reader/ImageCache.h"
#include "reader/PdfFontList.h"
#include "reader/ReaderTempFolder.h"

class PdfDocument;

namespace Lectio {

class CLectioPrivate {
 public:
  ReaderSettings settings;  // first, so that it goes last
  std::unique_ptr<PdfDocument> document;
  // The fonts of the document's pages drawn so far; cleared with the document.
  CPdfFontList fontList;
  // Pictures of the document's image XObjects drawn so far; cleared with the document.
  ImageCache images;
  ReaderTempFolder tempFolder;
  std::wstring cmapFolder;
  std::wstring sourcePath;
  NSFonts::IApplicationFonts* fonts = nullptr;  // the caller's, or ownFonts
  NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> ownFonts;  // when the caller gave none
  NSPictor::GrObjectPtr<NSFonts::IFontManager> fontManager;
  NSPictor::GrObjectPtr<IRenderer> editingRenderer;  // while editing
  std::unique_ptr<EditingWriter> editingWriter;   // its editing entry points
  std::wstring editingPassword;                   // EditPdf's, for reading the result again
  std::set<std::pair<int, int>> deletedPages;     // the file's pages the edit deleted
  long long fileSize = 0;
  std::string pageCutShort;  // GetPageCutShort's answer
  // While a page is drawn, what the renderer's callbacks ask of this reader would free
  // what the draw still uses: loads, edits and another draw are refused, and Close and
  // SetTempDirectory are done when the draw ends.
  bool drawing = false;
  bool closeAfterDraw = false;
  std::optional<std::wstring> tempFolderAfterDraw;

  // Releases the current font manager and makes a new one over the application fonts.
  void renewFontManager();
  // Whether path names the loaded file: the same name (byte for byte in UTF-8, or once
  // normalised), or one that leads to the same file (device and inode).
  bool isLoadedFile(const std::wstring& path) const;
  // Installs this reader's temporary folder and font manager into the shared settings.
  void useSettings() { settings.use(tempFolder.Path(), fontManager.get()); }
  // Drops the document with the fonts and pictures drawn from it.
  void close();
  // Makes the working folder in `parent` (none for an empty one); the fonts written into
  // the folder it replaces are forgotten with it.
  void setTempFolder(const std::wstring& parent);
  // What callbacks asked for during a draw, once it has ended.
  void runDeferred();
};

}  // namespace Lectio

#endif  // LECTIO_READER_LECTIOPRIVATE_H
