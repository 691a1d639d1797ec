/*
 * Finds the installed Hunspell dictionaries, loads them on demand and keeps the user's own word
 * list on disk. Init records the affix and dictionary paths that can be opened, and Language later
 * turns a recorded pair into a handle cached in m_handles. The user dictionary goes another way:
 * OpenUser creates its missing files and fills m_user, while adding words or resetting closes that
 * handle, changes the files and opens it again. Init has to run first, because both ways start
 * from the m_paths and m_userFolder it sets.
 */
#include "SpellDictionaries.h"

#include <hunspell.h>

#include <tessel/FileReplace.h>
#include <tessel/NativePath.h>
#include <tessel/StringExt.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const char kBom[] = "\xEF\xBB\xBF";
// The first line is the word count, which AddUserWords parses and raises. No line feed ends the
// text, because each added word brings one in front of it.
const char kNewUserDictionary[] = "2\nvantor\nVANTOR";

bool Readable(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return in.good();
}

bool ReadAll(const std::wstring& path, std::string* bytes) {
  std::ifstream in(NSFile::ToNativeFsPath(path), std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The mark takes the first three bytes of the file, which is why AddUserWords looks for the count
// from offset 3.
bool WriteWithBom(const std::wstring& path, const std::string& text) {
  const std::string bytes = kBom + text;
  return NSFile::ReplaceFileContent(path, bytes.data(), bytes.size()) ==
         NSFile::EFileReplace::Done;
}

// Hunspell checks no word of this many bytes or more.
constexpr size_t kMaxWordBytes = 300;

// Hunspell's dictionary lines give meaning to more than line breaks: a tab starts
// morphological fields, and so does a space followed by two characters and ':' ("po:");
// outer spaces are lost. Such words cannot be stored as they are.
bool StorableWord(const std::string& word) {
  if (word.empty() || word.size() >= kMaxWordBytes || word.front() == ' ' || word.back() == ' ')
    return false;
  for (unsigned char c : word)
    if (c < 0x20 || c == 0x7F) return false;
  // In "Kel po:noun" the space is at 3 and the colon at 3 + 3 = 6, so the word is refused; "New
  // Kelwerk" has no colon there and passes.
  for (size_t space = word.find(' '); space != std::string::npos; space = word.find(' ', space + 1))
    if (space + 3 < word.size() && word[space + 3] == ':') return false;
  return true;
}

// An unescaped '/' starts the affix flags: "TCP/IP" would be "TCP" flagged "IP".
std::string DictionaryLine(const std::string& word) {
  std::string line;
  for (char c : word) {
    // A backslash already in the word is copied unchanged, so "a\/b" is written as "a\\/b".
    if (c == '/') line += '\\';
    line += c;
  }
  return line;
}

CHunspellHandle Create(const std::string& affix, const std::string& dictionary) {
  return CHunspellHandle(Hunspell_create(affix.c_str(), dictionary.c_str()));
}

}  // namespace

void CHunspellDeleter::operator()(Hunhandle* handle) const { Hunspell_destroy(handle); }

const std::vector<CSpellLanguage>& SpellLanguages() {
  // Codes 1043 and 2067 share the folder nl_NL. Handles are cached by code, so using both loads
  // the same files twice.
  static const std::vector<CSpellLanguage> table = {
      {1068, "az_Latn_AZ"}, {1026, "bg_BG"},  {1027, "ca_ES"},       {2051, "ca_ES_valencia"},
      {1029, "cs_CZ"},      {1030, "da_DK"},  {3079, "de_AT"},       {2055, "de_CH"},
      {1031, "de_DE"},      {1032, "el_GR"},  {3081, "en_AU"},       {4105, "en_CA"},
      {2057, "en_GB"},      {1033, "en_US"},  {7177, "en_ZA"},       {3082, "es_ES"},
      {1069, "eu_ES"},      {1036, "fr_FR"},  {1110, "gl_ES"},       {1050, "hr_HR"},
      {1038, "hu_HU"},      {1057, "id_ID"},  {1040, "it_IT"},       {1087, "kk_KZ"},
      {1042, "ko_KR"},      {1134, "lb_LU"},  {1063, "lt_LT"},       {1062, "lv_LV"},
      {1104, "mn_MN"},      {1044, "nb_NO"},  {1043, "nl_NL"},       {2068, "nn_NO"},
      {1154, "oc_FR"},      {1045, "pl_PL"},  {1046, "pt_BR"},       {2070, "pt_PT"},
      {1048, "ro_RO"},      {1049, "ru_RU"},  {1051, "sk_SK"},       {1060, "sl_SI"},
      {10266, "sr_Cyrl_RS"}, {9242, "sr_Latn_RS"}, {1053, "sv_SE"},  {1055, "tr_TR"},
      {1058, "uk_UA"},      {1066, "vi_VN"},  {2067, "nl_NL"}};
  return table;
}

void CSpellDictionaries::Init(const std::wstring& dictionaries,
                              const std::wstring& userDictionaries) {
  // A folder without a native form names none: its stand-in would name another folder, and
  // std::filesystem throws on it.
  std::string root;
  const bool rootNamed = NSFile::ToNativePath(dictionaries, root);
  for (const CSpellLanguage& language : SpellLanguages()) {
    if (!rootNamed) break;
    const std::string stem = root + "/" + language.folder + "/" + language.folder;
    const std::string affix = stem + ".aff", dictionary = stem + ".dic";
    // The files are opened but not parsed here, so HasLanguage tells that they exist, not that
    // Hunspell could load them.
    if (Readable(affix) && Readable(dictionary))
      m_paths.emplace(language.code, std::make_pair(affix, dictionary));
  }
  if (!NSFile::IsWholeNativePath(userDictionaries)) return;
  m_userFolder = userDictionaries;
  std::error_code ignored;
  fs::create_directories(NSFile::ToNativeFsPath(m_userFolder), ignored);
  OpenUser(false);
}

// The pointer stays owned by m_handles, whose entries are not removed or replaced, so it is good
// for the life of this object.
Hunhandle* CSpellDictionaries::Language(int code) {
  auto loaded = m_handles.find(code);
  if (loaded != m_handles.end()) return loaded->second.get();
  auto paths = m_paths.find(code);
  if (paths == m_paths.end()) return nullptr;
  Hunhandle* handle = nullptr;
  // Hunspell prints to stderr and answers an empty dictionary for unreadable files; a
  // dictionary is kept once tried, loaded or not.
  CHunspellHandle created = Create(paths->second.first, paths->second.second);
  // Taken before the move below, which leaves the local owner empty.
  handle = created.get();
  m_handles.emplace(code, std::move(created));
  return handle;
}

std::wstring CSpellDictionaries::UserFolder() const { return m_userFolder + L"/all"; }

Hunhandle* CSpellDictionaries::User() {
  // A failed opening is not remembered, unlike in Language: the next call tries again. The pointer
  // answered here dies with the next AddUserWords that stores a word, or with ResetUser.
  if (!m_user && !m_userFolder.empty()) OpenUser(false);
  return m_user.get();
}

void CSpellDictionaries::OpenUser(bool reset) {
  if (m_userFolder.empty()) return;
  // The old handle must go first, or the check below would return before the files are replaced.
  if (reset) m_user.reset();
  if (m_user) return;
  const fs::path folder(UserFolder());
  std::error_code error;
  fs::create_directories(folder, error);
  const std::wstring affix = UserFolder() + L"/all.aff", dictionary = UserFolder() + L"/all.dic";
  if (reset) {
    fs::remove(fs::path(affix), error);
    fs::remove(fs::path(dictionary), error);
  }
  if (!fs::exists(fs::path(affix), error)) WriteWithBom(affix, "SET UTF-8");
  std::string bytes;
  // A dictionary under 10 bytes, such as the mark, "0" and a line feed (5 bytes), is dropped and
  // written anew with the default words. For a missing file ReadAll answers false and only the
  // next line acts.
  if (ReadAll(dictionary, &bytes) && bytes.size() < 10) fs::remove(fs::path(dictionary), error);
  if (!fs::exists(fs::path(dictionary), error)) WriteWithBom(dictionary, kNewUserDictionary);
  m_user = Create(NSStringExt::WideToUtf8(affix), NSStringExt::WideToUtf8(dictionary));
}

void CSpellDictionaries::ResetUser() { OpenUser(true); }

std::vector<std::string> CSpellDictionaries::AddUserWords(const std::vector<std::string>& words) {
  std::vector<std::string> refused;
  OpenUser(false);
  const std::wstring dictionary = UserFolder() + L"/all.dic";
  std::string bytes;
  const size_t lineFeed = ReadAll(dictionary, &bytes) && bytes.size() >= 3
                              ? bytes.find('\n', 3)
                              : std::string::npos;
  long long count = 0;
  // Requiring m_user also covers an empty m_userFolder, for which UserFolder() would still give
  // "/all".
  bool readable = m_user && lineFeed != std::string::npos &&
                  lineFeed < std::min<size_t>(bytes.size(), 103);
  for (size_t i = 3; readable && i < lineFeed; ++i) {
    // The limit is tested before each digit is taken in, so count stays at or below 10000000009
    // and cannot overflow. Any other character refuses the file, even the carriage return of a
    // "\r\n" line end.
    readable = bytes[i] >= '0' && bytes[i] <= '9' && count <= 1000000000LL;
    count = count * 10 + (bytes[i] - '0');
  }
  if (!readable) return words;
  // With the default file lineFeed is 4 and count is 2. Adding "Kelwerk" makes the count 3, and
  // the new text is "3", the old bytes from offset 4 on, then a line feed and "Kelwerk".
  std::string added;
  std::vector<std::string> stored;
  for (const std::string& word : words) {
    if (!StorableWord(word)) {
      refused.push_back(word);
      continue;
    }
    added += "\n" + DictionaryLine(word);
    stored.push_back(word);
    ++count;
  }
  if (stored.empty()) return refused;
  // OpenUser(false) keeps a handle that is already open, so without this the new words would not
  // be loaded.
  m_user.reset();
  // Replaced in one step: a failure leaves the old dictionary, which is opened again.
  const bool written =
      WriteWithBom(dictionary, std::to_string(count) + bytes.substr(lineFeed) + added);
  OpenUser(false);
  // The words that could have been stored follow the unstorable ones, so the answer need not keep
  // the order of the input.
  if (!written || !m_user) refused.insert(refused.end(), stored.begin(), stored.end());
  return refused;
}
