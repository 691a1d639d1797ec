// Marks the classes of the document services that the deskhub library exports.
#pragma once

#define KEL_DOCSERVICES_EXPORT __attribute__((visibility("default")))
