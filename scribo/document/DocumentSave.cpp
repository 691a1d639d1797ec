// Writing the document: header, objects, cross-reference data and trailer, and the safe
// replacement of the caller's file.
#include "document/Document.h"

#include <filesystem>
#include <system_error>

#include <tessel/File.h>
#include <tessel/StringExt.h>

#include "document/Catalog.h"
#include "document/Info.h"
#include "objects/FileStream.h"
#include "objects/Objects.h"
#include "objects/Stream.h"
#include "objects/Xref.h"

namespace Scribo {
namespace {

namespace fs = std::filesystem;

// Gives the new file the permissions of the file it replaces, or the usual ones of a new file
// (the temporary file was made private to this user).
void CopyPermissions(const fs::path& temporary, const fs::path& target) {
  std::error_code error;
  fs::perms permissions = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                          fs::perms::others_read;
  const fs::file_status status = fs::status(target, error);
  if (!error && fs::exists(status)) permissions = status.permissions();
  fs::permissions(temporary, permissions, error);
}

}  // namespace

void CDocument::SaveToStream(CStream* stream) {
  if (!stream || !m_pLastXref) return;
  const char* header = m_bPDFA ? "%PDF-1.4\r%\xCD\xCA\xD2\xA9\r" : "%PDF-1.7\r%\xCD\xCA\xD2\xA9\r";
  stream->WriteStr(header);
  if (!m_wsDocumentID.empty()) {
    stream->WriteStr("%DocumentID ");
    stream->WriteStr(NSStringExt::WideToUtf8(m_wsDocumentID));
    stream->WriteChar('\r');
  }
  CDictObject* trailer = GetTrailer();
  if (trailer && m_pCatalog) trailer->Add("Root", m_pCatalog);
  if (trailer && m_pInfo) trailer->Add("Info", m_pInfo);
  m_pLastXref->WriteToStream(stream, nullptr, m_bXrefStream);
}

bool CDocument::SaveToFile(const std::wstring& path, bool create) {
  if (!m_pLastXref || path.empty()) return false;
  if (!create) {
    CFileStream file;
    if (!file.OpenFile(path, false)) return false;
    const int64_t originalSize = file.Tell();
    SaveToStream(&file);
    file.Close();
    if (!file.Failed()) return true;
    // A failed append is cut off again, so the file stays what it was before.
    std::error_code error;
    fs::resize_file(fs::path(NSStringExt::WideToUtf8(path)), static_cast<uintmax_t>(originalSize),
                    error);
    return false;
  }

  fs::path target(NSStringExt::WideToUtf8(path));
  // Saving over a symbolic link replaces the file it points to, as writing in place would.
  std::error_code error;
  if (fs::is_symlink(fs::symlink_status(target, error))) {
    const fs::path resolved = fs::weakly_canonical(target, error);
    if (!error) target = resolved;
  }
  const std::wstring folder = NSStringExt::Utf8ToWide(target.parent_path().string());
  const std::wstring temporary = NSFile::CFileBinary::CreateTempFileWithUniqueName(
      folder.empty() ? L"." : folder, L".scribo-");
  if (temporary.empty()) return false;

  CFileStream file;
  bool written = file.OpenFile(temporary, true);
  if (written) {
    SaveToStream(&file);
    file.Close();
    written = !file.Failed();
  }
  const fs::path written_path(NSStringExt::WideToUtf8(temporary));
  if (written) {
    CopyPermissions(written_path, target);
    fs::rename(written_path, target, error);
    written = !error;
  }
  if (!written) fs::remove(written_path, error);
  return written;
}

}  // namespace Scribo
