// The pictures printed pages name: the bases they are relative to, and the local file each
// one is drawn from.
#include "print/PrintData_p.h"

#include "DocumentNames.h"
#include "ViewUrl.h"

#include <netreach/FileDownloader.h>
#include <tessel/Base64.h>
#include <tessel/File.h>

#include <filesystem>
#include <system_error>

namespace {

using NSViewUrl::IsRemoteUrl;

std::wstring Wide(const std::string& text) {
  return NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(text);
}

std::string Utf8(const std::wstring& text) {
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
}

// A text shorter than the head compares unequal without throwing. An empty head matches every
// text, so callers must rule it out where that matters, as GetImagePath does with T.empty().
bool StartsWith(const std::wstring& text, const std::wstring& head) {
  return text.compare(0, head.size(), head) == 0;
}

// The address up to and including its last "/" (the whole address without one).
std::wstring FolderOf(const std::wstring& address) {
  const size_t slash = address.rfind(L'/');
  return slash == std::wstring::npos ? address : address.substr(0, slash + 1);
}

// Scheme and host of an address ("https://host"), empty when it has none.
std::wstring SchemeAndHost(const std::wstring& address) {
  const size_t slashes = address.find(L"//");
  if (slashes == std::wstring::npos) return std::wstring();
  const size_t end = address.find(L'/', slashes + 2);
  return end == std::wstring::npos ? std::wstring() : address.substr(0, end);
}

// "file://" names: the path after the scheme, with or without the third slash.
std::wstring WithoutFileScheme(const std::wstring& reference) {
  if (!StartsWith(reference, L"file://")) return reference;
  const std::wstring rest = reference.substr(7);
  return StartsWith(rest, L"/") ? rest : L"/" + rest;
}

// The same name with an "svg" extension replaced by emf, then wmf; else the name alone.
std::vector<std::wstring> SvgAlternatives(const std::wstring& name) {
  const size_t dot = name.rfind(L'.');
  // The comparison is case-sensitive and covers all that follows the last dot. "media/image1.svg"
  // gives "media/image1.emf" and "media/image1.wmf", in the order they are tried.
  if (dot == std::wstring::npos || name.compare(dot + 1, std::wstring::npos, L"svg") != 0)
    return {name};
  return {name.substr(0, dot) + L".emf", name.substr(0, dot) + L".wmf"};
}

// The bytes after the first "," of a "data:" reference, decoded from base64; false when they
// are not base64 or too large.
bool DecodeDataReference(const std::wstring& reference, std::vector<uint8_t>& bytes) {
  const size_t comma = reference.find(L',');
  if (comma == std::wstring::npos) return false;
  std::string text;
  text.reserve(reference.size() - comma - 1);
  for (size_t i = comma + 1; i < reference.size(); ++i) text += char(reference[i] & 0xFF);
  // The size is judged from the text, before anything is decoded: 1000 characters count as 750
  // bytes. Padding makes this estimate up to 2 bytes too high, so the 3 spare bytes keep a picture
  // of exactly the limit from being refused.
  return text.size() / 4 * 3 <= CPrintData::kMaxPictureBytes + 3 &&
         NSBase64::Decode(text, bytes) && !bytes.empty();
}

}  // namespace

// Works out the two bases that GetImagePath puts before relative names. The document address and
// both raw bases must be set before this call, and the call must come before the first lookup,
// because GetImagePath remembers its answers.
void CPrintData::SetBaseUrls(bool isLocal) {
  m_bIsLocal = isLocal;
  const std::wstring D = Wide(m_sDocumentUrl), B = Wide(m_sImageBase), T = Wide(m_sThemesBase);
  const bool remoteDocument = IsRemoteUrl(D);
  std::wstring media = B;
  if (!isLocal && remoteDocument && !IsRemoteUrl(B)) {
    const std::wstring host = SchemeAndHost(D);
    if (!StartsWith(B, L"/"))
      media = FolderOf(D) + L"/" + B;
    else
      media = host.empty() ? D + L"/" + B : host + B;
  }
  std::wstring themes = T;
  if ((remoteDocument || StartsWith(D, L"file://")) && !IsRemoteUrl(T)) {
    const std::wstring host = SchemeAndHost(D);
    if (!StartsWith(T, L"/"))
      themes = FolderOf(D);
    else
      themes = host.empty() ? D : host;
  }
  m_sImageBaseUrl = Utf8(media);
  m_sThemesBaseUrl = Utf8(themes);
}

std::wstring DownloadToTempFile(const std::wstring& url) {
  std::wstring target = NSFile::CFileBinary::CreateTempFileWithUniqueName(L"", L"DW");
  if (target.empty()) return target;
  if (NSNetwork::DownloadFile(Utf8(url), target, NSNetwork::UnchosenDownloadOptions()).result ==
      NSNetwork::EDownloadResult::Done)
    return target;
  // The empty answer tells the caller no name, so whatever the failed download left behind has to
  // be deleted here.
  NSFile::CFileBinary::Remove(target);
  return std::wstring();
}

// Answers the resolved path of an existing regular file of acceptable size inside one of the
// picture folders, else an empty text. Both the file and the folders are made canonical before
// they are compared, so a ".." or a symbolic link that leads out of a folder does not count as
// inside it.
std::wstring CPrintData::LocalPicture(const std::wstring& path) const {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path real = fs::canonical(fs::path(Utf8(path)), error);
  // The overloads with an error code do not throw. When the size cannot be read, file_size returns
  // the largest value of its type, which also ends in a refusal.
  if (error || !fs::is_regular_file(real, error) ||
      fs::file_size(real, error) > kMaxPictureBytes || error)
    return std::wstring();
  const std::wstring found = Wide(real.string());
  for (const std::wstring& folder : m_arPictureFolders) {
    // A folder that cannot be resolved is passed over. The next successful call clears the error
    // code, so one missing folder does not spoil the others.
    const fs::path root = fs::canonical(fs::path(Utf8(folder)), error);
    if (!error && NSDocumentNames::IsInsideFolder(found, Wide(root.string()))) return found;
  }
  return std::wstring();
}

// Records a temporary file under the reference or address it was made for. An empty path, meaning
// failure, is passed through unrecorded.
std::wstring CPrintData::TemporaryPicture(const std::wstring& reference,
                                          const std::wstring& path) {
  if (!path.empty()) m_mapTempFiles[reference] = path;
  return path;
}

// Several references may name one address ("image1.png", "media/image1.png", the address
// itself): it is fetched once, so that every fetched file stays recorded for EndPrint.
std::wstring CPrintData::Downloaded(const std::wstring& address) {
  // Only successes are in this map. A failed address is tried again when a different reference
  // leads to it, whereas the same reference is answered by m_mapImageCache.
  const auto fetched = m_mapTempFiles.find(address);
  if (fetched != m_mapTempFiles.end()) return fetched->second;
  return TemporaryPicture(address, DownloadToTempFile(address));
}

// The first candidate that yields a file wins, so a ".wmf" is fetched only after its ".emf" gave
// nothing. The base, not the candidate, decides between download and local lookup.
std::wstring CPrintData::FromCandidates(const std::wstring& base,
                                        const std::vector<std::wstring>& candidates) {
  for (const std::wstring& candidate : candidates) {
    const std::wstring path = IsRemoteUrl(base)
                                  ? Downloaded(candidate)
                                  : LocalPicture(WithoutFileScheme(candidate));
    if (!path.empty()) return path;
  }
  return std::wstring();
}

std::wstring CPrintData::GetImagePath(const std::wstring& reference) {
  const auto cached = m_mapImageCache.find(reference);
  if (cached != m_mapImageCache.end()) return cached->second;
  // The entry is made, empty, before any work is done. Each failing return below thus leaves an
  // empty answer behind, and a reference that failed is not tried again.
  std::wstring& answer = m_mapImageCache[reference];
  // A name of a local file counts only inside the picture folders.
  if (StartsWith(reference, L"/") || StartsWith(reference, L"file://")) {
    answer = LocalPicture(WithoutFileScheme(reference));
    return answer;
  }
  if (IsRemoteUrl(reference)) {
    answer = Downloaded(reference);
    return answer;
  }
  const std::wstring T = Wide(m_sThemesBase);
  // "media/logo.png" counts as a document picture only in local mode; otherwise the name has to
  // continue with "image".
  const bool media = StartsWith(reference, L"media/image") || StartsWith(reference, L"image") ||
                     StartsWith(reference, L"display") ||
                     (m_bIsLocal && StartsWith(reference, L"media/"));
  if (!media) {
    // An empty T would match every reference as a prefix, so it is excluded first. What belongs
    // neither to the document's media nor to the themes can still be an inline "data:" picture.
    if (T.empty() || (!StartsWith(reference, T) && !StartsWith(reference, L"theme"))) {
      std::vector<uint8_t> bytes;
      if (!StartsWith(reference, L"data:") || !DecodeDataReference(reference, bytes)) return answer;
      const std::wstring file = NSFile::CFileBinary::CreateTempFileWithUniqueName(
          NSFile::CFileBinary::GetTempPath(), L"Image64");
      NSFile::CFileBinary out;
      // The bytes go through a file because the answer is a path. If creating, writing or closing
      // fails, the file is removed so that a partly written picture is never drawn.
      if (file.empty() || !out.CreateFileW(file) || !out.WriteFile(bytes.data(), bytes.size()) ||
          !out.CloseFile()) {
        NSFile::CFileBinary::Remove(file);
        return answer;
      }
      answer = TemporaryPicture(reference, file);
      return answer;
    }
    const std::wstring base = Wide(m_sThemesBaseUrl);
    const std::wstring prefix = StartsWith(reference, L"theme") ? T : std::wstring();
    answer = FromCandidates(base, SvgAlternatives(base + prefix + reference));
    return answer;
  }
  const std::wstring base = Wide(m_sImageBaseUrl);
  // Short names get their folder here: "image1.svg" becomes "media/image1.svg", then its ".emf"
  // and ".wmf" forms are looked for under the base.
  const std::wstring name =
      StartsWith(reference, L"image") || StartsWith(reference, L"display") ? L"media/" + reference
                                                                           : reference;
  answer = FromCandidates(base, SvgAlternatives(base + name));
  return answer;
}
