// The four code fields: cross-updates, key filters, Enter and the mouse wheel.
#include <QPushButton>
#include <QSpinBox>

#include "SendTestSupport.h"
#include "platform/CodePage932.h"

namespace {

// Every test here starts from one byte value, 0 to 255, shown at once in four fields. A change to
// one of them is typed or wheeled in, and the texts of all four are then compared.
class CodeFields : public SendWindowTest {
protected:
    // The four texts as they stood at one moment, so that a later state can be compared with them.
    struct Code {
        QString chr, bin, dec, hex;
    };
    Code Fields() const { return {Chr()->text(), Bin()->text(), Dec()->text(), Hex()->text()}; }
    // Holds only when every field is in its full form: code 10 reads "00001010", "10" and "0A",
    // and code 0 leaves CHR empty. A field being typed into may hold a shorter text, so those
    // tests compare field by field instead.
    void ExpectCode(int code, const char* where)
    {
        SCOPED_TRACE(where);
        EXPECT_EQ(Chr()->text(), code == 0 ? QString() : CodePage932::ByteChar(uint8_t(code)));
        EXPECT_EQ(Bin()->text(), QString::number(code, 2).rightJustified(8, '0'));
        EXPECT_EQ(Dec()->text(), QString::number(code));
        EXPECT_EQ(Hex()->text(), QString::number(code, 16).rightJustified(2, '0').toUpper());
    }
    // Selecting the old text first makes the digits replace it instead of being added to it. The
    // focus stays in DEC afterwards, so a test about another field has to move it.
    void SetCodeByDec(int code)
    {
        Focus(Dec());
        Dec()->selectAll();
        Type(QString::number(code));
    }
};

TEST_F(CodeFields, DecimalPastByteEmptiesTheFieldAndShowsCodeZero)
{
    Focus(Dec());
    Dec()->selectAll();
    Type("25");
    ExpectCode(25, "25");
    // The 6 lands behind the 25 and makes 256, the first value that no longer fits a byte.
    Type("6");
    // DEC is left empty rather than "0", which is why ExpectCode(0) would not fit here.
    EXPECT_EQ(Dec()->text(), "");
    EXPECT_EQ(Bin()->text(), "00000000");
    EXPECT_EQ(Hex()->text(), "00");
    EXPECT_EQ(Chr()->text(), "");
}

TEST_F(CodeFields, EmptyingBinOrHexLeavesTheOthersEmptyingDecOrChrGivesZero)
{
    // Each row empties one field of code 65 and gives all four fields afterwards.
    struct Case {
        const char* name;
        const char* emptied;  // the field's object name
        Code after;
    };
    // DEC and CHR both take the code to zero but differ in DEC itself: emptied by hand it stays
    // empty, while emptying CHR writes "0" into it.
    const Case cases[] = {
        {"BIN", "edBin", {.chr = "A", .bin = "", .dec = "65", .hex = "41"}},
        {"HEX", "edHex", {.chr = "A", .bin = "01000001", .dec = "65", .hex = ""}},
        {"DEC", "edDec", {.chr = "", .bin = "00000000", .dec = "", .hex = "00"}},
        {"CHR", "edChr", {.chr = "", .bin = "00000000", .dec = "0", .hex = "00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets all four fields again, since the row before left one of them empty.
        SetCodeByDec(65);
        Empty(FindControl<QLineEdit>(*form, c.emptied));
        const Code now = Fields();
        EXPECT_EQ(now.chr, c.after.chr);
        EXPECT_EQ(now.bin, c.after.bin);
        EXPECT_EQ(now.dec, c.after.dec);
        EXPECT_EQ(now.hex, c.after.hex);
    }
}

TEST_F(CodeFields, TypingIntoEmptiedBinOrHexRewritesTheOthersAndKeepsWhatWasTyped)
{
    SetCodeByDec(200);
    Empty(Bin());
    Type("1");
    // The typed text isn't padded to "00000001" under the user's hands; only the other fields are
    // rewritten in full form.
    EXPECT_EQ(Bin()->text(), "1");
    EXPECT_EQ(Dec()->text(), "1");
    EXPECT_EQ(Hex()->text(), "01");
    EXPECT_EQ(Chr()->text(), CodePage932::ByteChar(1));

    Empty(Hex());
    Type("a");
    EXPECT_EQ(Hex()->text(), "a");
    EXPECT_EQ(Bin()->text(), "00001010");
    EXPECT_EQ(Dec()->text(), "10");
    EXPECT_EQ(Chr()->text(), CodePage932::ByteChar(10));
}

TEST_F(CodeFields, KeyFiltersLetOnlyTheFieldsDigitsIn)
{
    struct Case {
        const char* field;  // the field's object name
        const char* typed;
        const char* kept;
    };
    // A refused key is dropped alone and typing goes on: "0121x1" loses the 2 and the x and leaves
    // "0111". HEX takes both cases and keeps them as typed.
    const Case cases[] = {
        {"edBin", "0121x1", "0111"},
        {"edDec", "1a-2 ", "12"},
        {"edHex", "gF", "F"},
        {"edHex", "z.c", "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QLineEdit* field = FindControl<QLineEdit>(*form, c.field);
        // Type names no field, so this counts on Empty leaving the focus in the one just emptied.
        Empty(field);
        Type(c.typed);
        EXPECT_EQ(field->text(), c.kept);
    }
}

TEST_F(CodeFields, TypedCharacterReplacesTheChrFieldAndRewritesTheOthers)
{
    Focus(Chr());
    Type("A");
    ExpectCode(65, "A");
    // Nothing is selected or cleared first, so the field must swap its character by itself and not
    // become "Ab".
    Type("b");
    EXPECT_EQ(Chr()->text(), "b");
    ExpectCode(98, "b replaces A");
    Key(Qt::Key_Backspace);
    ExpectCode(0, "Backspace empties");
}

TEST_F(CodeFields, EnterAddsTheCodeOnlyFromAFilledField)
{
    for (const char* name : {"edBin", "edDec", "edHex"}) {
        QLineEdit* field = FindControl<QLineEdit>(*form, name);
        // Clears the previous field's entry, so that Length() counts from zero for each field.
        SendListPart().DelAllQueue();
        SetCodeByDec(7);
        // With BIN or HEX emptied the other fields still show 7, so adding nothing proves that
        // Enter goes by the focused field's own text.
        Empty(field);
        Key(Qt::Key_Return);
        EXPECT_EQ(Length(), 0) << "Enter in an empty field adds nothing";
        EXPECT_EQ(field->text(), "");
        SetCodeByDec(7);
        Focus(field);
        Key(Qt::Key_Return);
        // The cells of column 0 are read next, so the test stops here if no entry was added.
        ASSERT_EQ(Length(), 1);
        EXPECT_EQ(Cell(0, SendGrid::DecRow), "7");
        EXPECT_EQ(Cell(0, SendGrid::HexRow), "07");
        EXPECT_EQ(Cell(0, SendGrid::FixedRow), "1");
    }
}

TEST_F(CodeFields, EnterInEmptyChrFieldTypesLineFeedAndAFilledOneAdds)
{
    Empty(Chr());
    // The first Enter only puts code 10 into the field; the second finds it filled and adds 0A to
    // the list.
    Key(Qt::Key_Return);
    EXPECT_EQ(Length(), 0);
    EXPECT_EQ(Chr()->text(), CodePage932::ByteChar(10));
    ExpectCode(10, "line feed");
    Key(Qt::Key_Return);
    ASSERT_EQ(Length(), 1);
    EXPECT_EQ(Cell(0, SendGrid::HexRow), "0A");
    EXPECT_EQ(Chr()->text(), CodePage932::ByteChar(10));
}

TEST_F(CodeFields, WheelStepsTheFocusedFieldAndWrapsAround)
{
    struct Case {
        const char* field;  // the field's object name
        const char* start;
        int delta;
        const char* result;
        int code;
    };
    // A step toward the user adds one, a step away takes one off. Unlike typing, the wheel writes
    // the field in full form: "101" is 5 and becomes "00000100", so ExpectCode can check all four.
    const Case cases[] = {
        {"edDec", "255", TowardUser, "0", 0},
        {"edDec", "0", AwayFromUser, "255", 255},
        {"edDec", "10", TowardUser, "11", 11},
        {"edBin", "11111111", TowardUser, "00000000", 0},
        {"edBin", "101", AwayFromUser, "00000100", 4},
        {"edHex", "ff", TowardUser, "00", 0},
        {"edHex", "0a", AwayFromUser, "09", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + std::to_string(c.delta));
        QLineEdit* field = FindControl<QLineEdit>(*form, c.field);
        Empty(field);
        Type(c.start);
        Wheel(c.delta);
        EXPECT_EQ(field->text(), c.result);
        ExpectCode(c.code, c.start);
    }
}

TEST_F(CodeFields, WheelOnTheSpinEditWrapsBetweenZeroAndItsMaximum)
{
    Focus(IntervalBox());
    // The highest value the box takes, so one more step has to wrap to 0.
    IntervalBox()->setValue(60000);
    Wheel(TowardUser, IntervalBox());
    EXPECT_EQ(IntervalBox()->value(), 0);
    Wheel(AwayFromUser, IntervalBox());
    EXPECT_EQ(IntervalBox()->value(), 60000);
    Wheel(AwayFromUser);  // reaching the window itself
    EXPECT_EQ(IntervalBox()->value(), 59999);
}

TEST_F(CodeFields, WheelWithTheFocusElsewhereChangesNothing)
{
    SetCodeByDec(100);
    IntervalBox()->setValue(50);
    const Code before = Fields();
    Focus(Grid());
    Wheel(TowardUser);
    // Sent to the spin box itself, yet without the focus it must stay at 50.
    Wheel(AwayFromUser, IntervalBox());
    EXPECT_EQ(Chr()->text(), before.chr);
    EXPECT_EQ(Bin()->text(), before.bin);
    EXPECT_EQ(Dec()->text(), before.dec);
    EXPECT_EQ(Hex()->text(), before.hex);
    EXPECT_EQ(IntervalBox()->value(), 50);
}

// Every byte value has a character in the CHR field that gives the value back, so the
// wheel walks all 256 values in both directions with the other fields in step.
TEST_F(CodeFields, WheelOnChrWalksEveryByteValueBothWays)
{
    Empty(Chr());
    for (int step = 1; step <= 256; ++step) {
        Wheel(TowardUser);
        // Steps 1 to 255 give their own number, and step 256 wraps to 0, where CHR is empty.
        const int code = step % 256;
        ASSERT_EQ(CodePage932::CharByte(Chr()->text().isEmpty() ? QString() : Chr()->text()) , code)
            << "up to " << code;
        ExpectCode(code, "toward the user");
    }
    for (int step = 1; step <= 256; ++step) {
        Wheel(AwayFromUser);
        // The walk begins at 0, so the first step wraps to 255 and the last one comes back to 0.
        const int code = (256 - step) % 256;
        ExpectCode(code, "away from the user");
        // ExpectCode doesn't end the test when it fails, so without this one wrong step could be
        // reported again for each that follows.
        if (HasFailure())
            return;
    }
}

}  // namespace

namespace {

// The CHR field holds a control byte as its picture; that one character must be
// legible, and only the drawing may change: the field's text stays the picture, and a
// printable character is drawn as before.
TEST_F(CodeFields, ChrFieldShowsControlBytesLegiblyAndKeepsTheirPicture)
{
    // Taken before any control byte is shown, for the comparison at the end.
    const QFont textFont = Chr()->font();
    for (const int code : {7, 27, 127, 1}) {
        SCOPED_TRACE(code);
        SetCodeByDec(code);
        ASSERT_EQ(Chr()->text(), CodePage932::ByteChar(uint8_t(code)));
        const QImage shot = Chr()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Three pixels off each side keep the field's border out of the measured ink.
        const QRect inside = Chr()->rect().adjusted(3, 3, -3, -3);
        ExpectLegibleControlName(InkBounds(shot, inside));
    }
    SetCodeByDec(65);
    EXPECT_EQ(Chr()->text(), "A");
    // Coming from a control byte, the field must have its first font back for a printable
    // character.
    EXPECT_EQ(Chr()->font(), textFont);
}

}  // namespace
