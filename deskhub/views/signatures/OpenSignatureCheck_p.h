// Not part of the interface: the signatures of a document the view opens, read on the
// open conversion's thread.
//
// Threads: the open conversion's thread.
#pragma once

#include "docservices/FileConverterToEditor.h"

#include <functional>
#include <memory>
#include <string>

class COOXMLVerifier;

namespace NSOpenSignatures {
// The verifier of a signed OOXML package (format codes 65, 85, 86, 129, 257) at path;
// null for other formats, packages without signature parts, unreadable or damaged
// files, and password-protected packages (this build cannot decrypt them). The verifier
// reads the file in place and keeps it open until it is destroyed or removes a signature.
std::unique_ptr<COOXMLVerifier> ReadSignatures(const std::wstring& path, int format);
}  // namespace NSOpenSignatures

// The view's open converter: after a successful conversion it hands the opened copy's
// signatures (or null) to m_fOnSignatures, on the converter thread. Set the inputs while
// the thread stands still, like the base's.
class CSignatureCheckingConverter : public CKELFileConverterToEditor {
 public:
  bool m_bSignatureSupport = false;  // off: signatures are not looked at
  std::function<void(std::unique_ptr<COOXMLVerifier>)> m_fOnSignatures;
  // Called when a native-viewer document's copy is ready, on the converter thread.
  std::function<void()> m_fOnNativeViewer;

 protected:
  void CheckSignatures(const std::wstring& copyPath) override;
  void OnNativeViewerDocument() override {
    if (m_fOnNativeViewer) m_fOnNativeViewer();
  }
};
