// One libVLC instance. Media objects and players are made on an instance and must go before
// it. GUI thread.
#pragma once

#include <QObject>
#include <QStringList>

struct libvlc_instance_t;

class VlcInstance : public QObject {
  Q_OBJECT

 public:
  // A libVLC instance started with the arguments. When libVLC cannot start (no plug-ins),
  // status() is false and media and players made on it do nothing.
  explicit VlcInstance(const QStringList& args, QObject* parent = nullptr);
  ~VlcInstance() override;

  bool status() const { return m_pCore != nullptr; }
  // Borrowed; null when libVLC did not start.
  libvlc_instance_t* core() const { return m_pCore; }

 private:
  libvlc_instance_t* m_pCore = nullptr;
};
