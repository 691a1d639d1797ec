#include "CloudCryptoUsers.h"

#include <docservices/UserDataProtection.h>
#include <tessel/Base64.h>
#include <tessel/File.h>
#include <tessel/FileReplace.h>
#include <tessel/StringUtils.h>
#include <tessel/Xml.h>

#include <sys/stat.h>

#include <vector>

namespace {

// Marks a value sealed through the data protection, Base64 after it.
const char kSealedMark[] = "DPAPI;";

std::string Utf8(const std::wstring& text) {
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
}

std::wstring Wide(const std::string& utf8) {
  return NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(utf8);
}

// Empty stays empty, so that an empty key is still seen as missing.
std::wstring Seal(const std::wstring& secret) {
  if (secret.empty()) return secret;
  std::string plain = Utf8(secret), sealed;
  const bool done = NSUserDataProtection::Protect(plain, sealed);
  NSUserDataProtection::Wipe(plain);
  if (!done) return std::wstring();
  std::vector<uint8_t> bytes(sealed.begin(), sealed.end());
  return Wide(kSealedMark + NSBase64::Encode(bytes));
}

// A value without the mark was never sealed and reads as empty: no secret is taken
// from a file in the clear.
std::wstring Unseal(const std::wstring& stored) {
  const std::string text = Utf8(stored);
  if (text.rfind(kSealedMark, 0) != 0) return std::wstring();
  std::vector<uint8_t> bytes;
  if (!NSBase64::Decode(text.substr(sizeof kSealedMark - 1), bytes)) return std::wstring();
  std::string plain;
  if (!NSUserDataProtection::Unprotect(std::string(bytes.begin(), bytes.end()), plain))
    return std::wstring();
  std::wstring secret = Wide(plain);
  NSUserDataProtection::Wipe(plain);
  return secret;
}

void WriteField(NSStringUtils::CStringBuilder& out, const wchar_t* name, const std::wstring& value) {
  out.WriteString(std::wstring(L"<") + name + L">");
  out.WriteEncodeXmlString(value);
  out.WriteString(std::wstring(L"</") + name + L">");
}

// The folder becomes 0700 and the file 0600 whatever they were before. The file is a new
// one made with that mode, never changed through its name afterwards (a name swapped
// meanwhile, or another hard link to the old file, keeps its own mode).
bool SaveSecretFile(const std::wstring& path, const std::wstring& text) {
  const std::string folder = Utf8(NSFile::GetDirectoryName(path));
  if (!folder.empty()) {
    mkdir(folder.c_str(), 0700);
    chmod(folder.c_str(), 0700);
  }
  const std::string bytes = Utf8(text);
  return NSFile::ReplaceFileContent(path, bytes.data(), bytes.size(), NSFile::OwnFile(0600)) ==
         NSFile::EFileReplace::Done;
}

// Every "info" child of the root, in file order.
template <typename Take>
void ReadInfos(const std::wstring& path, Take take) {
  XmlUtils::CXmlNode root;
  if (!root.FromXmlFile(path)) return;
  XmlUtils::CXmlNodes infos = root.GetNodes(L"info");
  for (int i = 0; i < infos.GetCount(); ++i) take(infos[i]);
}

// The root with one "info" child per entry, its fields written by `fields`, as a secret file.
template <typename Map, typename Fields>
bool SaveInfos(const std::wstring& path, const Map& entries, Fields fields) {
  NSStringUtils::CStringBuilder out;
  out.WriteString(L"<users>");
  for (const auto& entry : entries) {
    out.WriteString(L"<info>");
    fields(out, entry.second);
    out.WriteString(L"</info>");
  }
  out.WriteString(L"</users>");
  return SaveSecretFile(path, out.GetData());
}

}  // namespace

std::wstring CloudCryptoKey(const std::wstring& text) {
  std::wstring key = text;
  for (wchar_t& c : key)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return key;
}

void CCloudCryptoUsers::Load(const std::wstring& path) {
  path_ = path;
  users_.clear();
  ReadInfos(path, [this](const XmlUtils::CXmlNode& info) {
    CCloudCryptoDesktop record;
    record.guid = info.ReadNodeText(L"guid");
    record.user = info.ReadNodeText(L"user");
    record.email = info.ReadNodeText(L"email");
    record.portal = info.ReadNodeText(L"portal");
    record.publickey = info.ReadNodeText(L"publickey");
    record.privatekeyenc = info.ReadNodeText(L"privatekeyenc");
    record.privatekey = Unseal(info.ReadNodeText(L"privatekey"));
    users_.emplace(CloudCryptoKey(record.user), record);
  });
}

bool CCloudCryptoUsers::Save() const {
  return SaveInfos(path_, users_,
                   [](NSStringUtils::CStringBuilder& out, const CCloudCryptoDesktop& r) {
                     WriteField(out, L"guid", r.guid);
                     WriteField(out, L"user", r.user);
                     WriteField(out, L"email", r.email);
                     WriteField(out, L"portal", r.portal);
                     WriteField(out, L"publickey", r.publickey);
                     WriteField(out, L"privatekeyenc", r.privatekeyenc);
                     WriteField(out, L"privatekey", Seal(r.privatekey));
                   });
}

bool CCloudCryptoUsers::AddOrUpdate(const CCloudCryptoDesktop& record) {
  users_[CloudCryptoKey(record.user)] = record;
  return Save();
}

const CCloudCryptoDesktop* CCloudCryptoUsers::Find(const std::wstring& user) const {
  const auto found = users_.find(CloudCryptoKey(user));
  return found == users_.end() ? nullptr : &found->second;
}

void CCloudCryptoPendingLogins::Load(const std::wstring& path) {
  path_ = path;
  logins_.clear();
  ReadInfos(path, [this](const XmlUtils::CXmlNode& info) {
    const std::wstring user = info.ReadNodeText(L"user"), email = info.ReadNodeText(L"email");
    const std::wstring domain = info.ReadNodeText(L"domain");
    const std::wstring password = Unseal(info.ReadNodeText(L"password"));
    const std::wstring key = CloudCryptoKey(email) + CloudCryptoKey(domain);
    logins_[key] = {CloudCryptoKey(user), password, CloudCryptoKey(email), CloudCryptoKey(domain)};
  });
}

void CCloudCryptoPendingLogins::Add(const std::wstring& user, const std::wstring& email,
                                    const std::wstring& password, const std::wstring& domain) {
  const std::wstring key = CloudCryptoKey(email) + CloudCryptoKey(domain);
  logins_[key] = {CloudCryptoKey(user), password, CloudCryptoKey(email), CloudCryptoKey(domain)};
  Save();
}

const CCloudCryptoPendingLogin* CCloudCryptoPendingLogins::Find(const std::wstring& email,
                                                                const std::wstring& domain) const {
  const auto found = logins_.find(CloudCryptoKey(email) + CloudCryptoKey(domain));
  return found == logins_.end() ? nullptr : &found->second;
}

void CCloudCryptoPendingLogins::Remove(const std::wstring& email, const std::wstring& domain) {
  logins_.erase(CloudCryptoKey(email) + CloudCryptoKey(domain));
  Save();
}

// Replaced whole while entries are left, so that a failed write keeps the other entries.
void CCloudCryptoPendingLogins::Save() const {
  if (logins_.empty()) {
    NSFile::CFileBinary::Remove(path_);
    return;
  }
  SaveInfos(path_, logins_,
            [](NSStringUtils::CStringBuilder& out, const CCloudCryptoPendingLogin& l) {
              WriteField(out, L"user", l.user);
              WriteField(out, L"email", l.email);
              WriteField(out, L"password", Seal(l.password));
              WriteField(out, L"domain", l.domain);
            });
}
