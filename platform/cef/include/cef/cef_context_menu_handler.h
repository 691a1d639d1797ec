// Context menus of a page. The framework builds the menu, the client edits it
// before it is shown and hears the command chosen. UI thread of the browser process.
#pragma once

#include <cef/cef_browser.h>

#include <string>
#include <vector>

// The menu's type flags: where the user clicked.
enum cef_context_menu_type_flags_t {
  CM_TYPEFLAG_NONE = 0,
  CM_TYPEFLAG_PAGE = 1 << 0,
  CM_TYPEFLAG_FRAME = 1 << 1,
  CM_TYPEFLAG_LINK = 1 << 2,
  CM_TYPEFLAG_MEDIA = 1 << 3,
  CM_TYPEFLAG_SELECTION = 1 << 4,
  CM_TYPEFLAG_EDITABLE = 1 << 5,
};

enum cef_menu_item_type_t {
  MENUITEMTYPE_NONE = 0,
  MENUITEMTYPE_COMMAND,
  MENUITEMTYPE_CHECK,
  MENUITEMTYPE_RADIO,
  MENUITEMTYPE_SEPARATOR,
  MENUITEMTYPE_SUBMENU,
};

// A menu: an ordered list of items, each a command, check, radio entry, separator
// or submenu. Made by the framework (or by tests) and edited by the client.
class CefMenuModel : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefMenuModel> Create() { return new CefMenuModel(); }

  size_t GetCount() const { return items_.size(); }
  bool Clear() {
    items_.clear();
    return true;
  }
  bool AddSeparator() { return Add(-1, MENUITEMTYPE_SEPARATOR, std::wstring()); }
  bool AddItem(int commandId, const CefString& label) {
    return Add(commandId, MENUITEMTYPE_COMMAND, label.ToWString());
  }
  bool AddCheckItem(int commandId, const CefString& label) {
    return Add(commandId, MENUITEMTYPE_CHECK, label.ToWString());
  }
  bool AddRadioItem(int commandId, const CefString& label, int groupId) {
    (void)groupId;
    return Add(commandId, MENUITEMTYPE_RADIO, label.ToWString());
  }
  CefRefPtr<CefMenuModel> AddSubMenu(int commandId, const CefString& label) {
    Add(commandId, MENUITEMTYPE_SUBMENU, label.ToWString());
    items_.back().submenu = Create();
    return items_.back().submenu;
  }
  // -1 when no item has the id.
  int GetIndexOf(int commandId) const {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].type != MENUITEMTYPE_SEPARATOR && items_[i].commandId == commandId)
        return static_cast<int>(i);
    return -1;
  }
  bool Remove(int commandId) { return RemoveAt(GetIndexOf(commandId)); }
  bool RemoveAt(int index) {
    if (index < 0 || static_cast<size_t>(index) >= items_.size()) return false;
    items_.erase(items_.begin() + index);
    return true;
  }
  int GetCommandIdAt(int index) const { return Valid(index) ? items_[index].commandId : -1; }
  cef_menu_item_type_t GetTypeAt(int index) const {
    return Valid(index) ? items_[index].type : MENUITEMTYPE_NONE;
  }
  CefString GetLabelAt(int index) const {
    return Valid(index) ? CefString(items_[index].label) : CefString();
  }
  CefRefPtr<CefMenuModel> GetSubMenuAt(int index) const {
    return Valid(index) ? items_[index].submenu : nullptr;
  }
  bool SetChecked(int commandId, bool checked) {
    int index = GetIndexOf(commandId);
    if (index < 0) return false;
    items_[index].checked = checked;
    return true;
  }
  bool IsChecked(int commandId) const {
    int index = GetIndexOf(commandId);
    return index >= 0 && items_[index].checked;
  }

 private:
  struct Item {
    int commandId = -1;
    cef_menu_item_type_t type = MENUITEMTYPE_NONE;
    std::wstring label;
    bool checked = false;
    CefRefPtr<CefMenuModel> submenu;
  };
  CefMenuModel() = default;
  bool Valid(int index) const { return index >= 0 && static_cast<size_t>(index) < items_.size(); }
  bool Add(int commandId, cef_menu_item_type_t type, std::wstring label) {
    Item item;
    item.commandId = commandId;
    item.type = type;
    item.label = std::move(label);
    items_.push_back(std::move(item));
    return true;
  }
  std::vector<Item> items_;
};

// Where the menu was asked for.
class CefContextMenuParams : public virtual CefBaseRefCounted {
 public:
  virtual int GetXCoord() = 0;
  virtual int GetYCoord() = 0;
  virtual int GetTypeFlags() = 0;
};

class CefContextMenuHandler : public virtual CefBaseRefCounted {
 public:
  virtual void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefContextMenuParams> params,
                                   CefRefPtr<CefMenuModel> model) {
    (void)browser, (void)frame, (void)params, (void)model;
  }
  // True when the client carried the command out.
  virtual bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefContextMenuParams> params, int commandId,
                                    int eventFlags) {
    (void)browser, (void)frame, (void)params, (void)commandId, (void)eventFlags;
    return false;
  }
};
