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
)
target_link_libraries(deskhub_docservices PUBLIC win_storage PRIVATE PkgConfig::CRYPTOPP)

set(_crypt_tests ${CMAKE_CURRENT_LIST_DIR}/tests)
kel_add_test(docservices_ecma_tests
  SOURCES ${_crypt_tests}/EcmaEncryption_test.cpp
  LIBS deskhub_docservices PkgConfig::CRYPTOPP ZLIB::ZLIB)
