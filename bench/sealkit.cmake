# sealkit: signing and verifying a 15 MB package beside xmlsec1 on the same parts, in process and
# as whole processes in interleaved pairs, the SHA-256 floor and both sides' peak memory.
find_package(OpenSSL 3.0 REQUIRED)
add_executable(sealkit-signing_bench ${CMAKE_CURRENT_LIST_DIR}/sealkit-signing_bench.cpp)
target_link_libraries(sealkit-signing_bench PRIVATE
  sealkit OpenSSL::Crypto benchmark::benchmark kel_warnings)
# Our side of the whole-process pairs: a program that signs or verifies a package file.
add_executable(sealkit-sign-file ${CMAKE_CURRENT_LIST_DIR}/sealkit-sign-file.cpp)
target_link_libraries(sealkit-sign-file PRIVATE sealkit kel_warnings)
add_dependencies(sealkit-signing_bench sealkit-sign-file)
target_compile_definitions(sealkit-signing_bench PRIVATE
  SEALKIT_SIGN_FILE="$<TARGET_FILE:sealkit-sign-file>")
