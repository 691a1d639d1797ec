// The start page hears whether any editor is open.
#include "ApplicationManager_p.h"

#include <deskhub/CefView.h>

#include "bridge/PageAccess.h"
#include "views/CefView_p.h"
#include "views/MainView.h"

void CKelApplicationManager_Private::SendEditorsCount() {
  bool editors = false;
  for (int id : m_pMain->GetViewsId()) {
    CCefView* view = m_pMain->GetViewById(id);
    if (view && view->GetType() == cvwtEditor) {
      editors = true;
      break;
    }
  }
  CCefView_Private* main = CCefView_Private::Of(MainViewOf(this));
  CefRefPtr<CefBrowser> browser = main ? main->Browser() : nullptr;
  if (!browser) return;
  ExecuteInEveryFrame(browser, std::string("(function(){if (window.onChangeEditorsCount) "
                                           "window.onChangeEditorsCount(") +
                                   (editors ? "true" : "false") + ");})();");
}
