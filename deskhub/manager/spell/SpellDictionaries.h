// The Hunspell dictionaries of the spell checker: the installed ones found by language code
// (each loaded on first use and kept, a failed load counting as absent), and the user's own
// dictionary "all" shared by every language.
//
// Threads: owned and used by the spell checker's worker thread alone; Find may run on
// another thread before the worker starts. Failure: a dictionary that cannot be loaded or
// written answers as absent; nothing throws.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct Hunhandle;

struct CHunspellDeleter {
  void operator()(Hunhandle* handle) const;
};
using CHunspellHandle = std::unique_ptr<Hunhandle, CHunspellDeleter>;

// The installed dictionaries' folders by Windows language code, in the order they are tried.
struct CSpellLanguage {
  int code;
  const char* folder;
};
const std::vector<CSpellLanguage>& SpellLanguages();

class CSpellDictionaries {
 public:
  // Records every language whose "<D>/<name>/<name>.aff" and ".dic" both open; remembers
  // the user folder, creates it and opens the user dictionary.
  void Init(const std::wstring& dictionaries, const std::wstring& userDictionaries);

  // The language's dictionary; null when none is installed or it could not be loaded.
  Hunhandle* Language(int code);
  bool HasLanguage(int code) const { return m_paths.count(code) != 0; }
  // The user dictionary, opened when closed; null when it cannot be.
  Hunhandle* User();

  // Appends the words to "all.dic", each escaped so that Hunspell reads it back as
  // it stands ('/' as "\/"), and reloads it. Answers the words not added: those the
  // format cannot hold (control characters, outer spaces, a space before "xx:", which
  // starts Hunspell's morphological fields, 300 bytes or more, which Hunspell never
  // checks), or all of them when the dictionary cannot be read or written.
  std::vector<std::string> AddUserWords(const std::vector<std::string>& words);
  // Writes a new user dictionary (the count 2 and two default words) and reloads it.
  void ResetUser();

 private:
  void OpenUser(bool reset);
  std::wstring UserFolder() const;

  std::map<int, std::pair<std::string, std::string>> m_paths;  // UTF-8 affix, dictionary
  std::map<int, CHunspellHandle> m_handles;
  std::wstring m_userFolder;
  CHunspellHandle m_user;
};
