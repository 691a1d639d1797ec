// Not part of the interface: where a converter's output goes and how it replaces the
// target only after a successful run. Shared by the save thread and the simple
// conversion.
#pragma once

#include <string>

namespace NSConverterOutput {

// The answer when the converter succeeded but its output could not be put in place.
constexpr int kReplaceFailed = 80;

// A fresh unique name in the folder; the file made to reserve it is removed again so
// that the converter creates its output with the user's usual rights. Empty on failure.
std::wstring FreshName(const std::wstring& folder);
// Replaces the target with a copy of the output, through tessel's file replace (a link
// is followed, the target keeps its rights, a failure leaves it as it was); the caller
// removes the output. 0 or kReplaceFailed.
int ReplaceTarget(const std::wstring& output, const std::wstring& target);
// Unzips the converter's zip of images into the target folder (created when missing).
// 0 or kReplaceFailed.
int UnpackImages(const std::wstring& zip, const std::wstring& folder);

}  // namespace NSConverterOutput
