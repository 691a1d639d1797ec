// The custom scheme's texts that pages, the bridge's script layer and the host's
// scheme handler must spell alike: the address prefix under which local files are
// served, and the marker that appends a byte range to such a path. ASCII, so they
// read the same as UTF-8 and as wide text.
//
// Constants; any thread.
#pragma once

// A local file's address is this prefix followed by its path.
inline constexpr char kKelLocalFilePrefix[] = "veveveduve://fonts/";

// Separates a path from its range parameters: "<path>M<start>M<length>" with M the
// marker.
inline constexpr char kKelRangeMarker[] = "__kelworkbench__param__";
