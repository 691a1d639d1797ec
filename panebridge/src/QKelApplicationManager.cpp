/*
 * Gives the core's application manager its Qt parts: a message loop and a DPI checker, each
 * created on request and tied to this manager, and a keyboard check that travels as an event to
 * the registered listener.
 */
#include <panebridge/QKelApplicationManager.h>

#include <panebridge/QDpiChecker.h>
#include <panebridge/QExternalMessageLoop.h>

#include <deskhub/MenuEvents.h>

QKelApplicationManager::QKelApplicationManager() = default;

QKelApplicationManager::~QKelApplicationManager() = default;

void QKelApplicationManager::OnNeedCheckKeyboard() {
  NSEditorApi::CKelCefMenuEventListener* listener = GetEventListener();
  if (!listener) return;
  // The listener takes the event's one reference; it asks the GUI thread to check.
  listener->OnEvent(new NSEditorApi::CKelCefMenuEvent(NSEditorApi::MenuEventType::CheckKeyboard));
}

int QKelApplicationManager::GetPlatformKeyboardLayout() {
  // Without platform support the answer is -1 and the base class is not asked.
  if (!IsPlatformKeyboardSupport()) return -1;
  return CKelApplicationManager::GetPlatformKeyboardLayout();
}

IExternalMessageLoop* QKelApplicationManager::GetExternalMessageLoop() {
  return new QExternalMessageLoop(this);
}

CKelDpiChecker* QKelApplicationManager::InitDpiChecker() {
  return new QDpiChecker(this);
}
