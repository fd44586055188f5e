// memory_directory.h - the directory that is current while no file is.
#ifndef ROOTIO_MEMORY_DIRECTORY_H
#define ROOTIO_MEMORY_DIRECTORY_H

class TDirectory;

namespace rootio {
TDirectory &memory_directory();
}

#endif
