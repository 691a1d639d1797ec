// Not part of the interface: conversion between the wide paths of the API and the UTF-8 byte
// paths the Linux kernel takes.
#pragma once

#include <tessel/StringExt.h>

#include <filesystem>
#include <string>

namespace tessel_detail {

inline std::string ToNative(const std::wstring& path) {
  return NSStringExt::WideToUtf8(path);
}

inline std::filesystem::path ToFsPath(const std::wstring& path) {
  return std::filesystem::path(ToNative(path));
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
