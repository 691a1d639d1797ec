// Signing and verifying a 15 MB OOXML package with sealkit, beside xmlsec1 signing and
// verifying a detached signature over the same parts in the same run, beside one SHA-256 pass
// over the parts, and the signer's peak memory beside the package size.
#include <sealkit/Certificate.h>
#include <sealkit/OOXMLSigner.h>
#include <sealkit/OOXMLVerifier.h>

#include <benchmark/benchmark.h>

#include "QuietProcess.h"
#include <openssl/evp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr size_t kMediaSize = 12 * 1024 * 1024;  // one stored picture or video
constexpr int kXmlParts = 30;                    // and 3 MB of XML, deflated
constexpr size_t kXmlPartSize = 100 * 1024;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// True when the program exits with 0.
bool Run(const std::vector<std::string>& arguments) {
  return benchprocess::RunMeasured(arguments).ok;
}

std::string XmlText(std::mt19937& random, size_t size) {
  static const char* const kWords[] = {"signed", "package", "word",   "table",  "relationship",
                                       "digest", "archive", "office", "sealed", "part"};
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"x\">";
  while (text.size() + 40 < size)
    text += std::string("<w:p><w:t>") + kWords[random() % 10] + " " + kWords[random() % 10] +
            "</w:t></w:p>";
  return text + "</w:document>";
}

// The package's parts on disk, its zip (made by Python's zipfile as other producers would: the
// media stored, the XML deflated), a key and certificate, and xmlsec1's detached templates.
struct Fixture {
  fs::path folder;
  fs::path parts;
  std::string zip;
  std::string signedZip;
  std::string allParts;  // the signed parts one after another, for the floor
  size_t partBytes = 0;
  std::unique_ptr<ICertificate> certificate;

  Fixture() {
    folder = fs::temp_directory_path() / ("sealkit-bench-" + std::to_string(getpid()));
    parts = folder / "parts";
    std::mt19937 random(5);
    std::string media(kMediaSize, '\0');
    for (char& c : media) c = static_cast<char>(random());
    std::map<std::string, std::string> files = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas."
         "openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default "
         "Extension=\"xml\" ContentType=\"application/xml\"/><Default Extension=\"bin\" "
         "ContentType=\"application/octet-stream\"/></Types>"},
        {"_rels/.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas."
         "openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http:"
         "//schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"word/document0.xml\"/></Relationships>"},
        {"word/media/video.bin", media},
    };
    for (int i = 0; i < kXmlParts; ++i)
      files["word/document" + std::to_string(i) + ".xml"] = XmlText(random, kXmlPartSize);
    std::string references;
    for (const auto& [name, bytes] : files) {
      WriteAll(parts / name, bytes);
      if (name.find(".rels") != std::string::npos || name[0] == '[') continue;
      partBytes += bytes.size();
      allParts += bytes;
      references += "<Reference URI=\"file://" + (parts / name).string() +
                    "\"><DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>"
                    "<DigestValue/></Reference>";
    }
    const fs::path zipPath = folder / "package.docx";
    if (!Run({"/usr/bin/python3", "-c",
              "import os, sys, zipfile\n"
              "root, out = sys.argv[1], sys.argv[2]\n"
              "with zipfile.ZipFile(out, 'w') as z:\n"
              "    for folder, _, files in sorted(os.walk(root)):\n"
              "        for name in sorted(files):\n"
              "            path = os.path.join(folder, name)\n"
              "            method = zipfile.ZIP_STORED if name.endswith('.bin') else "
              "zipfile.ZIP_DEFLATED\n"
              "            z.write(path, os.path.relpath(path, root), method)\n",
              parts.string(), zipPath.string()}) ||
        !Run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
              (folder / "key.pem").string(), "-out", (folder / "cert.pem").string(), "-days", "2",
              "-subj", "/CN=Bench Signer"}))
      std::abort();
    zip = ReadAll(zipPath);
    WriteAll(folder / "template.xml",
             "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
             "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/"
             "REC-xml-c14n-20010315\"/><SignatureMethod Algorithm=\"http://www.w3.org/2001/04/"
             "xmldsig-more#rsa-sha256\"/>" +
                 references + "</SignedInfo><SignatureValue/></Signature>");
    if (!XmlsecSign()) std::abort();
    certificate.reset(NSCertificate::FromFiles((folder / "key.pem").wstring(), "",
                                               (folder / "cert.pem").wstring(), ""));
    if (!certificate) std::abort();
  }
  ~Fixture() { fs::remove_all(folder); }

  std::vector<std::string> XmlsecSignCommand() const {
    return {"xmlsec1", "--sign", "--privkey-pem", (folder / "key.pem").string(),
            "--enabled-reference-uris", "local", "--output", (folder / "signed.xml").string(),
            (folder / "template.xml").string()};
  }
  std::vector<std::string> XmlsecVerifyCommand() const {
    return {"xmlsec1", "--verify", "--pubkey-cert-pem", (folder / "cert.pem").string(),
            "--enabled-reference-uris", "local", (folder / "signed.xml").string()};
  }
  bool XmlsecSign() const { return Run(XmlsecSignCommand()); }
  benchprocess::ProcessCost XmlsecSignIntoNewFile() const {
    fs::remove(folder / "signed.xml");
    return benchprocess::RunMeasured(XmlsecSignCommand());
  }
  benchprocess::ProcessCost SignIntoNewFile() const {
    fs::remove(folder / "package-signed.docx");
    return benchprocess::RunMeasured(SignFileCommand());
  }
  bool XmlsecVerify() const { return Run(XmlsecVerifyCommand()); }
  // Our whole process: the package file signed into another file, and that file verified.
  std::vector<std::string> SignFileCommand() const {
    return {SEALKIT_SIGN_FILE,
            "sign",
            (folder / "package.docx").string(),
            (folder / "package-signed.docx").string(),
            (folder / "key.pem").string(),
            (folder / "cert.pem").string()};
  }
  std::vector<std::string> VerifyFileCommand() const {
    return {SEALKIT_SIGN_FILE, "verify", (folder / "package-signed.docx").string()};
  }
  // The package signed by sealkit, as the caller gets it; null on failure.
  std::unique_ptr<unsigned char[]> Sign(unsigned int& length) const {
    COOXMLSigner signer(reinterpret_cast<const unsigned char*>(zip.data()),
                        static_cast<unsigned int>(zip.size()), certificate.get());
    unsigned char* data = nullptr;
    length = 0;
    if (signer.Sign(data, length) != 0) return nullptr;
    return std::unique_ptr<unsigned char[]>(data);
  }
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

// Seconds per iteration of each benchmark, for the ratios reported at the end.
std::map<std::string, double>& Seconds() {
  static std::map<std::string, double> seconds;
  return seconds;
}

template <typename Work>
void Measure(benchmark::State& state, const char* name, Work work) {
  Fixture& fixture = TheFixture();
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!work(fixture)) {
      state.SkipWithError("the work failed");
      return;
    }
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  Seconds()[name] = total / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixture.partBytes));
}

void BM_SealkitSign(benchmark::State& state) {
  Measure(state, "sign", [](Fixture& f) {
    unsigned int length = 0;
    return f.Sign(length) != nullptr;
  });
}

void BM_XmlsecSign(benchmark::State& state) {
  Measure(state, "xmlsec sign", [](Fixture& f) { return f.XmlsecSign(); });
}

void BM_SealkitVerify(benchmark::State& state) {
  Fixture& fixture = TheFixture();
  if (fixture.signedZip.empty()) {
    unsigned int length = 0;
    const auto data = fixture.Sign(length);
    if (data) fixture.signedZip.assign(reinterpret_cast<const char*>(data.get()), length);
  }
  Measure(state, "verify", [](Fixture& f) {
    COOXMLVerifier verifier(reinterpret_cast<const unsigned char*>(f.signedZip.data()),
                            static_cast<unsigned int>(f.signedZip.size()));
    return verifier.GetSignatureCount() == 1 &&
           verifier.GetSignature(0)->GetValid() == CSealkit::kValid;
  });
}

void BM_XmlsecVerify(benchmark::State& state) {
  Measure(state, "xmlsec verify", [](Fixture& f) { return f.XmlsecVerify(); });
}

// The floor: one SHA-256 pass over the parts' bytes, already in memory.
void BM_Sha256Floor(benchmark::State& state) {
  Measure(state, "sha256", [](Fixture& f) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    return EVP_Digest(f.allParts.data(), f.allParts.size(), digest, &size, EVP_sha256(), nullptr) ==
           1;
  });
}

// Heap bytes in use and their peak, counted by the global allocation functions below (every
// C++ allocation of the program and of sealkit; the few buffers that OpenSSL, zlib and minizip
// take with malloc are left out).
std::atomic<size_t> g_liveBytes{0};
std::atomic<size_t> g_peakBytes{0};

void CountAllocation(void* block) {
  if (!block) return;
  const size_t live = g_liveBytes += malloc_usable_size(block);
  size_t peak = g_peakBytes.load();
  while (live > peak && !g_peakBytes.compare_exchange_weak(peak, live)) {
  }
}

// Peak heap use of one signing (the archive it hands back included) above what the program
// held before, beside the package size.
void BM_SignPeakMemory(benchmark::State& state) {
  Fixture& fixture = TheFixture();
  double ratio = 0;
  for (auto _ : state) {
    const size_t before = g_liveBytes.load();
    g_peakBytes = before;
    unsigned int length = 0;
    if (!fixture.Sign(length)) {
      state.SkipWithError("signing failed");
      return;
    }
    ratio =
        static_cast<double>(g_peakBytes.load() - before) / static_cast<double>(fixture.zip.size());
  }
  state.counters["peak_over_package"] = ratio;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Ours and the peer as whole processes, one after the other in each pair, so that both see the
// same load; the medians of both, the median of the pairs' ratios with its lowest and highest.
struct Pairs {
  std::vector<double> ours, peer, ratios, oursCpu, peerCpu, oursMemory, peerMemory;

  bool Add(const benchprocess::ProcessCost& our, const benchprocess::ProcessCost& their) {
    if (!our.ok || !their.ok) return false;
    ours.push_back(our.seconds);
    peer.push_back(their.seconds);
    ratios.push_back(our.seconds / their.seconds);
    oursCpu.push_back(our.cpuSeconds);
    peerCpu.push_back(their.cpuSeconds);
    return true;
  }
  // Three runs of each under GNU time, after the timed pairs.
  bool AddMemory(const std::vector<std::string>& our, const std::vector<std::string>& their,
                 const fs::path& report) {
    for (int i = 0; i < 3; ++i) {
      oursMemory.push_back(benchprocess::PeakMegabytes(our, report.string()));
      peerMemory.push_back(benchprocess::PeakMegabytes(their, report.string()));
      if (oursMemory.back() < 0 || peerMemory.back() < 0) return false;
    }
    return true;
  }
  // `floorCpu`: the SHA-256 pass's processor seconds, for the processor-time ratio.
  void Print(const char* work, double floorSeconds, double floorCpu) const {
    std::printf(
        "%s, %zu pairs: wall ours %.1f ms, peer %.1f ms; ours / peer %.2f (%.2f-%.2f); ours / "
        "SHA-256 %.2f\n  processor time ours %.1f ms, peer %.1f ms, ours / peer %.2f, ours / "
        "SHA-256 %.2f; peak memory ours %.1f MB, peer %.1f MB, ratio %.2f\n",
        work, ratios.size(), 1000 * Median(ours), 1000 * Median(peer), Median(ratios),
        *std::min_element(ratios.begin(), ratios.end()),
        *std::max_element(ratios.begin(), ratios.end()), Median(ours) / floorSeconds,
        1000 * Median(oursCpu), 1000 * Median(peerCpu), Median(oursCpu) / Median(peerCpu),
        Median(oursCpu) / floorCpu, Median(oursMemory), Median(peerMemory),
        Median(oursMemory) / Median(peerMemory));
  }
};

// Fifteen interleaved pairs of whole processes for signing (ours: the package file signed into a
// new file, replaced durably, fsync included; xmlsec1: the same parts signed by file URI, its
// 5 KB signature written without sync) and for verifying, beside one SHA-256 pass over the
// package's bytes in memory (one pass beside each pair, the median taken), and both sides'
// peak memory.
void BM_WholeProcessPairs(benchmark::State& state) {
  Fixture& fixture = TheFixture();
  constexpr int kPairs = 15;
  for (auto _ : state) {
    std::vector<double> floors, floorsCpu;
    Pairs sign, signNew, verify;
    for (int i = 0; i < kPairs; ++i) {
      // One floor pass per pair, so that the floor sees the load the pair saw.
      unsigned char digest[EVP_MAX_MD_SIZE];
      unsigned int size = 0;
      const auto start = std::chrono::steady_clock::now();
      const std::clock_t cpuStart = std::clock();
      EVP_Digest(fixture.zip.data(), fixture.zip.size(), digest, &size, EVP_sha256(), nullptr);
      floorsCpu.push_back(static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC);
      floors.push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

      const bool oursFirst = i % 2 == 0;  // neither side always runs on a warmer cache
      benchprocess::ProcessCost our, their;
      if (oursFirst) our = benchprocess::RunMeasured(fixture.SignFileCommand());
      their = benchprocess::RunMeasured(fixture.XmlsecSignCommand());
      if (!oursFirst) our = benchprocess::RunMeasured(fixture.SignFileCommand());
      if (!sign.Add(our, their)) return state.SkipWithError("signing failed");
      // Again into new files: the previous outputs removed first, outside the timing, so
      // that freeing the replaced 12.8 MB file (a trim on disks mounted with discard) is
      // not counted.
      if (oursFirst) our = fixture.SignIntoNewFile();
      their = fixture.XmlsecSignIntoNewFile();
      if (!oursFirst) our = fixture.SignIntoNewFile();
      if (!signNew.Add(our, their)) return state.SkipWithError("signing failed");
      if (oursFirst) our = benchprocess::RunMeasured(fixture.VerifyFileCommand());
      their = benchprocess::RunMeasured(fixture.XmlsecVerifyCommand());
      if (!oursFirst) our = benchprocess::RunMeasured(fixture.VerifyFileCommand());
      if (!verify.Add(our, their)) return state.SkipWithError("verifying failed");
    }
    const fs::path report = fixture.folder / "time.txt";
    if (!sign.AddMemory(fixture.SignFileCommand(), fixture.XmlsecSignCommand(), report) ||
        !signNew.AddMemory(fixture.SignFileCommand(), fixture.XmlsecSignCommand(), report) ||
        !verify.AddMemory(fixture.VerifyFileCommand(), fixture.XmlsecVerifyCommand(), report))
      return state.SkipWithError("GNU time failed");
    const double floor = Median(floors);
    const double floorCpu = Median(floorsCpu);
    std::printf("SHA-256 over the %.1f MB package: %.1f ms wall, %.1f ms processor time\n",
                static_cast<double>(fixture.zip.size()) / 1e6, 1000 * floor, 1000 * floorCpu);
    sign.Print("sign, replacing the previous output", floor, floorCpu);
    signNew.Print("sign, into a new file", floor, floorCpu);
    verify.Print("verify", floor, floorCpu);
    state.counters["sign_over_xmlsec"] = Median(sign.ratios);
    state.counters["verify_over_xmlsec"] = Median(verify.ratios);
    state.counters["sign_over_sha256"] = Median(sign.ours) / floor;
    state.counters["sign_cpu_over_sha256"] = Median(sign.oursCpu) / floorCpu;
    state.counters["sign_new_over_xmlsec"] = Median(signNew.ratios);
    state.counters["sign_new_over_sha256"] = Median(signNew.ours) / floor;
    state.counters["sign_memory_over_xmlsec"] = Median(sign.oursMemory) / Median(sign.peerMemory);
  }
}

// Verifying alone, as the editors core verifies a document it opens (the file read in place):
// interleaved pairs of whole processes beside xmlsec1 --verify, a control of xmlsec1 against
// itself in the same rounds, the load average before and after, and both sides' peak memory.
void BM_VerifyPairs(benchmark::State& state) {
  Fixture& fixture = TheFixture();
  constexpr int kPairs = 15;
  if (!benchprocess::RunMeasured(fixture.SignFileCommand()).ok ||
      !benchprocess::RunMeasured(fixture.XmlsecSignCommand()).ok)
    return state.SkipWithError("signing failed");
  for (auto _ : state) {
    const double loadBefore = benchprocess::LoadAverage();
    Pairs verify, control;
    for (int i = 0; i < kPairs; ++i) {
      const bool oursFirst = i % 2 == 0;
      benchprocess::ProcessCost our, their;
      if (oursFirst) our = benchprocess::RunMeasured(fixture.VerifyFileCommand());
      their = benchprocess::RunMeasured(fixture.XmlsecVerifyCommand());
      if (!oursFirst) our = benchprocess::RunMeasured(fixture.VerifyFileCommand());
      const benchprocess::ProcessCost first =
          benchprocess::RunMeasured(fixture.XmlsecVerifyCommand());
      const benchprocess::ProcessCost second =
          benchprocess::RunMeasured(fixture.XmlsecVerifyCommand());
      if (!verify.Add(our, their) || !control.Add(first, second))
        return state.SkipWithError("verifying failed");
    }
    const double loadAfter = benchprocess::LoadAverage();
    if (!verify.AddMemory(fixture.VerifyFileCommand(), fixture.XmlsecVerifyCommand(),
                          fixture.folder / "time.txt"))
      return state.SkipWithError("GNU time failed");
    std::printf(
        "verify, %zu pairs, load %.2f then %.2f: wall ours %.1f ms, peer %.1f ms, ours / peer "
        "%.2f (%.2f-%.2f); processor time ours / peer %.2f; control peer / peer %.2f "
        "(%.2f-%.2f); peak memory ours %.1f MB, peer %.1f MB, ratio %.2f\n",
        verify.ratios.size(), loadBefore, loadAfter, 1000 * Median(verify.ours),
        1000 * Median(verify.peer), Median(verify.ratios),
        *std::min_element(verify.ratios.begin(), verify.ratios.end()),
        *std::max_element(verify.ratios.begin(), verify.ratios.end()),
        Median(verify.oursCpu) / Median(verify.peerCpu), Median(control.ratios),
        *std::min_element(control.ratios.begin(), control.ratios.end()),
        *std::max_element(control.ratios.begin(), control.ratios.end()),
        Median(verify.oursMemory), Median(verify.peerMemory),
        Median(verify.oursMemory) / Median(verify.peerMemory));
    state.counters["verify_over_xmlsec"] = Median(verify.ratios);
    state.counters["control_xmlsec_over_xmlsec"] = Median(control.ratios);
    state.counters["verify_memory_over_xmlsec"] =
        Median(verify.oursMemory) / Median(verify.peerMemory);
    state.counters["load"] = loadAfter;
  }
}

void BM_Ratios(benchmark::State& state) {
  for (auto _ : state) {
  }
  const auto& s = Seconds();
  if (s.size() < 5) return;
  state.counters["sign_over_xmlsec"] = s.at("sign") / s.at("xmlsec sign");
  state.counters["verify_over_xmlsec"] = s.at("verify") / s.at("xmlsec verify");
  state.counters["sign_over_sha256"] = s.at("sign") / s.at("sha256");
  state.counters["verify_over_sha256"] = s.at("verify") / s.at("sha256");
}

BENCHMARK(BM_Sha256Floor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SealkitSign)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XmlsecSign)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SealkitVerify)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XmlsecVerify)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SignPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ratios)->Iterations(1);
BENCHMARK(BM_WholeProcessPairs)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyPairs)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

void* operator new(size_t size) {
  void* block = std::malloc(size ? size : 1);
  if (!block) throw std::bad_alloc();
  CountAllocation(block);
  return block;
}
void* operator new[](size_t size) {
  return operator new(size);
}
void operator delete(void* block) noexcept {
  if (!block) return;
  g_liveBytes -= malloc_usable_size(block);
  std::free(block);
}
void operator delete[](void* block) noexcept {
  operator delete(block);
}
void operator delete(void* block, size_t) noexcept {
  operator delete(block);
}
void operator delete[](void* block, size_t) noexcept {
  operator delete(block);
}

BENCHMARK_MAIN();
