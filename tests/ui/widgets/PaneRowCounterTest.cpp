// Rows counted from the characters' advances must be the rows Qt's layout makes, for
// every line the counter settles, in monospaced and proportional fonts, at a wide and a
// narrow width. (Where a font is not installed, Qt takes another and draws characters no
// font has as boxes: the counts must hold then too.)
#include <gtest/gtest.h>

#include <QFont>
#include <QRandomGenerator>
#include <QTextLayout>

#include "platform/CodePage932.h"
#include "ui/text/ControlPictures.h"
#include "ui/widgets/PaneLayout.h"
#include "ui/widgets/PaneRowCounter.h"

namespace {

constexpr qreal kPictureSpacing = 9.37;  // about what a boxed name adds at these sizes; not in whole 64ths (Qt cuts it down to them)

// The formats the receive pane gives the characters it draws as boxes (control pictures,
// bytes with no character), by their box number.
std::vector<QTextCharFormat> BoxFormats(const QFont& font)
{
    std::vector<QTextCharFormat> formats;
    for (int i = 0; i < ControlPictures::kBoxCount; ++i)
        formats.push_back(BoxFormat(font, ControlPictures::BoxedCharacter(i), kPictureSpacing));
    return formats;
}

// The layout the receive pane gives a line: word wrap at word boundaries or anywhere,
// every character drawn as a box widened by letter spacing.
int LaidOutRows(const QString& text, const QFont& font, qreal width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const std::vector<QTextCharFormat> boxes = BoxFormats(font);
    QList<QTextLayout::FormatRange> ranges;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (ControlPictures::IsBoxed(text[i]))
            ranges.append({int(i), 1, boxes[size_t(ControlPictures::BoxIndex(text[i]))]});
    layout.setFormats(ranges);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
    }
    layout.endLayout();
    return layout.lineCount();
}

// Received noise as the pane shows it: double-byte characters, half-width katakana with
// their voiced marks, bytes with no character (boxes, like control pictures), control
// pictures.
QString Noise(QRandomGenerator& random)
{
    QByteArray bytes(random.bounded(1, 300), '\0');
    for (char& b : bytes) {
        b = char(random.bounded(256));
        if (b == '\r' || b == '\n')
            b = ' ';
    }
    return CodePage932::Decode(bytes);
}

// Words and runs of spaces (which hang at a row's end), now and then a word longer than
// a row (which breaks anywhere) or Japanese punctuation (which breaks before and after).
QString Words(QRandomGenerator& random)
{
    QString text;
    const int length = random.bounded(1, 400);
    while (text.size() < length) {
        const int letters = random.bounded(8) == 0 ? random.bounded(40, 90) : random.bounded(1, 12);
        for (int i = 0; i < letters; ++i)
            text += QChar('a' + random.bounded(26));
        text += QString(random.bounded(4) == 0 ? random.bounded(2, 8) : 1, QChar(' '));
        if (random.bounded(10) == 0)
            text += QStringLiteral("ｶﾞｯﾂ「漢字」、");
    }
    return text.left(length);
}

struct CounterCase {
    const char* name;
    const char* family;
    int pixels;
    qreal width;
    double settledAtLeast;  // share of lines the counter must settle without the layout
};

void PrintTo(const CounterCase& c, std::ostream* os)
{
    *os << c.name;
}

class PaneRowCounterTest : public ::testing::TestWithParam<CounterCase> {};

TEST_P(PaneRowCounterTest, SettledCountsAreTheLayoutsRowsAndTheLowerBoundNeverExceedsThem)
{
    const CounterCase& c = GetParam();
    QFont font(QString::fromLatin1(c.family));
    font.setPixelSize(c.pixels);
    font.setStyleStrategy(QFont::PreferNoShaping);
    TPaneRowCounter counter(font, c.width, BoxFormats(font));
    QRandomGenerator random(932);
    int settled = 0;
    constexpr int kLines = 900;
    for (int i = 0; i < kLines; ++i) {
        const QString text = i % 3 == 0 ? Words(random) : Noise(random);
        const int rows = LaidOutRows(text, font, c.width);
        const std::optional<int> counted = counter.Count(text);
        ASSERT_LE(counter.AtLeast(text), rows) << "line " << i << ": " << text.toStdString();
        if (!counted)
            continue;
        ++settled;
        ASSERT_EQ(*counted, rows) << "line " << i << ": " << text.toStdString();
    }
    EXPECT_GE(settled, int(c.settledAtLeast * kLines));
}

INSTANTIATE_TEST_SUITE_P(
    FontsAndWidths, PaneRowCounterTest,
    ::testing::Values(CounterCase{"mono_wide", "DejaVu Sans Mono", 12, 529, 0.9},
                      CounterCase{"mono_narrow", "DejaVu Sans Mono", 12, 61.5, 0.1},
                      CounterCase{"proportional_wide", "DejaVu Sans", 13, 529, 0.9},
                      CounterCase{"proportional_mid", "DejaVu Sans", 13, 237.5, 0.5},
                      CounterCase{"cjk_mono", "Noto Sans Mono CJK JP", 14, 400, 0.8},
                      CounterCase{"cjk_narrow", "Noto Sans Mono CJK JP", 14, 97, 0.1}),
    [](const ::testing::TestParamInfo<CounterCase>& info) { return std::string(info.param.name); });

}  // namespace
