// Encrypting a 10 MB document into an agile package, beside the floor of the work it
// cannot avoid (100,000 SHA-512 spins of the password key, AES-256-CBC and HMAC-SHA512
// over the data) and beside msoffcrypto-tool decrypting the package it made.
#include <docservices/EcmaEncryption.h>
#include <win/Storage.h>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <crypto++/aes.h>
#include <crypto++/hmac.h>
#include <crypto++/modes.h>
#include <crypto++/sha.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A whole number of 4096-byte segments (10,485,760 / 4096 = 2,560). BM_Floor steps through its
// buffers in full segments with no code for a shorter tail, so another size must stay a multiple
// of 4096.
constexpr size_t kDocumentSize = 10 * 1024 * 1024;

// A 10 MB zip (stored random bytes) so that msoffcrypto-tool accepts what it decrypts.
struct CFixture {
  fs::path oFolder;
  fs::path oDocument;
  fs::path oPackage;
  CFixture() {
    oFolder = fs::temp_directory_path() / ("deskhub-bench-" + std::to_string(getpid()));
    fs::create_directories(oFolder);
    oDocument = oFolder / "document.docx";
    oPackage = oFolder / "package.docx";
    // The 200 bytes held back leave room for the zip's own headers: a stored entry with this
    // 13-character name adds 124 bytes, so the file ends up 76 bytes short of kDocumentSize.
    const std::string sMake =
        "/usr/bin/python3 -c \"import os, zipfile; z = zipfile.ZipFile('" + oDocument.string() +
        "', 'w', zipfile.ZIP_STORED); z.writestr('word/data.bin', os.urandom(" +
        std::to_string(kDocumentSize - 200) + ")); z.close()\"";
    if (std::system(sMake.c_str()) != 0) std::abort();
  }
  ~CFixture() { fs::remove_all(oFolder); }
};

// Built on the first call, so the benchmarks that need no files do not wait for Python, and
// destroyed at normal exit, which removes the folder with what the benchmarks left in it.
CFixture& Fixture() {
  static CFixture oFixture;
  return oFixture;
}

void BM_EncryptFileToPackage(benchmark::State& oState) {
  CFixture& oFixture = Fixture();
  for (auto _ : oState) {
    if (!EncryptFileToPackage(oFixture.oDocument.wstring(), oFixture.oPackage.wstring(), L"Pw-1234",
                              L"")) {
      oState.SkipWithError("encryption failed");
      break;
    }
  }
  oState.SetBytesProcessed(
      static_cast<int64_t>(oState.iterations() * fs::file_size(oFixture.oDocument)));
}
BENCHMARK(BM_EncryptFileToPackage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same work without the files: read, compound-file writing and the rename left out.
void BM_EncryptInMemory(benchmark::State& oState) {
  std::vector<uint8_t> arData(kDocumentSize, 0x5A);
  for (auto _ : oState) {
    // Parameters and encryptor are made anew in each iteration so that none starts with state left
    // by the one before.
    CRYPT::ECMAEncryptionParams oParams;
    oParams.nHashAlgorithm = 5;
    oParams.nKeySize = 32;
    oParams.nHashSize = 64;
    CRYPT::ECMAEncryptor oEncryptor;
    oEncryptor.SetCryptData(oParams);
    oEncryptor.SetPassword(L"Pw-1234");
    std::unique_ptr<unsigned char[]> pPackage;
    const uint32_t nPackage =
        oEncryptor.Encrypt(arData.data(), static_cast<uint32_t>(arData.size()), pPackage);
    // Works on the finished package and the length Encrypt returned, so it has to follow Encrypt.
    // The buffer stays owned by pPackage and is freed at the end of the iteration.
    oEncryptor.UpdateDataIntegrity(pPackage.get(), nPackage);
    oEncryptor.GetCryptData(oParams);
    benchmark::DoNotOptimize(pPackage.get());
  }
  oState.SetBytesProcessed(static_cast<int64_t>(oState.iterations() * kDocumentSize));
}
BENCHMARK(BM_EncryptInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Floor(benchmark::State& oState) {
  std::vector<uint8_t> arData(kDocumentSize, 0x5A), arOut(kDocumentSize);
  const uint8_t arKey[32] = {1}, arIv[16] = {2};
  for (auto _ : oState) {
    CryptoPP::SHA512 oHash;
    uint8_t arSpin[68] = {}, arDigest[64] = {};
    // Each spin hashes 68 bytes, the 4-byte counter followed by the 64-byte digest of the spin
    // before (zeros for the first). Every spin depends on the last, so the 100,000 cannot be run
    // side by side.
    for (uint32_t i = 0; i < 100000; ++i) {
      memcpy(arSpin, &i, 4);
      memcpy(arSpin + 4, arDigest, 64);
      oHash.CalculateDigest(arDigest, arSpin, sizeof(arSpin));
    }
    CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption oAes(arKey, sizeof(arKey), arIv);
    for (size_t nAt = 0; nAt < kDocumentSize; nAt += 4096) {
      // Going back to the same IV starts a new CBC chain for each segment, while the key is set up
      // only once. 4096 is a multiple of the 16-byte AES block, so no padding is needed.
      oAes.Resynchronize(arIv);
      oAes.ProcessData(arOut.data() + nAt, arData.data() + nAt, 4096);
    }
    CryptoPP::HMAC<CryptoPP::SHA512> oMac(arKey, sizeof(arKey));
    uint8_t arMac[64];
    oMac.CalculateDigest(arMac, arOut.data(), arOut.size());
    benchmark::DoNotOptimize(arDigest);
    benchmark::DoNotOptimize(arMac);
  }
  oState.SetBytesProcessed(static_cast<int64_t>(oState.iterations() * kDocumentSize));
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->UseRealTime();

// The package's compound file alone: 10 MB through StgCreateDocfile in writes of the
// given size, committed; the file is replaced on each run.
void BM_StorageWrite(benchmark::State& oState) {
  CFixture& oFixture = Fixture();
  const std::wstring sPath = (oFixture.oFolder / "storage.cfb").wstring();
  const std::vector<uint8_t> arData(kDocumentSize, 0xA5);
  // An argument of 10,485,760 gives a single write, 4096 gives 2,560.
  const size_t nChunk = static_cast<size_t>(oState.range(0));
  const DWORD nMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
  for (auto _ : oState) {
    IStorage* pStorage = nullptr;
    IStream* pStream = nullptr;
    // The && chain keeps CreateStream from being called when no storage was created, and a false
    // bDone skips the writes and the commit that follow.
    bool bDone = StgCreateDocfile(sPath.c_str(), nMode, 0, &pStorage) == S_OK &&
                 pStorage->CreateStream(L"EncryptedPackage", nMode, 0, 0, &pStream) == S_OK;
    for (size_t nAt = 0; bDone && nAt < arData.size(); nAt += nChunk)
      bDone = pStream->Write(arData.data() + nAt,
                             static_cast<ULONG>(std::min(nChunk, arData.size() - nAt)),
                             nullptr) == S_OK;
    bDone = bDone && pStorage->Commit(STGC_DEFAULT) == S_OK;
    // Released on failure too, before the loop is left, and the stream goes before the storage
    // that holds it.
    if (pStream) pStream->Release();
    if (pStorage) pStorage->Release();
    if (!bDone) {
      oState.SkipWithError("writing failed");
      break;
    }
  }
  oState.SetBytesProcessed(static_cast<int64_t>(oState.iterations() * kDocumentSize));
}
BENCHMARK(BM_StorageWrite)
    ->Arg(kDocumentSize)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_MsoffcryptoDecrypt(benchmark::State& oState) {
  CFixture& oFixture = Fixture();
  // Done once ahead of the loop, so only the decryption is timed.
  if (!EncryptFileToPackage(oFixture.oDocument.wstring(), oFixture.oPackage.wstring(), L"Pw-1234",
                            L"")) {
    oState.SkipWithError("encryption failed");
    return;
  }
  const std::string sCommand = "msoffcrypto-tool -p Pw-1234 '" + oFixture.oPackage.string() +
                               "' '" + (oFixture.oFolder / "decrypted.docx").string() + "'";
  for (auto _ : oState) {
    if (std::system(sCommand.c_str()) != 0) {
      oState.SkipWithError("msoffcrypto-tool failed");
      break;
    }
  }
}
// The work runs in a child process, whose processor time the default timing would miss, hence the
// wall clock.
BENCHMARK(BM_MsoffcryptoDecrypt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
