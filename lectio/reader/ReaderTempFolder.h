// A reader's own working folder, where the fonts it draws with are written: parent +
// "//pdftemp", or the first of pdftemp_1, pdftemp_2 ... that is free, each tried by an
// exclusive creation, so the folder is this reader's alone. It is removed (and made again)
// only while it still is the folder this object made: a folder of the same name that
// another reader or process made after ours was removed is never touched. The folder is
// known by its device and inode, which the object keeps open so that no other folder can
// be given them meanwhile.
//
// Owner: the reader; the object owns the folder and its open handle. Thread: the reader's
// (one at a time). Failure: when no folder can be made, there is none (Path() is empty)
// and nothing is reported.
#ifndef LECTIO_READER_READERTEMPFOLDER_H
#define LECTIO_READER_READERTEMPFOLDER_H

#include <string>

namespace Lectio {

class ReaderTempFolder {
 public:
  ReaderTempFolder() = default;
  ~ReaderTempFolder();
  ReaderTempFolder(const ReaderTempFolder&) = delete;
  ReaderTempFolder& operator=(const ReaderTempFolder&) = delete;

  // Removes the folder this object made, then makes one in `parent` (none for an empty one).
  void MakeIn(const std::wstring& parent);
  // Makes the folder again, in the same parent, when it is no longer the one this object
  // made (a cleaner removed it, or something else now stands under its name). True when
  // that was so: the files written into it are gone.
  bool Restore();
  // Removes the folder with its contents while it still is the one this object made.
  void Remove();
  const std::wstring& Path() const { return m_path; }

 private:
  void Make();
  // Opens the folder just made and notes its identity; false (the folder removed again)
  // when it cannot be opened.
  bool Hold(const std::string& native);
  void Release();
  bool StillOurs() const;

  std::wstring m_parent;
  std::wstring m_path;
  int m_handle = -1;  // the folder, open while it is ours
  unsigned long long m_device = 0;
  unsigned long long m_inode = 0;
};

}  // namespace Lectio

#endif  // LECTIO_READER_READERTEMPFOLDER_H
