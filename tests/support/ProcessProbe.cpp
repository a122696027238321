/*
 * Descriptor and thread counts come from walking a directory under /proc/self with a filter per
 * entry, memory from statm and CPU time from getrusage. A directory that cannot be opened gives
 * -1, which no real count can equal. Resources::Now() gathers the three counts so that two moments
 * can be compared with ==.
 */
#include "support/ProcessProbe.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <thread>

namespace ProcessProbe {
namespace {

// Calls `visit` with the name of each entry of `folder` except "." and "..".
template <typename Visit>
int ForEachEntry(const char* folder, Visit visit)
{
    DIR* dir = opendir(folder);
    if (!dir)
        return -1;
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        // The filter also gets the directory's own descriptor, to recognise its entry or to
        // resolve links relative to it.
        if (visit(dirfd(dir), entry->d_name))
            ++count;
    }
    closedir(dir);
    return count;
}

std::string LinkTarget(int dirFd, const char* name)
{
    char target[256] = {};
    // readlinkat() adds no terminator, so the string is built from the returned length; targets
    // beyond 255 bytes are cut.
    const ssize_t length = readlinkat(dirFd, name, target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace

int OpenDescriptors()
{
    // Listing the folder opens a descriptor that shows up in the listing itself, hence the
    // comparison.
    return ForEachEntry("/proc/self/fd", [](int dirFd, const char* name) { return std::atoi(name) != dirFd; });
}

int PseudoTerminalDescriptors()
{
    return ForEachEntry("/proc/self/fd", [](int dirFd, const char* name) {
        const std::string target = LinkTarget(dirFd, name);
        // rfind() from position 0 is a prefix test: "/dev/pts/3" matches, "/dev/pts" does not.
        return target == "/dev/ptmx" || target.rfind("/dev/pts/", 0) == 0;
    });
}

int Threads()
{
    // ThreadSanitizer starts a background thread of its own with the first thread the
    // process creates, and keeps it. Let that happen before anything is counted, so a
    // baseline taken before the first worker is comparable with one taken after.
    static const bool sanitizerThreadStarted = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)sanitizerThreadStarted;
    return ForEachEntry("/proc/self/task", [](int, const char*) { return true; });
}

std::size_t ResidentBytes()
{
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    unsigned long size = 0;
    unsigned long resident = 0;
    const int got = std::fscanf(statm, "%lu %lu", &size, &resident);
    std::fclose(statm);
    // statm counts pages: 2500 resident pages of 4096 bytes give 10,240,000. A line that does not
    // parse gives 0, as a missing file does.
    return got == 2 ? resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

std::chrono::microseconds CpuTime()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto micros = [](const timeval& t) { return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec); };
    return micros(usage.ru_utime) + micros(usage.ru_stime);
}

std::chrono::milliseconds CpuOfIdleEventLoop(std::chrono::milliseconds span)
{
    const auto before = CpuTime();
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
    // The cast drops fractions, so 1900 microseconds are reported as 1 ms.
    return std::chrono::duration_cast<std::chrono::milliseconds>(CpuTime() - before);
}

void WarmUpThreads()
{
    std::thread([] {}).join();
}

Resources Resources::Now()
{
    // The values fill the fields in declaration order, so the two orders must stay the same.
    return {OpenDescriptors(), PseudoTerminalDescriptors(), Threads()};
}

std::string Resources::Describe() const
{
    std::ostringstream text;
    text << Descriptors << " descriptors (" << PseudoTerminals << " pseudo-terminal), " << ThreadCount << " threads";
    return text.str();
}

}  // namespace ProcessProbe
