/*
 * Looks up the text of a serial port failure and packs it into an exception object. CommFailure
 * calls CommMessageText for the wording, then joins it with the message code in an ECommError,
 * which it returns rather than throws. The constant table holds both languages side by side, so
 * the code is the same whichever language is picked.
 */
#include "serial/CommMessages.h"

namespace {

struct MessageTexts {
    CommMessage Message;
    const char16_t* Japanese;
    const char16_t* English;
};

constexpr MessageTexts kMessages[] = {
    {CommMessage::AlreadyOpen, u"ポートは、すでにオープンされています", u"Port is already open."},
    {CommMessage::CannotOpen, u"ポートをオープンできませんでした", u"Can not open port."},
    {CommMessage::TransThread, u"送信用スレッドを生成できませんでした", u"Can not generate transfering thread."},
    {CommMessage::ReceiveThread, u"受信用スレッドを生成できませんでした", u"Can not generate receiving thread."},
    {CommMessage::BitRate, u"通信速度の設定でエラーが発生しました", u"Bitrate configuration error."},
    {CommMessage::CharSize, u"通信ビット数の設定でエラーが発生しました", u"Data bit configuration error."},
    {CommMessage::ParityBit, u"通信パリティチェックの設定でエラーが発生しました", u"Parity configuration error."},
    {CommMessage::StopBit, u"通信ストップビット数の設定でエラーが発生しました", u"Stop bit configuration error."},
    {CommMessage::FlowCtrl, u"通信フロー制御の設定で失敗しました", u"Flow control configuration error."},
    {CommMessage::Timeouts, u"通信タイムアウト時間の設定で失敗しました", u"Timeout configuration error."},
    {CommMessage::XonChar, u"Xon文字の設定でエラーが発生しました", u"Xon charactor configuration error."},
    {CommMessage::XoffChar, u"Xoff文字の設定でエラーが発生しました", u"Xoff charactor configuration error."},
    {CommMessage::BufferSizes, u"通信用ポートのバッファを準備できませんでした", u"Comport buffer can not be ready."},
};

}  // namespace

QString CommMessageText(CommMessage message, TCommLanguage language)
{
    for (const MessageTexts& texts : kMessages) {
        // Any language value other than clEnglish yields the Japanese text.
        if (texts.Message == message)
            return QString::fromUtf16(language == clEnglish ? texts.English : texts.Japanese);
    }
    // A code without a row gives a null QString, so each new CommMessage needs a row in kMessages.
    return QString();
}

ECommError CommFailure(CommMessage message, TCommLanguage language)
{
    return ECommError(message, CommMessageText(message, language));
}
