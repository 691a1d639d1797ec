// The start page hears whether any editor is open.
#include "ApplicationManager_p.h"

#include <deskhub/CefView.h>

#include "bridge/PageAccess.h"
#include "views/CefView_p.h"
#include "views/MainView.h"

// Despite the name, a yes or no is sent and not a number, so the search can stop at the first
// editor.
void CKelApplicationManager_Private::SendEditorsCount() {
  bool editors = false;
  for (const CViewUse& view : m_oViews.UseAll()) {
    if (view->GetType() == cvwtEditor) {
      editors = true;
      break;
    }
  }
  // Held until the end of the call, so the view stays in use while its browser runs the script.
  const CViewUse main = MainViewOf(this);
  CefRefPtr<CefBrowser> browser = main ? main.Private()->Browser() : nullptr;
  if (!browser) return;
  ExecuteInEveryFrame(browser, std::string("(function(){if (window.onChangeEditorsCount) "
                                           "window.onChangeEditorsCount(") +
                                   (editors ? "true" : "false") + ");})();");
}
