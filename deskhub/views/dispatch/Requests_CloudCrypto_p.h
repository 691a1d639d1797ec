// Not part of the interface: the download rows of the cloud and crypto requests,
// defined in Requests_CloudCrypto_Downloads.cpp and listed in Requests_CloudCrypto.cpp.
//
// Threads: the browser's UI thread, as every row.
#pragma once

#include "PageRequest_p.h"

void PreloadCryptoImage(const CPageRequest& request);
void DownloadFiles(const CPageRequest& request);
void AskCryptoDownloadAs(const CPageRequest& request);
void FetchFileHash(const CPageRequest& request);
