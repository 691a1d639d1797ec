// Not part of the interface: the keychain the manager uses, the document services'
// one when this build has it, else the simple form beside the manager.
#pragma once

#if KEL_DOCSERVICES_KEYCHAIN
#include "docservices/KelKeychain.h"
#else
#include "manager/Keychain.h"
#endif
