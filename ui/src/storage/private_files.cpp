#include "storage/private_files.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellumora::ui {

bool makePrivateFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status
    {};
    if (::stat(name.constData(), &status) != 0) {
        if (errno != ENOENT)
            return false;
        const int fd = ::open(name.constData(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        if (errno != EEXIST || ::stat(name.constData(), &status) != 0)
            return false;
    }
    // No descriptor of an existing file is opened and closed here: closing one would drop the
    // locks SQLite holds on it through other descriptors of this process, and another
    // connection could then take the journal away from under it.
    // The owner's own rights stay as they are: a file made read-only stays read-only.
    return (status.st_mode & 077) == 0 || ::chmod(name.constData(), status.st_mode & 0700) == 0;
}

} // namespace vellumora::ui
