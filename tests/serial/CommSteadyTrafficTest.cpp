// Under steady traffic the component's reports must leave room for the rest of the
// event loop: a timer on the user-interface thread keeps ticking while a device floods
// the port and every OnReceive takes its time, as a window's receive handler does.
#include <sched.h>

#include <QElapsedTimer>
#include <QTimer>

#include "CommTestSupport.h"
#include "support/FloodingDevice.h"
#include "support/PtyDevice.h"

namespace {

// One CPU for the test and every thread it starts: a worker woken by the end of a
// report then runs at once and sends its next report before the user-interface thread
// looks again, as happens on a busy machine.
class OneCpu {
public:
    OneCpu()
    {
        sched_getaffinity(0, sizeof FBefore, &FBefore);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &FBefore)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OneCpu() { sched_setaffinity(0, sizeof FBefore, &FBefore); }

private:
    cpu_set_t FBefore;
};

TEST(CommSteadyTraffic, TimersKeepTickingWhileTheDeviceFloods)
{
    OneCpu oneCpu;
    PtyDevice device(9);
    TCommX comm;
    comm.SetPortNo(9);
    uint64_t received = 0;
    comm.OnReceive = [&](TCustomCommX* sender, int size) {
        QByteArray buffer(size, '\0');
        const int got = sender->Read(buffer.data(), size);
        received += uint64_t(std::max(got, 0));
        // The cost of showing the bytes.
        std::this_thread::sleep_for(5ms);
    };
    comm.Open();

    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
        ++ticks;
    });

    FloodingDevice flood(device.MasterFd(), 6);
    flood.Start();
    ASSERT_TRUE(WaitUntil([&] { return received > 0; }));
    sinceTick.start();
    ticker.start();
    RunEvents(2000ms);
    ticker.stop();
    flood.Stop();

    EXPECT_GT(ticks, 50) << "longest gap " << longestGap << " ms";
    EXPECT_LT(longestGap, 1000) << "the timer waited for the traffic; " << ticks << " ticks";
    EXPECT_GT(received, 64u * 1024u);
    comm.Close();
}

}  // namespace
