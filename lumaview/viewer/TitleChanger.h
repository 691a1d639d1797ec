// How the picture view reports the name of the picture it shows.
#pragma once

#include <QString>

class CTitleChanger {
 public:
  virtual void OnTitleChanged(const QString& fileName) = 0;

 protected:
  ~CTitleChanger() = default;
};
