#include <panebridge/QExternalMessageLoop.h>

#include <deskhub/ApplicationManager.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <climits>

QExternalMessageLoop::QExternalMessageLoop(CKelApplicationManager* manager)
    : m_pManager(manager) {
  m_oTimer.setSingleShot(true);
  // Both queued: commands from other threads hop to this object's thread, and the timeout
  // hook never runs inside the timer's own notification.
  connect(&m_oTimer, SIGNAL(timeout()), this, SLOT(slot_onTimeout()), Qt::QueuedConnection);
  connect(this, SIGNAL(onExecuteCommand(void*)), this, SLOT(slot_onExecuteCommand(void*)),
          Qt::QueuedConnection);
}

QExternalMessageLoop::~QExternalMessageLoop() {
  m_oTimer.stop();
}

void QExternalMessageLoop::Run() {
  QCoreApplication::exec();
}

void QExternalMessageLoop::Execute(void* data) {
  emit onExecuteCommand(data);
}

void QExternalMessageLoop::slot_onExecuteCommand(void* data) {
  if (m_pManager) m_pManager->ExternalMessageLoop_OnExecute(data);
}

void QExternalMessageLoop::SetTimer(long milliseconds) {
  // QTimer counts in int: a longer interval waits as long as it can, a negative one not at all.
  m_oTimer.start(static_cast<int>(std::clamp<long>(milliseconds, 0, INT_MAX)));
}

void QExternalMessageLoop::KillTimer() {
  m_oTimer.stop();
}

void QExternalMessageLoop::slot_onTimeout() {
  if (m_pManager) m_pManager->ExternalMessageLoop_OnTimeout();
}

void QExternalMessageLoop::Exit() {
  QCoreApplication* application = QCoreApplication::instance();
  if (!application) return;
  // The core tells the end from the browser's threads: it reaches the application's thread
  // as a queued call there, since quitting is not safe from another thread.
  if (QThread::currentThread() == application->thread())
    QCoreApplication::quit();
  else
    QMetaObject::invokeMethod(application, "quit", Qt::QueuedConnection);
}
