// Feeds arbitrary server bytes to the telnet decoder of remote ports. Besides not
// crashing, it checks:
//   - what one feed produces is bounded by what came in (no data growth, at most one
//     3-byte answer per 3 bytes, one notice per 6 bytes at the most);
//   - feeding the stream in two pieces (the first input byte chooses the cut) gives the
//     same data, answers and notices as feeding it whole;
//   - any data escaped as we send it decodes to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/net/TelnetCodec.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t* stream = data + 1;
    const std::size_t length = size - 1;
    const std::size_t cut = length == 0 ? 0 : data[0] % (length + 1);

    TelnetDecoder whole;
    whole.Start();
    TelnetOutput wholeOut;
    whole.Feed(stream, length, wholeOut);
    Check(wholeOut.Data.size() <= length);
    Check(wholeOut.Replies.size() <= length);
    Check(wholeOut.Notices.size() * 6 <= length);

    TelnetDecoder split;
    split.Start();
    TelnetOutput first;
    TelnetOutput second;
    split.Feed(stream, cut, first);
    split.Feed(stream + cut, length - cut, second);
    std::vector<uint8_t> splitData = first.Data;
    splitData.insert(splitData.end(), second.Data.begin(), second.Data.end());
    std::vector<uint8_t> splitReplies = first.Replies;
    splitReplies.insert(splitReplies.end(), second.Replies.begin(), second.Replies.end());
    Check(splitData == wholeOut.Data);
    Check(splitReplies == wholeOut.Replies);
    Check(first.Notices.size() + second.Notices.size() == wholeOut.Notices.size());
    for (std::size_t i = 0; i < second.Notices.size(); ++i) {
        TelnetNotice shifted = second.Notices[i];
        shifted.DataOffset += first.Data.size();
        Check(shifted == wholeOut.Notices[first.Notices.size() + i]);
    }
    Check(split.Idle() == whole.Idle());
    Check(split.ComPortAgreed() == whole.ComPortAgreed());

    std::vector<uint8_t> escaped;
    AppendTelnetData(stream, length, true, escaped);
    TelnetDecoder plain;
    const std::vector<uint8_t> agree{Telnet::Iac, Telnet::Will, Telnet::OptionBinary};
    TelnetOutput ignored;
    plain.Feed(agree.data(), agree.size(), ignored);
    TelnetOutput plainOut;
    plain.Feed(escaped.data(), escaped.size(), plainOut);
    Check(plainOut.Data == std::vector<uint8_t>(stream, stream + length));
    Check(plainOut.Notices.empty() && plainOut.Replies.empty());
    return 0;
}
