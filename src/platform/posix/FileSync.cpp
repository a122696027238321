#include "platform/FileSync.h"

#include <QFileDevice>
#include <cerrno>
#include <unistd.h>

bool SyncFileData(QFileDevice& file)
{
    const int fd = file.handle();
    if (fd < 0)
        return false;
    int result;
    do {
        result = ::fdatasync(fd);
    } while (result != 0 && errno == EINTR);
    // Files on which syncing makes no sense (pipes, some special files) say EINVAL.
    return result == 0 || errno == EINVAL;
}
