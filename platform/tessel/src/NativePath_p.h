// Not part of the interface: conversion between the wide paths of the API and the UTF-8 byte
// paths the Linux kernel takes, over tessel/NativePath.h. A path holding a NUL has no native
// form: the conversions answer nothing and the callers fail.
#pragma once

#include <tessel/NativePath.h>
#include <tessel/StringExt.h>

#include <filesystem>
#include <optional>
#include <string>

namespace tessel_detail {

inline std::optional<std::string> ToNative(const std::wstring& path) {
  std::string native;
  if (!NSFile::ToNativePath(path, native)) return std::nullopt;
  return native;
}

inline std::optional<std::filesystem::path> ToFsPath(const std::wstring& path) {
  std::optional<std::string> native = ToNative(path);
  if (!native) return std::nullopt;
  return std::filesystem::path(*native);
}

inline std::wstring FromFsPath(const std::filesystem::path& path) {
  return NSStringExt::Utf8ToWide(path.native());
}

// The path without trailing '/' separators, except a lone "/"; a trailing '\\' is a
// character of the last name.
inline std::wstring WithoutTrailingSeparators(std::wstring path) {
  while (path.size() > 1 && path.back() == L'/') path.pop_back();
  return path;
}

}  // namespace tessel_detail
