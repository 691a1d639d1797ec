// The set-up of the media library: where its plug-ins lie and the arguments every instance
// starts with. GUI thread, before the first VlcInstance.
#pragma once

#include <QString>
#include <QStringList>

namespace VlcCommon {

// The arguments of a new instance: no interface, no user configuration, no on-screen titles,
// quiet logging; then the words of the environment variable KEL_VLC_ARGS (split at white
// space), so that a test or a user can choose outputs such as "--aout=dummy".
QStringList args();

// Adds the folder (made absolute) to the ones libVLC searches for plug-ins (VLC_PLUGIN_PATH);
// the plug-ins Debian installs are found either way. False, and nothing changed, when the
// folder does not exist or holds a ':', at which libVLC would split it into other folders.
bool setPluginPath(const QString& path);

}  // namespace VlcCommon
