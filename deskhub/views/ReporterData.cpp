// Which reporter data records exist, so that a pointer the host hands back can be
// checked by its address without reading it.
#include <deskhub/CefView.h>

#include <mutex>
#include <set>

namespace {

std::mutex& LiveLock() {
  static std::mutex* lock = new std::mutex();  // never destroyed: records may outlive statics
  return *lock;
}

std::set<const CKelReporterData*>& Live() {
  static auto* live = new std::set<const CKelReporterData*>();
  return *live;
}

void Enter(const CKelReporterData* data) {
  std::lock_guard<std::mutex> guard(LiveLock());
  Live().insert(data);
}

}  // namespace

CKelReporterData::CKelReporterData() { Enter(this); }

CKelReporterData::CKelReporterData(const CKelReporterData& other)
    : ReporterId(other.ReporterId),
      ParentId(other.ParentId),
      Url(other.Url),
      LocalRecoverFolder(other.LocalRecoverFolder),
      Version(other.Version),
      CryptoInfo(other.CryptoInfo) {
  Enter(this);
}

CKelReporterData::~CKelReporterData() {
  std::lock_guard<std::mutex> guard(LiveLock());
  Live().erase(this);
}

bool CKelReporterData::IsLive(const CKelReporterData* data) {
  std::lock_guard<std::mutex> guard(LiveLock());
  return Live().count(data) != 0;
}
