#include "vlcqt/Media.h"

#include "vlcqt/Instance.h"

#include <QFile>
#include <QMetaObject>

#include <vlc/vlc.h>

namespace {

constexpr libvlc_event_type_t kEvents[] = {libvlc_MediaParsedChanged,
                                           libvlc_MediaDurationChanged};

}  // namespace

VlcMedia::VlcMedia(const QString& location, bool localFile, VlcInstance* instance)
    : m_sLocation(location) {
  if (!instance || !instance->core() || location.isEmpty()) return;
  const QByteArray bytes = localFile ? QFile::encodeName(location) : location.toUtf8();
  if (bytes.contains('\0')) return;
  m_pCore = localFile ? libvlc_media_new_path(instance->core(), bytes.constData())
                      : libvlc_media_new_location(instance->core(), bytes.constData());
  if (!m_pCore) return;
  libvlc_event_manager_t* events = libvlc_media_event_manager(m_pCore);
  for (libvlc_event_type_t type : kEvents) libvlc_event_attach(events, type, OnEvent, this);
}

// Detaching waits for a callback under way, so no signal is raised on a deleted object.
VlcMedia::~VlcMedia() {
  if (!m_pCore) return;
  libvlc_event_manager_t* events = libvlc_media_event_manager(m_pCore);
  for (libvlc_event_type_t type : kEvents) libvlc_event_detach(events, type, OnEvent, this);
  libvlc_media_parse_stop(m_pCore);
  libvlc_media_release(m_pCore);
}

qint64 VlcMedia::duration() const { return m_pCore ? libvlc_media_get_duration(m_pCore) : -1; }

void VlcMedia::parse() {
  if (m_pCore &&
      libvlc_media_parse_with_options(m_pCore, libvlc_media_parse_local, kParseTimeoutMs) == 0)
    return;
  // Nothing will report an end: say so now, after the caller has returned.
  QMetaObject::invokeMethod(
      this, [this] { emit parsedChanged(false); }, Qt::QueuedConnection);
}

// libVLC's thread calls this through C frames, which nothing may unwind through: an event
// whose signal cannot be queued (memory ran out) is dropped.
void VlcMedia::OnEvent(const libvlc_event_t* event, void* self) {
  auto* media = static_cast<VlcMedia*>(self);
  try {
    switch (event->type) {
      case libvlc_MediaParsedChanged:
        emit media->parsedChanged(event->u.media_parsed_changed.new_status ==
                                  libvlc_media_parsed_status_done);
        break;
      case libvlc_MediaDurationChanged:
        emit media->durationChanged(int(event->u.media_duration_changed.new_duration));
        break;
      default: break;
    }
  } catch (...) {
  }
}
