// The earliest generation's file-system helper: a folder that may exist already.
#pragma once

#include <sys/types.h>

namespace odj_gen1 {

// Makes the folder `path` (already rooted) with `mode`. 0 when it was made, or when a folder is
// there already (errno cleared); -1 with errno ENOTDIR when something else has the name; -1 with
// mkdir's errno on any other failure.
int _odj_maybe_mkdir(const char *path, mode_t mode);

}  // namespace odj_gen1
