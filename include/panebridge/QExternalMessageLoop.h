// The core's external message loop on the Qt event loop. Commands handed to Execute from
// any thread reach the manager's ExternalMessageLoop_OnExecute on the thread that owns this
// object, in the order they were given; the single-shot timer reaches
// ExternalMessageLoop_OnTimeout there too, always on a later pass of the loop.
//
// Ownership: made by QKelApplicationManager::GetExternalMessageLoop (or directly) for one
// manager, which must outlive it; the pointers given to Execute belong to the manager's hook.
// Commands still queued when the object is destroyed are dropped.
// Threads: Execute and Exit from any thread; Run, SetTimer and KillTimer on the owning thread.
#pragma once

#include <panebridge/PanebridgeExport.h>

#include <deskhub/ExternalMessageLoop.h>

#include <QObject>
#include <QTimer>

class CKelApplicationManager;

class PANEBRIDGE_EXPORT QExternalMessageLoop : public QObject, public IExternalMessageLoop {
  Q_OBJECT

 public:
  explicit QExternalMessageLoop(CKelApplicationManager* manager);
  ~QExternalMessageLoop() override;

  // Runs the application's event loop (QCoreApplication::exec) until Exit.
  void Run() override;
  // Queues the pointer for the owning thread and returns at once.
  void Execute(void* data) override;
  // (Re)starts the single-shot timer with the interval.
  void SetTimer(long milliseconds) override;
  void KillTimer() override;
  // Asks the application's event loop to end; from another thread the request is queued
  // for the application's thread.
  void Exit() override;

 signals:
  void onExecuteCommand(void* data);

 public slots:
  void slot_onExecuteCommand(void* data);
  void slot_onTimeout();

 private:
  QTimer m_oTimer;
  CKelApplicationManager* m_pManager;
};
