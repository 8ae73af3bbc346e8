// The platform's handle of an open file: a descriptor on POSIX systems, a HANDLE on Windows.
#pragma once

namespace raravoz::thumbnails {

#ifdef _WIN32
using NativeFile = void*;
#else
using NativeFile = int;
#endif

}  // namespace raravoz::thumbnails
