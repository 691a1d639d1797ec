// The caption buttons' view of the window they belong to.
#pragma once

class ICaptionInterface {
 public:
  virtual void OnMinimize() = 0;
  virtual void OnMaximize() = 0;
  // The window's answer to its close button.
  virtual bool OnClose() = 0;

 protected:
  ~ICaptionInterface() = default;
};
