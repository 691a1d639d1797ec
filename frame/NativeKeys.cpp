/*
 * Looks a native key up in the program's own table, where the first matching row wins, and builds
 * the key press by value; sending it is the caller's job.
 */
#include "NativeKeys.h"

namespace NSKelNativeKeys {

int QtKey(int virtualKey, std::initializer_list<KeyPair> table) {
  for (const KeyPair& pair : table)
    if (pair.virtualKey == virtualKey) return pair.qtKey;
  return 0;
}

QKeyEvent KeyPress(int qtKey, bool alt, bool ctrl, bool shift) {
  Qt::KeyboardModifiers modifiers;
  if (alt) modifiers |= Qt::AltModifier;
  if (ctrl) modifiers |= Qt::ControlModifier;
  if (shift) modifiers |= Qt::ShiftModifier;
  return QKeyEvent(QEvent::KeyPress, qtKey, modifiers, QString(), false, 1);
}

}  // namespace NSKelNativeKeys
