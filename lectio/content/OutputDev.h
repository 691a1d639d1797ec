// The output device is part of Lectio's public interface.
#ifndef LECTIO_CONTENT_OUTPUTDEV_H
#define LECTIO_CONTENT_OUTPUTDEV_H

#include <lectio/OutputDev.h>

#endif  // LECTIO_CONTENT_OUTPUTDEV_H
