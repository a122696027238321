// Feeds arbitrary byte streams to the marker decoder. Besides not crashing, it checks:
//   - the decoder never makes a stream longer than it came in;
//   - feeding the stream in two pieces (the first input byte chooses the cut) gives the
//     same bytes and events as feeding it whole;
//   - any data escaped the way the kernel does (FF as FF FF) decodes to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/ParmrkDecoder.h"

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
    const std::size_t cut = data[0] % size;
    const uint8_t* stream = data + 1;
    const std::size_t length = size - 1;

    ParmrkDecoder whole;
    std::vector<uint8_t> wholeOut;
    const ParmrkEvents wholeEvents = whole.Decode(stream, length, wholeOut);
    Check(wholeOut.size() <= length);

    ParmrkDecoder split;
    std::vector<uint8_t> splitOut;
    const std::size_t first = cut < length ? cut : length;
    ParmrkEvents splitEvents = split.Decode(stream, first, splitOut);
    const ParmrkEvents rest = split.Decode(stream + first, length - first, splitOut);
    splitEvents.Breaks += rest.Breaks;
    splitEvents.BadBytes += rest.BadBytes;
    Check(splitOut == wholeOut);
    Check(splitEvents == wholeEvents);
    Check(split.Idle() == whole.Idle());

    std::vector<uint8_t> escaped;
    for (std::size_t i = 0; i < length; ++i) {
        escaped.push_back(stream[i]);
        if (stream[i] == 0xFF)
            escaped.push_back(0xFF);
    }
    ParmrkDecoder plain;
    std::vector<uint8_t> plainOut;
    const ParmrkEvents plainEvents = plain.Decode(escaped.data(), escaped.size(), plainOut);
    Check(plainOut == std::vector<uint8_t>(stream, stream + length));
    Check(plainEvents == ParmrkEvents{});
    Check(plain.Idle());
    return 0;
}
