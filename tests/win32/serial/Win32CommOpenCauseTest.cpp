// On Windows too, a port that will not open says why beneath the classic message: a
// port number nothing answers to, and no port chosen at all.
#include "serial/CommTestSupport.h"

namespace {

struct Raised {
    QString Message;
    QString Detail;
};

Raised OpenFails(int portNo, TCommLanguage language)
{
    TCommX comm;
    comm.SetPortNo(portNo);
    comm.SetLanguage(language);
    try {
        comm.Open();
    } catch (const ECommError& e) {
        return {e.Message(), e.Detail()};
    }
    ADD_FAILURE() << "COM" << portNo << " opened";
    return {};
}

TEST(Win32CommOpenCause, EachFailureSaysWhyInTheComponentsLanguage)
{
    const struct {
        int PortNo;
        QString Japanese;
        QString English;
    } cases[] = {
        {200, QStringLiteral("COM200 がありません。アダプターが抜かれていないか確かめてください。"),
         QStringLiteral("COM200 is not present: check that the adapter is plugged in.")},
        {-1, QStringLiteral("ポートが選ばれていません。一覧からポートを選んでください。"),
         QStringLiteral("No port is chosen. Pick one from the list.")},
    };
    for (const auto& c : cases) {
        const Raised japanese = OpenFails(c.PortNo, clJapanese);
        EXPECT_EQ(japanese.Message, QStringLiteral("ポートをオープンできませんでした"));
        EXPECT_EQ(japanese.Detail, c.Japanese) << c.PortNo;
        const Raised english = OpenFails(c.PortNo, clEnglish);
        EXPECT_EQ(english.Message, QStringLiteral("Can not open port."));
        EXPECT_EQ(english.Detail, c.English) << c.PortNo;
    }
}

}  // namespace
