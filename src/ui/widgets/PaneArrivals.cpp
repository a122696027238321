/*
 * Looks up and slices the arrival marks of received bytes, and keeps one time per text block in
 * the block's user data. The lookup is a binary search, so marks must be sorted by offset. A block
 * without user data has no time, which callers see as kNone.
 */
#include "ui/widgets/PaneArrivals.h"

#include <QDateTime>
#include <QTextBlock>
#include <QTextBlockUserData>
#include <algorithm>

namespace PaneArrivals {

namespace {

// A block's time. The text is made when first painted: most lines of a fast stream
// scroll away unseen.
class TArrivalData : public QTextBlockUserData {
public:
    explicit TArrivalData(qint64 wallMs) : WallMs(wallMs) {}
    // Constant, so the cached Text cannot go stale: a new time means a new object.
    const qint64 WallMs;
    QString Text;
};

TArrivalData* DataOf(const QTextBlock& block)
{
    return static_cast<TArrivalData*>(block.userData());
}

}  // namespace

TArrivals ArrivalsWithin(const TArrivals& arrivals, qsizetype from, qsizetype to)
{
    TArrivals within;
    const qint64 atFrom = ArrivalAt(arrivals, from);
    if (atFrom != kNone)
        within.push_back({0, atFrom});
    // A mark exactly at `from` is already in as offset 0, hence the strict comparison. Marks at 0
    // and 10 cut to [4, 12) come out at 0 and 6.
    for (const TArrivalMark& mark : arrivals)
        if (mark.Offset > from && mark.Offset < to)
            within.push_back({mark.Offset - from, mark.WallMs});
    return within;
}

qint64 ArrivalAt(const TArrivals& arrivals, qsizetype offset)
{
    const auto after = std::upper_bound(arrivals.begin(), arrivals.end(), offset,
                                        [](qsizetype at, const TArrivalMark& mark) { return at < mark.Offset; });
    return after == arrivals.begin() ? kNone : std::prev(after)->WallMs;
}

qint64 ArrivalOf(const QTextBlock& block)
{
    const TArrivalData* data = DataOf(block);
    return data ? data->WallMs : kNone;
}

void SetArrival(QTextBlock block, qint64 wallMs)
{
    if (ArrivalOf(block) == wallMs)
        return;
    // The block owns its user data and deletes the previous object when it is replaced.
    block.setUserData(wallMs == kNone ? nullptr : new TArrivalData(wallMs));
}

QString ArrivalText(const QTextBlock& block)
{
    TArrivalData* data = DataOf(block);
    if (!data)
        return {};
    if (data->Text.isEmpty())
        data->Text = QDateTime::fromMSecsSinceEpoch(data->WallMs).toString(QStringLiteral("HH:mm:ss.zzz"));
    return data->Text;
}

}  // namespace PaneArrivals
