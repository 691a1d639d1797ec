// One media (a local file) of a libVLC instance, and its parse for the duration.
//
// Lives on the GUI thread; its signals are raised on libVLC's threads, so receivers on the
// GUI thread get them queued. Deleting the object waits for a signal being raised and
// cancels a parse under way.
#pragma once

#include <QObject>
#include <QString>

struct libvlc_media_t;
struct libvlc_event_t;
class VlcInstance;

class VlcMedia : public QObject {
  Q_OBJECT

 public:
  // With localFile the location is a path and nothing else: no URL scheme, no options.
  // Without it, a URL. core() is null when the location cannot be used or the instance has
  // no libVLC.
  VlcMedia(const QString& location, bool localFile, VlcInstance* instance);
  ~VlcMedia() override;

  libvlc_media_t* core() const { return m_pCore; }
  const QString& currentLocation() const { return m_sLocation; }
  // Milliseconds; -1 while the media library has not determined it.
  qint64 duration() const;
  // Starts reading the file's header for its duration. parsedChanged follows once, when the
  // parse ended, failed or ran out of its time (kParseTimeoutMs); also when it could not
  // start.
  void parse();

  static constexpr int kParseTimeoutMs = 5000;

 signals:
  void parsedChanged(bool parsed);
  void durationChanged(int duration);

 private:
  static void OnEvent(const libvlc_event_t* event, void* self);

  QString m_sLocation;
  libvlc_media_t* m_pCore = nullptr;
};
