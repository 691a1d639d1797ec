# sealkit: signing and verifying a 15 MB package beside xmlsec1 on the same parts, the SHA-256
# floor and the signer's peak memory.
find_package(OpenSSL 3.0 REQUIRED)
add_executable(sealkit-signing_bench ${CMAKE_CURRENT_LIST_DIR}/sealkit-signing_bench.cpp)
target_link_libraries(sealkit-signing_bench PRIVATE
  sealkit OpenSSL::Crypto benchmark::benchmark kel_warnings)
