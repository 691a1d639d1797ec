# deskhub benchmarks.
if(TARGET deskhub_docservices)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(BENCH_CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
  # Document encryption beside its floor (key derivation, one AES and one HMAC pass) and
  # beside msoffcrypto-tool decrypting the same package.
  add_executable(deskhub-encryption_bench ${CMAKE_CURRENT_LIST_DIR}/deskhub-encryption_bench.cpp)
  target_link_libraries(deskhub-encryption_bench PRIVATE
    deskhub_docservices PkgConfig::BENCH_CRYPTOPP benchmark::benchmark_main kel_warnings)
endif()
