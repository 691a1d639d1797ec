// Which document folders the browser announced to which frame of this renderer
// process: the local document folder, and the folder of an encrypted document it
// opened. The folders a page's handler writes into are only ever ones the browser
// named for that page's own frame, so that no page can point those writes
// elsewhere. Renderer main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace kel_client_renderer {

// The browser opened the local document in folder for the frame; replaces what the
// frame had.
void AnnounceLocalDocumentFolder(int64_t frameId, const std::wstring& folder);
// Whether folder is the one last announced for the frame (never an empty folder).
bool IsAnnouncedLocalDocumentFolder(int64_t frameId, const std::wstring& folder);
// The same for the folder of the encrypted document opened in the frame.
void AnnounceCryptDocumentFolder(int64_t frameId, const std::wstring& folder);
bool IsAnnouncedCryptDocumentFolder(int64_t frameId, const std::wstring& folder);
// The frame's page went: its announcements go with it.
void ForgetLocalDocumentFolder(int64_t frameId);

}  // namespace kel_client_renderer
