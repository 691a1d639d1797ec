# Document encryption, the crypto-mode key file and the keychain, joined into the
# document-services library.
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)

target_sources(deskhub_docservices PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CryptRandom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EcmaCryptPrimitives.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EcmaEncryptor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EcmaAgileXml.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EcmaPackage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Aes256.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CryptoModeKeyFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KelKeychain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UserDataProtection.cpp
)
target_link_libraries(deskhub_docservices PUBLIC win_storage win_crypt PRIVATE PkgConfig::CRYPTOPP)

set(_crypt_tests ${CMAKE_CURRENT_LIST_DIR}/tests)
kel_add_test(docservices_ecma_tests
  SOURCES ${_crypt_tests}/EcmaEncryption_test.cpp
  LIBS deskhub_docservices PkgConfig::CRYPTOPP ZLIB::ZLIB)
kel_add_test(docservices_aes256_tests
  SOURCES ${_crypt_tests}/Aes256_test.cpp
  LIBS deskhub_docservices)
kel_add_test(docservices_keyfile_tests
  SOURCES ${_crypt_tests}/CryptoModeKeyFile_test.cpp
  LIBS deskhub_docservices)
kel_add_test(docservices_keychain_tests
  SOURCES ${_crypt_tests}/KelKeychain_test.cpp
  LIBS deskhub_docservices win_crypt)

kel_add_fuzz_target(docservices_keyfile_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/CryptoModeKeyFile_fuzz.cpp
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus/keyfile
  LIBS deskhub_docservices)
# Seeds in fuzz/corpus/keyfile: a file with two entries, one entry written under a short
# key (filler in clear), and a bare header; made by hand with Python's struct module.
