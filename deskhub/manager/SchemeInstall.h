// Not part of the interface: the browser process's start-up installs the custom
// scheme's handler factory once the framework runs.
//
// Threads: the host's main thread.
#pragma once

class CKelApplicationManager;

// The framework's answer. Main thread, once.
bool InstallKelSchemeFactory(CKelApplicationManager* manager);
